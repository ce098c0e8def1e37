#pragma once
// Length-prefixed data fields of FIX: a length field announces the byte count
// of the data field that follows it, whose value may hold any byte.
//
// Inline: the text parse classifies every field it reads.
#include <array>
#include <cstddef>
#include <cstdint>

// The pair of a length field and its data field.
struct ZVFixNonASCIITagInfo {
    int _lengthTag;
    int _dataTag;
};

class ZVFixNonASCIITag {
public:
    enum Type { Length = 0, Data = 1, Ordinary = 2 };

    // Length, Data or Ordinary; every tag outside the table is Ordinary.
    static int type(int tag) noexcept
    {
        const int k = pairIndex(tag);
        if (k == NoPair) return Ordinary;
        return Pairs[k]._lengthTag == tag ? Length : Data;
    }

    // For a length or a data tag its pair; null for any other tag.
    static const ZVFixNonASCIITagInfo* getTagInfo(int tag) noexcept
    {
        const int k = pairIndex(tag);
        return k == NoPair ? nullptr : &Pairs[k];
    }

    // Whether the tag is a length or a data field; for tables made at
    // compile time.
    static constexpr bool isLengthOrData(int tag) noexcept
    {
        for (const ZVFixNonASCIITagInfo& p : Pairs)
            if (p._lengthTag == tag || p._dataTag == tag) return true;
        return false;
    }
    // Every length and data tag lies below this (the index below holds them all).
    static constexpr int TableSize = 1024;

private:
    // The data fields of FIX 4.0 to 4.4 with their length fields.
    static constexpr ZVFixNonASCIITagInfo Pairs[] = {
        {90, 91},   // SecureDataLen, SecureData
        {93, 89},   // SignatureLength, Signature
        {95, 96},   // RawDataLength, RawData
        {212, 213}, // XmlDataLen, XmlData
        {348, 349}, // EncodedIssuer
        {350, 351}, // EncodedSecurityDesc
        {352, 353}, // EncodedListExecInst
        {354, 355}, // EncodedText
        {356, 357}, // EncodedSubject
        {358, 359}, // EncodedHeadline
        {360, 361}, // EncodedAllocText
        {362, 363}, // EncodedUnderlyingIssuer
        {364, 365}, // EncodedUnderlyingSecurityDesc
        {445, 446}, // EncodedListStatusText
        {618, 619}, // EncodedLegIssuer
        {621, 622}, // EncodedLegSecurityDesc
    };

    static constexpr uint8_t NoPair = 0xFF;

    // Per tag below TableSize: the index of its pair in Pairs, or NoPair.
    // Every tag of the table lies below TableSize, so larger tags are ordinary.
    static constexpr std::array<uint8_t, TableSize> makeIndex()
    {
        std::array<uint8_t, TableSize> index{};
        for (auto& i : index) i = NoPair;
        for (size_t k = 0; k < std::size(Pairs); ++k) {
            index[Pairs[k]._lengthTag] = static_cast<uint8_t>(k);
            index[Pairs[k]._dataTag] = static_cast<uint8_t>(k);
        }
        return index;
    }

    static int pairIndex(int tag) noexcept
    {
        static constexpr std::array<uint8_t, TableSize> Index = makeIndex();
        return static_cast<unsigned>(tag) < unsigned(TableSize) ? Index[size_t(tag)] : NoPair;
    }
};
