#include <fix/ZVFixNonASCIITag.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

// The data fields of FIX 4.0 to 4.4 with their length fields.
constexpr ZVFixNonASCIITagInfo Pairs[] = {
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

constexpr int TableSize = 1024;
constexpr uint8_t NoPair = 0xFF;

// Per tag below TableSize: the index of its pair in Pairs, or NoPair. Every
// tag of the table lies below TableSize, so larger tags are ordinary.
constexpr std::array<uint8_t, TableSize> makeIndex()
{
    std::array<uint8_t, TableSize> index{};
    for (auto& i : index) i = NoPair;
    for (size_t k = 0; k < std::size(Pairs); ++k) {
        index[Pairs[k]._lengthTag] = static_cast<uint8_t>(k);
        index[Pairs[k]._dataTag] = static_cast<uint8_t>(k);
    }
    return index;
}

constexpr std::array<uint8_t, TableSize> Index = makeIndex();

}

int ZVFixNonASCIITag::type(int tag) noexcept
{
    if (tag <= 0 || tag >= TableSize || Index[tag] == NoPair) return Ordinary;
    return Pairs[Index[tag]]._lengthTag == tag ? Length : Data;
}

const ZVFixNonASCIITagInfo* ZVFixNonASCIITag::getTagInfo(int tag) noexcept
{
    if (tag <= 0 || tag >= TableSize || Index[tag] == NoPair) return nullptr;
    return &Pairs[Index[tag]];
}
