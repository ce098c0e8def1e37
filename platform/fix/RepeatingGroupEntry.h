#pragma once
// One entry of a FIX repeating group, kept as a tag-value group of its own.
//
// RepeatingGroupEntryT is written over the binary FIX model's group class so
// that the model can define
//     using RepeatingGroupEntry = RepeatingGroupEntryT<TagValueGroup, QVMemoryOBuffer<8192>>;
// Group must offer, as (protected or public) virtual operations:
//     Group* clone() const;
//     size_t getOutputBuffLen() const;                 // bytes write() appends
//     bool parse(char* start, size_t size, size_t offset, bool commonTagsOnly, size_t& topLevelSize);
//     bool parseAsciiWithRepGrp(const char*& cursor, size_t size, char tagDelim, char pairDelim,
//                               const ZVFixGroupMetaDataImpl*, const ZVFixEntryCollectionInfo*);
//     void write(OBuffer& out) const;                   // pairs and nested groups, no prefix
//     void writeAscii(OBuffer&, char tagDelim, char pairDelim, bool stampDefaultTags,
//                     const ZVFixGroupMetaDataImpl*) const;
// and the constructors Group(bool commonTagsOnly, size_t reserve, unsigned short pairSetSize)
// and Group(const Group&). OBuffer needs append(const char*, size_t).
//
// Binary form of an entry: one pair of type 2 (RepeatingGroupEntry) whose tag
// is the entry's first tag and whose value area is the entry's own pairs
// (flat pairs, then its nested groups), as Group::write produces them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fix/ZVFixGroupMetaData.h>

namespace kre::fix::bin {

template <class Group, class OBuffer>
class RepeatingGroupEntryT : public Group {
public:
    static constexpr size_t DEFAULT_RESERVED_ENTRY_BUFF_LEN = 256;
    static constexpr unsigned short DEFAULT_ENTRY_NON_COMMON_TAGS_NUM = 11;
    static constexpr unsigned char EntryType = 2;

    explicit RepeatingGroupEntryT(int firstTag = 0, bool commonTagsOnly = false,
                                  size_t reserve = DEFAULT_RESERVED_ENTRY_BUFF_LEN,
                                  unsigned short pairSetSize = DEFAULT_ENTRY_NON_COMMON_TAGS_NUM)
        : Group(commonTagsOnly, reserve, pairSetSize), _firstTag(firstTag)
    {
    }

    RepeatingGroupEntryT(const RepeatingGroupEntryT& o) : Group(o), _firstTag(o._firstTag) {}

    int firstTag() const noexcept { return _firstTag; }
    void setFirstTag(int tag) noexcept { _firstTag = tag; }

    Group* clone() const override { return new RepeatingGroupEntryT(*this); }

    size_t getOutputBuffLen() const override
    {
        const size_t body = Group::getOutputBuffLen();
        return headerSize(_firstTag, body > 255) + body;
    }

    // `start` holds one entry: its header, then its pairs. The header is
    // taken off in place so that the entry's buffer holds plain pairs from
    // `start` on; false for bytes too short to hold the header.
    bool parse(char* start, size_t size, size_t offset, bool commonTagsOnly, size_t& topLevelSize) override
    {
        int tag = 0;
        size_t h = 0;
        if (!decodeHeader(start, size, tag, h)) return false;
        _firstTag = tag;
        std::memmove(start, start + h, size - h);
        return Group::parse(start, size - h, offset, commonTagsOnly, topLevelSize);
    }

    bool parseAsciiWithRepGrp(const char*& cursor, size_t size, char tagDelim, char pairDelim,
                              const ZVFixGroupMetaDataImpl* metadata, const ZVFixEntryCollectionInfo* info) override
    {
        if (info != nullptr) _firstTag = info->_tag;
        return Group::parseAsciiWithRepGrp(cursor, size, tagDelim, pairDelim, metadata, info);
    }

    void write(OBuffer& out) const override
    {
        const size_t body = Group::getOutputBuffLen();
        char header[6];
        const size_t h = encodeHeader(header, _firstTag, body);
        out.append(header, h);
        Group::write(out);
    }

    // An entry never stamps header fields.
    void writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool,
                    const ZVFixGroupMetaDataImpl* metadata) const override
    {
        Group::writeAscii(out, tagDelim, pairDelim, false, metadata);
    }

    static size_t tagSize(int tag) noexcept
    {
        const auto t = static_cast<uint32_t>(tag);
        return t <= 0xFF ? 1 : t <= 0xFFFF ? 2 : 3;
    }

    static size_t headerSize(int tag, bool bigCapacity) noexcept { return 1 + (bigCapacity ? 2 : 1) + tagSize(tag); }

    // Writes the entry header for a value area of `capacity` bytes (at most
    // 65535) into `out` (6 bytes of room); returns its size.
    static size_t encodeHeader(char* out, int tag, size_t capacity) noexcept
    {
        const bool big = capacity > 255;
        const size_t ts = tagSize(tag);
        size_t i = 0;
        out[i++] = static_cast<char>((big ? 0x80 : 0) | (ts << 5) | EntryType);
        out[i++] = static_cast<char>(capacity & 0xFF);
        if (big) out[i++] = static_cast<char>((capacity >> 8) & 0xFF);
        const auto t = static_cast<uint32_t>(tag);
        for (size_t k = 0; k < ts; ++k) out[i++] = static_cast<char>((t >> (8 * k)) & 0xFF);
        return i;
    }

    // Reads the tag and the header size of the entry header at `p`.
    static bool decodeHeader(const char* p, size_t size, int& tag, size_t& header) noexcept
    {
        if (size < 1) return false;
        const auto indicator = static_cast<unsigned char>(p[0]);
        const size_t w = (indicator & 0x80) != 0 ? 2 : 1;
        const size_t ts = (indicator >> 5) & 3;
        header = 1 + w + ts;
        if (ts == 0 || header > size) return false;
        uint32_t t = 0;
        for (size_t k = 0; k < ts; ++k) t |= static_cast<uint32_t>(static_cast<unsigned char>(p[1 + w + k])) << (8 * k);
        tag = static_cast<int>(t);
        return true;
    }

private:
    int _firstTag;
};

}
