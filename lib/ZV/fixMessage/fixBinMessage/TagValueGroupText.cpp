// Text FIX input of a group: fields of tag, tag delimiter, value, pair
// delimiter. Nothing is validated beyond the framing (no BodyLength, no
// CheckSum, no required tags): the text becomes pairs and nothing more.
//
// Faults come in two kinds. Hard ones stop at once (end of input inside a
// field, empty tag, malformed length field, data field without its length
// field, failure inside a group entry, count field not followed by its
// group). Soft ones (a field without tag delimiter, a tag that does not
// convert, a length field not followed by its data field, two length
// fields in a row) make the result false but parsing goes on, so that every
// good field is still stored.
#include "TagValueGroup.h"

#include "ByteScan.h"
#include "CommonTags.h"
#include "RepeatingGroup.h"
#include "TextParseCode.h"

#include <ZV/fixTag/ZVFixTag.h>
#include <fix/ZVFixBuffer.h>
#include <fix/ZVFixGroupMetaData.h>
#include <fix/ZVFixNonASCIITag.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kre::fix::bin {

namespace {

// Tags above this cannot be framed in a binary pair (3 tag bytes).
constexpr int MaxBinaryTag = 0xFFFFFF;
// Ends a group entry whatever its group.
constexpr int EntryBreakTag = 7227;

// The first tag or pair delimiter from p; end when there is none. Tags are
// short, so a byte loop beats two memchr calls.
inline const char* scanTagEnd(const char* p, const char* end, char tagDelim, char pairDelim) noexcept
{
    while (p != end && *p != tagDelim && *p != pairDelim) ++p;
    return p;
}

inline const char* findPairDelim(const char* p, const char* end, char pairDelim) noexcept
{
    return findByte(p, end, pairDelim);
}

inline bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') <= 9; }

// Whether the tag text of a field may be read as digits up to the tag
// delimiter: neither delimiter a digit, and the two distinct.
inline bool digitTags(char tagDelim, char pairDelim) noexcept
{
    return !isDigit(tagDelim) && !isDigit(pairDelim) && tagDelim != pairDelim;
}

// A tag the group can store: a number that a binary pair can frame.
inline bool convertTag(const char* text, size_t length, int& tag) noexcept
{
    int t = 0;
    if (!ZVFixTag::convert(text, length, t) || t < 1 || t > MaxBinaryTag) return false;
    tag = t;
    return true;
}

// The tag text of the field at p: q gets the tag or pair delimiter that ends
// it (end when none), and the result says whether it is a tag the group can
// store (tag set). The common shape, up to 8 digits and the tag delimiter,
// is converted as it is scanned.
inline bool readTag(const char* p, const char* end, char tagDelim, char pairDelim, bool digits, const char*& q,
                    int& tag) noexcept
{
    if (digits) {
        const char* c = p;
        unsigned t = 0;
        const char* const stop = end - p > 8 ? p + 8 : end;
        while (c != stop && isDigit(*c)) t = t * 10 + unsigned(*c++ - '0');
        if (c != stop && *c == tagDelim) {
            q = c;
            if (c == p || t < 1 || t > unsigned(MaxBinaryTag)) return false;
            tag = static_cast<int>(t);
            return true;
        }
    }
    q = scanTagEnd(p, end, tagDelim, pairDelim);
    return q != end && *q == tagDelim && q != p && convertTag(p, size_t(q - p), tag);
}

enum class NextTag { Converted, NotConverted, NoField };

// The tag of the field at p, when there is a whole tag text before a tag delimiter.
NextTag peekTag(const char* p, const char* end, char tagDelim, char pairDelim, int& tag) noexcept
{
    const char* q = scanTagEnd(p, end, tagDelim, pairDelim);
    if (q == end || *q != tagDelim || q == p) return NextTag::NoField;
    return convertTag(p, size_t(q - p), tag) ? NextTag::Converted : NextTag::NotConverted;
}

// The value of a length field at v: one or more digits making at least 1
// and at most `limit`, closed by the pair delimiter, which `r` gets.
inline bool readLength(const char* v, const char* end, char pairDelim, size_t limit, size_t& n, const char*& r) noexcept
{
    n = 0;
    r = v;
    while (r != end && static_cast<unsigned char>(*r - '0') <= 9) {
        n = n * 10 + size_t(*r - '0');
        if (n > limit) return false;
        ++r;
    }
    return r != v && r != end && *r == pairDelim && n != 0;
}

// The pair delimiter that closes a data field of `length` bytes at v; null
// when the text is shorter or holds no delimiter there.
inline const char* dataEnd(const char* v, const char* end, size_t length, char pairDelim) noexcept
{
    if (size_t(end - v) <= length || v[length] != pairDelim) return nullptr;
    return v + length;
}

// Whether a data field of `tag` may follow the length field of `pendingTag`.
inline bool framesData(int pendingTag, int tag) noexcept
{
    const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(tag);
    return pendingTag != 0 && info != nullptr && info->_lengthTag == pendingTag;
}

// The value of a length field (`isLength`) or a data field of `tag` at v,
// which r gets the end of; false for a malformed one, which stops the
// parse. The pending length moves on as the field says; a length that
// finds one pending makes `result` false.
[[gnu::always_inline]] inline bool readFramingField(bool isLength, int tag, const char* v, const char* end,
                                                    char pairDelim, size_t size, size_t& pendingLength,
                                                    int& pendingTag, bool& result, const char*& r) noexcept
{
    if (isLength) {
        // No length runs past the whole text.
        size_t n = 0;
        if (!readLength(v, end, pairDelim, size, n, r)) return false;
        if (pendingLength != 0) result = false;
        pendingLength = n;
        pendingTag = tag;
        return true;
    }
    if (pendingLength == 0 || !framesData(pendingTag, tag)) return false;
    r = dataEnd(v, end, pendingLength, pairDelim);
    if (r == nullptr) return false;
    pendingLength = 0;
    return true;
}

// Whether a lazy group keeps a length or data field of `tag`: only beside
// its partner, both in slots, for one of them alone cannot go out as text.
// Out of line: only such fields of lazy groups come here.
[[gnu::noinline]] bool framingKept(int tag, unsigned numSlots) noexcept
{
    const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(tag);
    return info != nullptr && CommonTags::slotOf(info->_lengthTag) - 1 < numSlots &&
           CommonTags::slotOf(info->_dataTag) - 1 < numSlots;
}

// Whether a lazy group drops a length or data field of `tag` (see
// framingKept): not when the tag opens or counts a group of `metadata`,
// whose field it then is.
[[gnu::noinline]] bool lazyDropsFraming(int tag, unsigned numSlots, const ZVFixGroupMetaDataImpl* metadata)
{
    if (framingKept(tag, numSlots)) return false;
    return metadata == nullptr || (metadata->getRepeatingGroupMetaData(tag) == nullptr &&
                                   metadata->getRepeatingGroupMetaDataByNoTag(tag) == nullptr);
}

enum class MsgTypes { None, One, Many };

// The MsgType fields of a text, found as the parse finds fields: a tag by
// its number, whatever its text, and a data field skipped by its length, so
// that a "35=" inside data is not taken for one. Stops at a framing fault,
// which the parse reports on its own. Out of line, so that the flat
// parse does not carry it.
[[gnu::noinline]] MsgTypes findMsgType(const char* p, const char* end, char tagDelim, char pairDelim,
                                       ZVFixBuffer& type) noexcept
{
    const size_t limit = size_t(end - p);
    MsgTypes found = MsgTypes::None;
    size_t pendingLength = 0;
    int pendingTag = 0;
    while (p != end) {
        const char* q = scanTagEnd(p, end, tagDelim, pairDelim);
        if (q == end) break;
        if (*q == pairDelim) {
            p = q + 1;
            continue;
        }
        int tag = 0;
        const int kind = q != p && convertTag(p, size_t(q - p), tag) ? ZVFixNonASCIITag::type(tag)
                                                                     : ZVFixNonASCIITag::Ordinary;
        const char* const v = q + 1;
        const char* r;
        if (kind == ZVFixNonASCIITag::Data) {
            if (pendingLength == 0 || !framesData(pendingTag, tag)) break;
            r = dataEnd(v, end, pendingLength, pairDelim);
            pendingLength = 0;
        } else if (kind == ZVFixNonASCIITag::Length) {
            if (!readLength(v, end, pairDelim, limit, pendingLength, r)) break;
            pendingTag = tag;
        } else {
            pendingLength = 0;
            r = findPairDelim(v, end, pairDelim);
        }
        if (r == nullptr) break;
        if (tag == 35 && r != v) {
            if (found != MsgTypes::None) return MsgTypes::Many;
            type = ZVFixBuffer(v, size_t(r - v));
            found = MsgTypes::One;
        }
        p = r + 1;
    }
    return found;
}

// Entry parses recurse through nested groups: bound the depth so that
// hostile metadata or text cannot exhaust the stack.
thread_local unsigned asciiGroupDepth = 0;

struct GroupLevel {
    GroupLevel() noexcept { ++asciiGroupDepth; }
    ~GroupLevel() { --asciiGroupDepth; }
    GroupLevel(const GroupLevel&) = delete;
    GroupLevel& operator=(const GroupLevel&) = delete;
};

}

// ---------------------------------------------------------------- storing

namespace {

// The String pair of a short text and a tag below 65536, written straight
// into the main buffer: the shape of nearly every field of a message. The
// pair's head is one 8-byte store and the descriptor four, which the room's
// spare bytes and the descriptor's layout allow. A text with 16 readable
// bytes from its start (`textEnd` bounds them; null for a field of a kept
// text, which has 16 bytes written behind its end) moves as one block.
inline void writeShortText(char* room, int tag, size_t tagSize, const char* text, size_t length, const char* textEnd,
                           uint32_t offset, TagValuePair& d)
{
    const size_t header = 2 + tagSize;
    // Indicator, capacity, tag in 1 or 2 bytes, length prefix.
    const uint64_t head = uint64_t((tagSize << 5) | TagValuePair::String) | uint64_t(length + 1) << 8 |
                          uint64_t(unsigned(tag)) << 16 | uint64_t(length) << (8 * header);
    std::memcpy(room, &head, 8);
    if (length <= 16 && (textEnd == nullptr || textEnd - text >= 16))
        std::memcpy(room + header + 1, text, 16);
    else
        copyShort(room + header + 1, text, length);
    static_assert(offsetof(TagValuePair::Header, _bigCapacity) == 0 &&
                      offsetof(TagValuePair::Header, _capacitySize) == 1 &&
                      offsetof(TagValuePair::Header, _tagSize) == 2 && offsetof(TagValuePair::Header, _size) == 3 &&
                      offsetof(TagValuePair::Header, _type) == 4 && offsetof(TagValuePair::Header, _capacity) == 6,
                  "the first eight bytes of a header are written as one word");
    // Not big, capacity width 1, tag size, header size, String, capacity.
    const uint64_t fields = uint64_t(1) << 8 | uint64_t(tagSize) << 16 | uint64_t(header) << 24 |
                            uint64_t(TagValuePair::String) << 32 | uint64_t(length + 1) << 48;
    TagValuePair::Header& h = d._header;
    std::memcpy(&h, &fields, 8);
    h._tag = tag;
    h._valuep = room + header;
    d._offsetInMsgBuff = offset;
}

// The marks of slots below 128 made during one parse, merged into the
// group's marks however the parse ends.
struct FirstSlotMarks {
    explicit FirstSlotMarks(uint64_t* words) noexcept : into(words) {}
    ~FirstSlotMarks()
    {
        into[0] |= bits[0];
        into[1] |= bits[1];
    }
    FirstSlotMarks(const FirstSlotMarks&) = delete;
    FirstSlotMarks& operator=(const FirstSlotMarks&) = delete;
    uint64_t bits[2] = {};
    uint64_t* into;
};

}

// The end of the main buffer as a parse fills it, held in locals: a byte
// stored into the buffer may alias any member, so counters kept in the
// group would be reloaded and stored again for every field. Empty when new
// pairs go to extra buffers.
TagValueGroup::AsciiRoom TagValueGroup::openAsciiRoom() const noexcept
{
    AsciiRoom r{nullptr, nullptr, tagsBuffLen(), _commonPairs, _numCommonPairs, _commonTagsOnly};
    if (_extraBuffers.empty() && _buffSize <= _buffCapacity) {
        r.at = _buffer + _buffSize;
        r.end = _buffer + _buffCapacity;
    }
    return r;
}

void TagValueGroup::closeAsciiRoom(const AsciiRoom& r) noexcept
{
    // The offset moved with the room, if any.
    if (r.at != nullptr) _buffSize = size_t(r.at - _buffer);
}

inline bool TagValueGroup::storeAsciiField(int tag, const char* value, size_t length, const char* textEnd,
                                           uint64_t* firstSlots, AsciiRoom& room)
{
    TagValuePair* d;
    const unsigned k = slotOf(tag);
    if (k != 0 && k <= room.numSlots) {
        d = &room.slots[k];
        if (k < 64)
            firstSlots[0] |= uint64_t(1) << k;
        else if (k < 128)
            firstSlots[1] |= uint64_t(1) << (k - 64);
        else
            markSlotBound(k);
    } else {
        if (room.lazy) return true;
        d = &_pairs[tag];
    }
    const size_t tagSize = tag <= 0xFF ? 1 : 2;
    const size_t total = 3 + tagSize + length;
    if (tag <= 0xFFFF && length <= TagValuePair::MAX_SHORT_STRING_LENGTH && room.end - room.at >= ptrdiff_t(total))
        [[likely]] {
        writeShortText(room.at, tag, tagSize, value, length, textEnd, static_cast<uint32_t>(room.offset), *d);
        room.at += total;
        room.offset += total;
        return true;
    }
    closeAsciiRoom(room);
    const bool ok = appendToBuffer(tag, value, length, *d);
    room = openAsciiRoom();
    return ok;
}

const TagValuePair* TagValueGroup::findPairNoParse(int tag) const
{
    if (const TagValuePair* d = commonPair(tag)) return d;
    return _pairs.find(tag);
}

// ---------------------------------------------------------------- flat parse

// The loop of the lite parse and, with DataFields, of the full parse without
// groups: the full parse's field loop with no metadata and no entry. `clean`
// gets the soft result where the loop ends.
template <bool DataFields>
bool TagValueGroup::parseFlatAscii(const char* p, const char* const end, char tagDelim, char pairDelim, bool& clean)
{
    const size_t size = size_t(end - p);
    bool result = true;
    size_t pendingLength = 0; // 0: no length field pending
    int pendingTag = 0;
    FirstSlotMarks marks(_boundSlots);
    uint64_t* const firstSlots = marks.bits;
    AsciiRoom room = openAsciiRoom();
    const AsciiRoomGuard roomGuard{*this, room};
    auto stop = [&](bool ok) {
        clean = result;
        return ok;
    };
    const bool digits = digitTags(tagDelim, pairDelim);
    while (p != end) {
        const char* q;
        int tag = 0;
        const bool converted = readTag(p, end, tagDelim, pairDelim, digits, q, tag);
        if (q == end) return stop(false);
        if (*q == pairDelim) {
            // Two pair delimiters in a row are an empty field; text without
            // a tag delimiter is not a field.
            if (q != p) result = false;
            p = q + 1;
            continue;
        }
        if (q == p) return stop(false);
        const char* const v = q + 1;
        const char* r = nullptr;
        const int type = DataFields && converted ? ZVFixNonASCIITag::type(tag) : ZVFixNonASCIITag::Ordinary;
        if (type == ZVFixNonASCIITag::Ordinary) [[likely]] {
            if (DataFields && pendingLength != 0) {
                // The data field that the length announced is missing.
                result = false;
                pendingLength = 0;
            }
            r = findPairDelim(v, end, pairDelim);
            if (r == nullptr) return stop(false);
            if (!converted) {
                result = false;
                p = r + 1;
                continue;
            }
        } else {
            if (!readFramingField(type == ZVFixNonASCIITag::Length, tag, v, end, pairDelim, size, pendingLength,
                                  pendingTag, result, r))
                return stop(false);
            if (room.lazy && !framingKept(tag, room.numSlots)) {
                p = r + 1;
                continue;
            }
        }
        if (r != v && tag != 10 && !storeAsciiField(tag, v, size_t(r - v), end, firstSlots, room)) result = false;
        p = r + 1;
    }
    // A length field whose data field never came.
    if (pendingLength != 0) result = false;
    return stop(result);
}

template bool TagValueGroup::parseFlatAscii<false>(const char*, const char*, char, char, bool&);
template bool TagValueGroup::parseFlatAscii<true>(const char*, const char*, char, char, bool&);

// ---------------------------------------------------------------- fields kept as text

namespace {

// Room behind the text copy: the marks of the copy cover whole 64-byte
// words up to the word after the text's end (those past it mark pair
// delimiters, so that every search for a delimiter stops by itself), and
// the bytes behind a value are readable in words.
constexpr size_t TextPad = 128;
// Field indices have 24 bits; longer texts are stored as they are parsed.
constexpr size_t MaxKeptText = size_t(1) << 26;

// Words of marks for a text of `size` bytes: one past the word of its end.
inline size_t markWords(size_t size) noexcept { return (size >> 6) + 2; }

// Copies the text, pads its last block of 16 bytes with pair delimiters
// and marks its delimiters: bit i of word w is set when byte 64 w + i is
// one, every byte past that block counting as a pair delimiter. The text
// is read once and never beyond its end; nothing stored is read back.
#if defined(__SSE2__)
// The last block of the copy: the text's last size % 16 bytes, then pair
// delimiters. From the last 16 bytes of a text of 16 bytes or more, in
// registers.
inline __m128i lastBlock(const char* from, size_t size, char pairDelim) noexcept
{
    const unsigned rest = unsigned(size & 15);
    const uint64_t delims = 0x0101010101010101 * static_cast<unsigned char>(pairDelim);
    uint64_t lo = delims, hi = delims;
    if (rest != 0) {
        uint64_t a, b;
        std::memcpy(&a, from + size - 16, 8);
        std::memcpy(&b, from + size - 8, 8);
        if (rest <= 8) {
            lo = b >> (64 - 8 * rest);
            if (rest != 8) lo |= delims << (8 * rest);
        } else {
            const unsigned shift = 8 * (16 - rest);
            lo = a >> shift | b << (64 - shift);
            hi = b >> shift | delims << (64 - shift);
        }
    }
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

// The word of the last block and the one past it, once the words of four
// whole blocks are marked.
inline void markLastWords(const char* from, size_t size, char* to, char tagDelim, char pairDelim,
                          uint64_t* tagMarks, uint64_t* pairMarks) noexcept
{
    const size_t whole = size >> 4;
    const size_t w = whole >> 2;
    const unsigned blocks = unsigned(whole & 3);
    const __m128i td = _mm_set1_epi8(tagDelim), pd = _mm_set1_epi8(pairDelim);
    uint64_t t = 0, p = 0;
    auto mark = [&](__m128i x, unsigned i) {
        t |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, td)))) << (16 * i);
        p |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, pd)))) << (16 * i);
    };
    for (unsigned i = 0; i != blocks; ++i) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64 * w + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64 * w + 16 * i), x);
        mark(x, i);
    }
    __m128i last;
    if (whole != 0) {
        last = lastBlock(from, size, pairDelim);
    } else {
        char block[16];
        std::memset(block, pairDelim, 16);
        std::memcpy(block, from, size);
        last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * whole), last);
    // The field loop reads 8 bytes from any field's start, the text's end
    // included: none of them is left from before.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size), pd);
    mark(last, blocks);
    if (blocks != 3) p |= ~uint64_t(0) << (16 * (blocks + 1));
    tagMarks[w] = t;
    pairMarks[w] = p;
    // The one word past it (see markWords).
    tagMarks[w + 1] = 0;
    pairMarks[w + 1] = ~uint64_t(0);
}

inline void copyAndMark(const char* from, size_t size, char* to, size_t, char tagDelim, char pairDelim,
                        uint64_t* tagMarks, uint64_t* pairMarks) noexcept
{
    const size_t full = size >> 6;
    const __m128i td = _mm_set1_epi8(tagDelim), pd = _mm_set1_epi8(pairDelim);
    for (size_t w = 0; w != full; ++w) {
        uint64_t t = 0, p = 0;
        for (unsigned i = 0; i != 4; ++i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64 * w + 16 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64 * w + 16 * i), x);
            t |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, td)))) << (16 * i);
            p |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, pd)))) << (16 * i);
        }
        tagMarks[w] = t;
        pairMarks[w] = p;
    }
    markLastWords(from, size, to, tagDelim, pairDelim, tagMarks, pairMarks);
}

// The bytes of a block of 32 that are `d`.
[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t wideMarksOf(__m256i x, __m256i d) noexcept
{
    return uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, d))));
}

// The same with 32 bytes a step. The build targets the baseline of the
// architecture, so this is chosen at run time on processors that have it.
// The word of the rest is marked from the last 32 bytes of the text (and
// the 32 before them when the rest is longer), in registers; the padding
// runs 32 bytes past the text. Without TagMarks the tag marks are left
// for markTagDelimsWide, which only a text that is not all plain fields
// needs (texts shorter than 32 bytes get them all the same).
template <bool TagMarks = true>
[[gnu::target("avx2"), gnu::always_inline]] inline void copyAndMarkWideBody(const char* from, size_t size, char* to,
                                                                         char tagDelim, char pairDelim,
                                                                         uint64_t* tagMarks, uint64_t* pairMarks) noexcept
{
    const size_t full = size >> 6;
    const __m256i td = _mm256_set1_epi8(tagDelim), pd = _mm256_set1_epi8(pairDelim);
    for (size_t w = 0; w != full; ++w) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64 * w));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64 * w + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64 * w), x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64 * w + 32), y);
        if (TagMarks) tagMarks[w] = wideMarksOf(x, td) | wideMarksOf(y, td) << 32;
        pairMarks[w] = wideMarksOf(x, pd) | wideMarksOf(y, pd) << 32;
    }
    if (size < 32) {
        markLastWords(from, size, to, tagDelim, pairDelim, tagMarks, pairMarks);
        return;
    }
    const unsigned rest = unsigned(size & 63);
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + size - 32));
    uint64_t t = 0, p;
    if (rest > 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 64 * full));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64 * full), first);
        if (TagMarks) t = wideMarksOf(first, td) | wideMarksOf(last, td) << (rest - 32);
        p = wideMarksOf(first, pd) | wideMarksOf(last, pd) << (rest - 32);
    } else {
        if (TagMarks) t = wideMarksOf(last, td) >> (32 - rest);
        p = wideMarksOf(last, pd) >> (32 - rest);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + size - 32), last);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + size), pd);
    // Every byte from the text's end on counts as a pair delimiter.
    const uint64_t past = ~uint64_t(0) << rest;
    if (TagMarks) {
        tagMarks[full] = t & ~past;
        tagMarks[full + 1] = 0;
    }
    pairMarks[full] = p | past;
    pairMarks[full + 1] = ~uint64_t(0);
}

[[gnu::target("avx2")]] void copyAndMarkWide(const char* from, size_t size, char* to, size_t, char tagDelim,
                                             char pairDelim, uint64_t* tagMarks, uint64_t* pairMarks) noexcept
{
    copyAndMarkWideBody(from, size, to, tagDelim, pairDelim, tagMarks, pairMarks);
}

// The tag marks of a copy made by copyAndMarkWideBody<false>, as
// prepareText leaves them: every byte from the text's end on counts as a
// tag delimiter. Reads the copy up to the end of the word of its end,
// within the padding.
[[gnu::target("avx2"), gnu::noinline]] void markTagDelimsWide(const char* text, size_t size, char tagDelim,
                                                               uint64_t* tagMarks) noexcept
{
    const __m256i td = _mm256_set1_epi8(tagDelim);
    const size_t full = size >> 6;
    for (size_t w = 0; w <= full; ++w) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 64 * w));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 64 * w + 32));
        tagMarks[w] = wideMarksOf(x, td) | wideMarksOf(y, td) << 32;
    }
    tagMarks[full] |= ~uint64_t(0) << (size & 63);
    tagMarks[full + 1] = ~uint64_t(0);
}

#endif

// The same a byte at a time, for processors without vector instructions.
inline void copyAndMarkBytes(const char* from, size_t size, char* to, size_t words, char tagDelim, char pairDelim,
                             uint64_t* tagMarks, uint64_t* pairMarks) noexcept
{
    const size_t whole = size >> 4;
    std::memset(to + 16 * whole, pairDelim, 16);
    std::memcpy(to, from, size);
    std::memset(to + size, pairDelim, 16);
    for (size_t w = 0; w != words; ++w) {
        uint64_t t = 0, p = 0;
        for (unsigned i = 0; i != 64; ++i) {
            const size_t at = 64 * w + i;
            if (at >= 16 * whole + 16) {
                p |= uint64_t(1) << i;
                continue;
            }
            t |= uint64_t(to[at] == tagDelim) << i;
            p |= uint64_t(to[at] == pairDelim) << i;
        }
        tagMarks[w] = t;
        pairMarks[w] = p;
    }
}

// What the parse runs on this processor, or the code a test asked for (see
// useTextParseCode).
struct ParseCode {
    bool wideMarks;       // copy and marks 32 bytes a step
    bool bitInstructions; // the plain-field loop with the bit instructions
    bool wideParse;       // both, in one function
    bool byteMarks;       // copy and marks a byte at a time
};

ParseCode processorCode() noexcept
{
    ParseCode c{false, false, false, false};
#if defined(__x86_64__)
    __builtin_cpu_init();
    c.wideMarks = __builtin_cpu_supports("avx2") != 0;
    c.bitInstructions = __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0;
    c.wideParse = c.wideMarks && c.bitInstructions;
#elif !defined(__SSE2__)
    c.byteMarks = true;
#endif
    return c;
}

ParseCode parseCode = processorCode();
TextParseCode parseCodeAsked = TextParseCode::Chosen;

// The first marked byte from `at`; the marks hold one at or after it.
inline size_t nextMark(const uint64_t* marks, size_t at) noexcept
{
    size_t w = at >> 6;
    uint64_t bits = marks[w] & (~uint64_t(0) << (at & 63));
    while (bits == 0) bits = marks[++w];
    return w * 64 + size_t(std::countr_zero(bits));
}

// A tag text of 1 to 8 bytes at p read as one word: false when a byte is
// not a digit or the number is not a tag the group can store.
inline bool wordTag(const char* p, size_t length, int& tag) noexcept
{
    uint64_t t;
    if (length <= 4) {
        // Nearly every tag: four bytes, two multiplications fewer.
        uint32_t w;
        std::memcpy(&w, p, 4);
        const unsigned shift = unsigned(4 - length) * 8;
        w <<= shift;
        const uint32_t keep = ~uint32_t(0) << shift;
        if ((w & 0xF0F0F0F0) != (0x30303030 & keep) || ((w + 0x06060606) & 0xF0F0F0F0 & keep) != (0x30303030 & keep))
            return false;
        w &= 0x0F0F0F0F;
        // Bytes 0 and 2: the first and the last two digits.
        w = w * 10 + (w >> 8);
        t = (w & 0xFF) * 100 + ((w >> 16) & 0xFF);
        if (t < 1) return false;
    } else if (!digitWord(p, length, t) || t - 1 >= uint64_t(MaxBinaryTag)) {
        // Zeros alone read as 0: no tag, as in the short branch.
        return false;
    }
    tag = static_cast<int>(t);
    return true;
}

inline size_t fixedWidth(TagValuePair::ValueType type) noexcept
{
    return type == TagValuePair::Char ? 1 : type == TagValuePair::Int32 ? 4 : 8;
}

}

void TagValueGroup::freeText() noexcept
{
    delete[] _text;
    delete[] _textFields;
    delete[] _textReads;
    delete[] _textMarks;
    if (_textSlots != noTextSlots()) delete[] _textSlots;
    _text = nullptr;
    _textFields = nullptr;
    _textReads = _textReadEnd = nullptr;
    _textMarks = nullptr;
    _textSlots = noTextSlots();
    _textCapacity = _textFieldCapacity = 0;
}

void TagValueGroup::restartTextGenerations() noexcept
{
    if (_textSlots != noTextSlots()) std::fill_n(_textSlots, TEXT_SLOTS + TEXT_TAGS, uint64_t(0));
    _textGeneration = TextGenerationStep;
}

void TagValueGroup::dropForeignSlotEntries() noexcept
{
    std::fill(_textSlots + _numCommonPairs + 1, _textSlots + TEXT_SLOTS, uint64_t(0));
}

bool TagValueGroup::prepareText(const char* buffer, size_t size, char tagDelim, char pairDelim)
{
    if (size >= MaxKeptText) return false;
    // The padding is written from the last whole block of 16 bytes on.
    if (_textCapacity < size + TextPad + 16) {
        const size_t n = std::max(size + TextPad + 16, 2 * _textCapacity);
        char* text = new char[n];
        uint64_t* marks = new uint64_t[2 * markWords(n - TextPad)];
        delete[] _text;
        delete[] _textMarks;
        _text = text;
        _textMarks = marks;
        _textCapacity = n;
    }
    // A stored field takes 4 bytes at least: tag, tag delimiter, value, pair delimiter.
    const size_t fields = size / 4 + 1;
    if (_textFieldCapacity < fields) {
        const size_t n = std::max(fields, 2 * _textFieldCapacity);
        TextField* f = new TextField[n];
        uint32_t* reads = new uint32_t[n];
        delete[] _textFields;
        delete[] _textReads;
        _textFields = f;
        _textReads = reads;
        _textFieldCapacity = n;
    }
    if (_textSlots == noTextSlots()) {
        _textSlots = new uint64_t[TEXT_SLOTS + TEXT_TAGS]();
        _textGeneration = 0;
    }
    nextTextGeneration();
    _textReadEnd = _textReads;
    _numTextFields = 0;
    _textSize = size;
    const size_t words = markWords(size);
    uint64_t* const tagMarks = _textMarks;
#if defined(__SSE2__)
    if (parseCode.wideMarks)
        copyAndMarkWide(buffer, size, _text, words, tagDelim, pairDelim, tagMarks, tagMarks + words);
    else if (!parseCode.byteMarks)
        copyAndMark(buffer, size, _text, words, tagDelim, pairDelim, tagMarks, tagMarks + words);
    else
#endif
        copyAndMarkBytes(buffer, size, _text, words, tagDelim, pairDelim, tagMarks, tagMarks + words);
    // Every search for a tag delimiter ends at the text's end.
    tagMarks[size >> 6] |= ~uint64_t(0) << (size & 63);
    tagMarks[(size >> 6) + 1] = ~uint64_t(0);
    return true;
}

struct TagValueGroup::TextScan {
    const char* base;
    size_t size;
    const uint64_t* tagMarks;
    const uint64_t* pairMarks;
    TextField* fields;
    uint64_t* slots;
    uint64_t generation;
    unsigned numSlots;
    bool dropUnslotted;
    bool digits;
    char pairDelim;
    // The field at p; the pair delimiters from p on: word w, its marks at
    // p and after; fields kept so far.
    size_t p;
    size_t w;
    uint64_t later;
    size_t n;
    bool result;
    size_t pendingLength; // 0: no length field pending
    int pendingTag;
};

namespace {

// Keeps field n, of `tag` in slot k (0 for none), value at `offset` of the
// copy at `base`: tag and offset as one word, length and String as another,
// the value's first 8 bytes, and its entry in the slot table (a tag without
// a slot in the one of its tag number).
template <unsigned Slots, unsigned Tags, class Field>
inline void keepTextField(Field* fields, uint64_t* slots, uint64_t generation, size_t n, int tag, unsigned k,
                          const char* base, size_t offset, size_t length) noexcept
{
    const uint64_t head = uint64_t(uint32_t(tag)) | uint64_t(offset) << 32;
    // A text's kind is 0.
    const uint64_t tail = uint64_t(length);
    std::memcpy(&fields[n], &head, 8);
    std::memcpy(reinterpret_cast<char*>(&fields[n]) + 8, &tail, 8);
    std::memcpy(reinterpret_cast<char*>(&fields[n]) + 16, base + offset, 8);
    const unsigned at = k != 0 ? k : Slots + unsigned(tag) % Tags;
    slots[at] = generation | n * sizeof(Field);
}

#if !defined(__SSE2__)
// The marks from bit `at` on, at least 57 of them: read as bytes, so a
// field that starts near the end of a word sees into the next one.
inline uint64_t marksFrom(const uint64_t* marks, size_t at) noexcept
{
    uint64_t m;
    std::memcpy(&m, reinterpret_cast<const char*>(marks) + (at >> 3), 8);
    return m >> (at & 7);
}
#endif

}

// parseFlatAscii's loop at one field, over the copy and its marks: the
// same faults at the same fields, with the same result; every field that
// loop stores is kept here. A length field takes the field after it along.
template <bool DataFields>
bool TagValueGroup::scanTextField(TextScan& s)
{
    const char* const base = s.base;
    const size_t size = s.size;
    do {
        const size_t p = s.p;
        while (s.later == 0) s.later = s.pairMarks[++s.w];
        const size_t e = s.w * 64 + size_t(std::countr_zero(s.later));
        // Nearly always in the word of p.
        const uint64_t tagsAt = s.tagMarks[p >> 6] >> (p & 63);
        const size_t t = tagsAt != 0 ? p + size_t(std::countr_zero(tagsAt)) : nextMark(s.tagMarks, p);
        // A byte that is both delimiters counts as the pair delimiter.
        if (e <= t) {
            if (e >= size) return false;
            // Two pair delimiters in a row are an empty field; text without
            // a tag delimiter is not a field.
            if (e != p) s.result = false;
            s.p = e + 1;
            s.later &= s.later - 1;
            continue;
        }
        if (t >= size) return false;
        if (t == p) return false;
        int tag = 0;
        const size_t tagLength = t - p;
        const bool converted =
            s.digits && tagLength <= 8 ? wordTag(base + p, tagLength, tag) : convertTag(base + p, tagLength, tag);
        const char* const v = base + t + 1;
        const char* r;
        const int type = DataFields && converted ? ZVFixNonASCIITag::type(tag) : ZVFixNonASCIITag::Ordinary;
        if (type == ZVFixNonASCIITag::Ordinary) {
            if (DataFields && s.pendingLength != 0) {
                // The data field that the length announced is missing.
                s.result = false;
                s.pendingLength = 0;
            }
            if (e >= size) return false;
            r = base + e;
            s.later &= s.later - 1;
            if (!converted) {
                s.result = false;
                s.p = e + 1;
                continue;
            }
        } else {
            if (!readFramingField(type == ZVFixNonASCIITag::Length, tag, v, base + size, s.pairDelim, size,
                                  s.pendingLength, s.pendingTag, s.result, r))
                return false;
            // Data may hold delimiters: the next field starts after r.
            const size_t next = size_t(r - base) + 1;
            s.w = next >> 6;
            s.later = s.pairMarks[s.w] & (~uint64_t(0) << (next & 63));
            if (s.dropUnslotted && !framingKept(tag, s.numSlots)) {
                s.p = next;
                continue;
            }
        }
        if (r != v && tag != 10) {
            const size_t length = size_t(r - v);
            const unsigned k = slotOf(tag);
            if (length <= TagValuePair::MAX_STRING_LENGTH) {
                keepTextField<TEXT_SLOTS, TEXT_TAGS>(s.fields, s.slots, s.generation, s.n++, tag, k, base, size_t(v - base),
                                                     length);
            } else {
                // Its store will be refused and bind nothing; it is kept for what
                // the store does before it refuses.
                TextField& f = s.fields[s.n++];
                f.tag = tag;
                f.offset = static_cast<uint32_t>(v - base);
                f.length = static_cast<uint32_t>(length);
                f.kind = TextField::kindOf(TagValuePair::Invalid);
                if ((k != 0 && k <= s.numSlots) || !s.dropUnslotted) s.result = false;
            }
        }
        s.p = size_t(r - base) + 1;
    } while (DataFields && s.pendingLength != 0 && s.p != size);
    return true;
}

namespace {

// Where the loop over plain fields stands: the field at p, the pair
// delimiters from p on (word w, its marks at p and after), fields kept.
struct PlainRun {
    size_t p;
    size_t w;
    uint64_t later;
    size_t n;
};

// Tags by the text of their number with their places, as this thread's
// parses met them, so that a tag met before is neither converted nor looked
// up again: two entries a key (the tag's 1 to 7 digits and the tag
// delimiter after them, as they lie in the text, zeros above), NoKey for
// none. The places follow the common-tag index of `version`.
struct alignas(64) KnownTags {
    struct Entry {
        uint64_t key;
        uint32_t tag;
        uint16_t place;
    };
    static constexpr unsigned Bits = 9;
    // A key holds digits: no key is this.
    static constexpr uint64_t NoKey = ~uint64_t(0);
    Entry entries[size_t(1) << Bits];
    uint64_t version;

    void clear(uint64_t v) noexcept
    {
        for (Entry& e : entries) e = Entry{NoKey, 0, 0};
        version = v;
    }
    // The first y + 1 bytes of `word` (y of 1 to 7): where the tag delimiter
    // is byte y, a tag text of y bytes with its delimiter.
    template <bool BitInstructions>
    static uint64_t key(uint64_t word, size_t y) noexcept
    {
#if defined(__x86_64__)
        if constexpr (BitInstructions) {
            // The compiler does not find the one instruction for it.
            uint64_t k;
            asm("bzhi %2, %1, %0" : "=r"(k) : "rm"(word), "r"(uint64_t(8 * y + 8)));
            return k;
        }
#endif
        return word & ((uint64_t(2) << (8 * y + 7)) - 1);
    }
    static size_t entry(uint64_t key) noexcept
    {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15) >> (64 - Bits)) & ~size_t(1);
    }
};

// On the heap, made at a thread's first parse: threads that never parse
// text do not carry it.
thread_local std::unique_ptr<KnownTags> knownTags;

// The place of a key not met before, of y digits (1 to 7), and its tag
// above the place's 16 bits, entered among the two entries at k; 0 when the
// key is no tag of digits or its field takes the whole step.
[[gnu::noinline]] uint64_t learnTag(KnownTags::Entry* k, uint64_t key, size_t y) noexcept
{
    if (y == 0) return 0;
    const uint64_t keep = ~uint64_t(0) << ((64 - 8 * y) & 63);
    // The digits at the top, the delimiter shifted out.
    const uint64_t d = (key << ((64 - 8 * y) & 63)) ^ 0x3030303030303030;
    // The high bit of each byte that is no digit (a carry out of such a
    // byte only marks the byte above); a pair delimiter is none.
    if ((((d + 0x7676767676767676) | d) & 0x8080808080808080 & keep) != 0) return 0;
    const uint64_t tag = eightDigits(d & keep);
    unsigned place;
    if (tag < uint64_t(CommonTags::TEXT_PLACE_TAGS)) {
        place = CommonTags::textPlaces()[tag];
        if (place == 0) return 0;
    } else {
        // Neither the CheckSum nor a length or data tag; 7 digits are
        // too few for a tag too large to frame.
        const unsigned slot = CommonTags::slotOf(static_cast<int>(tag));
        place = slot != 0 ? slot : CommonTags::unslottedPlace(static_cast<int>(tag));
    }
    // Into a free entry of the two, else over the first.
    KnownTags::Entry& into = k[0].key != KnownTags::NoKey && k[1].key == KnownTags::NoKey ? k[1] : k[0];
    into = KnownTags::Entry{key, static_cast<uint32_t>(tag), static_cast<uint16_t>(place)};
    return tag << 16 | place;
}

// Keeps plain fields from where `run` stands up to the first other field or
// the end, whichever comes first. A plain field has a tag of 1 to 7 digits
// whose place (see CommonTags::textPlaces) is not 0. The text must end with
// a pair delimiter, so that every field ends inside it, and be too short for
// a value too long to store. Taken into callers that keep nothing else
// live (the out-of-line forms below and the parse in one piece), so that
// its state stays in registers.
template <bool BitInstructions, class Field>
[[gnu::always_inline]] inline void plainFields(const char* const base, [[maybe_unused]] const char tagDelim,
                                               [[maybe_unused]] const uint64_t* const tagMarks,
                                               const uint64_t* const pairMarks, Field* const fields,
                                               uint64_t* const slots, const uint64_t generation, PlainRun& run)
{
    if (knownTags == nullptr) [[unlikely]] {
        knownTags = std::make_unique<KnownTags>();
        knownTags->clear(CommonTags::indexVersion());
    }
    KnownTags& known = *knownTags;
    if (known.version != CommonTags::indexVersion()) [[unlikely]]
        known.clear(CommonTags::indexVersion());
    // Held in a register: the thread's block is not looked up for every field.
    KnownTags::Entry* entries = known.entries;
    asm("" : "+r"(entries));
#if defined(__SSE2__)
    const __m128i tagDelims = _mm_set1_epi8(tagDelim);
#endif
    size_t p = run.p;
    // The first byte of the word of `later`.
    size_t wordStart = run.w * 64;
    uint64_t later = run.later;
    Field* f = fields + run.n;
    // The slot entry of the next field kept.
    uint64_t entry = generation | run.n * sizeof(Field);
    for (;;) {
        while (later == 0) {
            wordStart += 64;
            later = pairMarks[wordStart >> 6];
        }
        const size_t e = wordStart + lowestBit(later);
        // The first tag delimiter among the 8 bytes from p (8: none). At the
        // text's end they are pair delimiters, or the first is one and the
        // rest left from earlier texts: no key holds a pair delimiter, so
        // the loop stops there. An empty tag makes a key of the delimiter
        // alone, no key either.
#if defined(__SSE2__)
        const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + p));
        const unsigned delims = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(at, tagDelims)));
#else
        const unsigned delims = unsigned(marksFrom(tagMarks, p));
#endif
        const size_t y = lowestBit(delims | 0x100);
        if (y > 7) break;
        uint64_t x;
        std::memcpy(&x, base + p, 8);
        const uint64_t key = KnownTags::key<BitInstructions>(x, y);
        KnownTags::Entry* const k = &entries[KnownTags::entry(key)];
        uint64_t tag;
        unsigned place;
        // A key found holds digits alone: the pair delimiter lies past
        // the tag delimiter.
        if (k[0].key == key) [[likely]] {
            tag = k[0].tag;
            place = k[0].place;
        } else if (k[1].key == key) {
            tag = k[1].tag;
            place = k[1].place;
        } else {
            const uint64_t learnt = learnTag(k, key, y);
            if (learnt == 0) break;
            tag = learnt >> 16;
            place = unsigned(learnt & 0xFFFF);
        }
        later &= later - 1;
        const size_t v = p + y + 1;
        if (e != v && place != CommonTags::SKIPPED_PLACE) [[likely]] {
            f->tag = static_cast<int32_t>(tag);
            f->offset = static_cast<uint32_t>(v);
            // Length and kind (0, a text) in one store.
            const uint64_t tail = e - v;
            std::memcpy(reinterpret_cast<char*>(f) + 8, &tail, 8);
            std::memcpy(reinterpret_cast<char*>(f) + 16, base + v, 8);
            // A slot past the group's own is kept in the slot table too;
            // the parse's end drops such entries (keepTextFields): such a
            // tag is found by its fields.
            slots[place] = entry;
            entry += sizeof(Field);
            ++f;
        }
        p = e + 1;
    }
    run = PlainRun{p, wordStart >> 6, later, size_t(f - fields)};
}

// Out of line and apart from the whole step.
template <class Field>
[[gnu::noinline]] void keepPlainFieldsBase(const char* base, char tagDelim, const uint64_t* tagMarks,
                                           const uint64_t* pairMarks, Field* fields, uint64_t* slots,
                                           uint64_t generation, PlainRun& run)
{
    plainFields<false>(base, tagDelim, tagMarks, pairMarks, fields, slots, generation, run);
}

#if defined(__x86_64__)
// The same where the processor has the bit instructions that spare the
// loop its register moves (shifts by any register, lowest bit cleared in
// one step).
template <class Field>
[[gnu::noinline, gnu::target("bmi,bmi2")]] void keepPlainFieldsBmi(const char* base, char tagDelim,
                                                                   const uint64_t* tagMarks,
                                                                   const uint64_t* pairMarks, Field* fields,
                                                                   uint64_t* slots, uint64_t generation,
                                                                   PlainRun& run)
{
    plainFields<true>(base, tagDelim, tagMarks, pairMarks, fields, slots, generation, run);
}

#endif

template <class Field>
inline void keepPlainFields(const char* base, char tagDelim, const uint64_t* tagMarks, const uint64_t* pairMarks,
                            Field* fields, uint64_t* slots, uint64_t generation, PlainRun& run)
{
#if defined(__x86_64__)
    if (parseCode.bitInstructions)
        return keepPlainFieldsBmi(base, tagDelim, tagMarks, pairMarks, fields, slots, generation, run);
#endif
    keepPlainFieldsBase(base, tagDelim, tagMarks, pairMarks, fields, slots, generation, run);
}

}

struct TagValueGroup::TextParse {
    // From the field where `run` stands: every other field by the whole
    // step, runs of plain fields by the loop over them.
    template <bool DataFields>
    static bool rest(TagValueGroup& g, bool plainRuns, char tagDelim, char pairDelim, const PlainRun& from,
                     bool& clean);
#if defined(__x86_64__)
    // With Reset, the group is reset first: the caller then keeps nothing
    // across a call and passes the parse on as it is.
    template <bool DataFields, bool Reset = false>
    [[gnu::target("avx2,bmi,bmi2")]] static bool wide(TagValueGroup& g, const char* buffer, size_t size,
                                                      char tagDelim, char pairDelim, bool& clean);
#endif
    // The parse with repeating groups, apart from the flat one so that
    // this keeps no frame.
    [[gnu::noinline]] static bool withGroups(TagValueGroup& g, const char* buffer, size_t size, char tagDelim,
                                             char pairDelim);
    // The group reset, then the flat parse.
    template <bool DataFields>
    static bool resetAndParse(TagValueGroup& g, const char* buffer, size_t size, char tagDelim, char pairDelim,
                              bool& clean)
    {
#if defined(__x86_64__)
        if (parseCode.wideParse) return wide<DataFields, true>(g, buffer, size, tagDelim, pairDelim, clean);
#endif
        return resetAndParseApart<DataFields>(g, buffer, size, tagDelim, pairDelim, clean);
    }
    template <bool DataFields>
    [[gnu::noinline]] static bool resetAndParseApart(TagValueGroup& g, const char* buffer, size_t size,
                                                     char tagDelim, char pairDelim, bool& clean)
    {
        g.resetForText();
        return g.parseFlat<DataFields>(buffer, size, tagDelim, pairDelim, clean);
    }
};

template <bool DataFields>
bool TagValueGroup::TextParse::rest(TagValueGroup& g, bool plainRuns, char tagDelim, char pairDelim,
                                    const PlainRun& from, bool& clean)
{
    PlainRun run = from;
    const char* const base = g._text;
    const size_t size = g._textSize;
    const uint64_t* const tagMarks = g._textMarks;
    const uint64_t* const pairMarks = g._textMarks + markWords(size);
    TextField* const fields = g._textFields;
    uint64_t* const slots = g._textSlots;
    const uint64_t generation = g._textGeneration;
    const bool digits = digitTags(tagDelim, pairDelim);
    TextScan s{base,  size,      tagMarks, pairMarks, fields,    slots, generation, g._numCommonPairs,
               g._commonTagsOnly, digits, pairDelim, run.p,     run.w, run.later, run.n,
               true,  0,         0};
    bool ok = true;
    if (plainRuns) {
        for (;;) {
            ok = scanTextField<DataFields>(s);
            if (!ok || s.p == size) break;
            run = PlainRun{s.p, s.w, s.later, s.n};
            keepPlainFields(base, tagDelim, tagMarks, pairMarks, fields, slots, generation, run);
            s.p = run.p;
            s.w = run.w;
            s.later = run.later;
            s.n = run.n;
            if (s.p == size) break;
        }
    } else {
        while (ok && s.p != size) ok = scanTextField<DataFields>(s);
    }
    // A length field whose data field never came.
    if (ok && s.pendingLength != 0) s.result = false;
    clean = s.result;
    g.keepTextFields(s.n);
    return ok && s.result;
}

// Whether the loop over plain fields may take the kept text of `size`
// bytes, `last` its last byte.
inline bool plainRunsFit(bool digits, size_t size, char last, char pairDelim) noexcept
{
    return digits && size != 0 && size <= TagValuePair::MAX_STRING_LENGTH && last == pairDelim;
}

// The field loop over a kept text: runs of plain fields kept by the loop
// above, every other field by the whole step.
template <bool DataFields>
bool TagValueGroup::parseTextFields(char tagDelim, char pairDelim, bool& clean)
{
    static_assert(offsetof(TextField, tag) == 0 && offsetof(TextField, offset) == 4 &&
                      offsetof(TextField, length) == 8 && offsetof(TextField, kind) == 12 &&
                      sizeof(TextField::kind) == 4 && offsetof(TextField, value) == 16,
                  "a kept field is written as two words");
    static_assert(TEXT_SLOTS == CommonTags::MAX_COMMON_TAGS + 1 && TEXT_TAGS == CommonTags::UNSLOTTED_PLACES,
                  "the places of tags are those of the slot table");
    const size_t size = _textSize;
    const uint64_t* const pairMarks = _textMarks + markWords(size);
    const bool plainRuns =
        plainRunsFit(digitTags(tagDelim, pairDelim), size, size != 0 ? _text[size - 1] : 0, pairDelim);
    PlainRun run{0, 0, pairMarks[0], 0};
    if (plainRuns) {
        keepPlainFields(_text, tagDelim, _textMarks, pairMarks, _textFields, _textSlots, _textGeneration, run);
        // Plain fields alone: no fault of any kind.
        if (run.p == size) [[likely]] {
            clean = true;
            keepTextFields(run.n);
            return true;
        }
    }
    return TextParse::rest<DataFields>(*this, plainRuns, tagDelim, pairDelim, run, clean);
}

#if defined(__x86_64__)
// prepareText and parseTextFields in one, for a text that fits the room
// kept from texts before: the copy, its marks and the loop over plain
// fields with the processor's wide and bit instructions, no call between.
template <bool DataFields, bool Reset>
bool TagValueGroup::TextParse::wide(TagValueGroup& g, const char* buffer, size_t size, char tagDelim,
                                    char pairDelim, bool& clean)
{
    if (Reset) g.resetForText();
    if (size >= MaxKeptText || g._textCapacity < size + TextPad + 16 || g._textFieldCapacity < size / 4 + 1 ||
        g._textSlots == noTextSlots() || g._textGeneration + TextGenerationStep == 0) [[unlikely]] {
        if (!g.prepareText(buffer, size, tagDelim, pairDelim))
            return g.parseFlatAscii<DataFields>(buffer, buffer + size, tagDelim, pairDelim, clean);
        return g.parseTextFields<DataFields>(tagDelim, pairDelim, clean);
    }
    const uint64_t generation = g._textGeneration += TextGenerationStep;
    g._textReadEnd = g._textReads;
    g._numTextFields = 0;
    g._textSize = size;
    const size_t words = markWords(size);
    char* const base = g._text;
    uint64_t* const tagMarks = g._textMarks;
    uint64_t* const pairMarks = tagMarks + words;
    // The loop over plain fields needs no tag marks.
    copyAndMarkWideBody<false>(buffer, size, base, tagDelim, pairDelim, tagMarks, pairMarks);
    const bool plainRuns =
        plainRunsFit(digitTags(tagDelim, pairDelim), size, size != 0 ? buffer[size - 1] : 0, pairDelim);
    PlainRun run{0, 0, pairMarks[0], 0};
    if (plainRuns) {
        plainFields<true>(base, tagDelim, tagMarks, pairMarks, g._textFields, g._textSlots, generation, run);
        if (run.p == size) [[likely]] {
            clean = true;
            g.keepTextFields(run.n);
            return true;
        }
    }
    markTagDelimsWide(base, size, tagDelim, tagMarks);
    return rest<DataFields>(g, plainRuns, tagDelim, pairDelim, run, clean);
}

#endif

template <bool DataFields>
bool TagValueGroup::parseFlat(const char* buffer, size_t size, char tagDelim, char pairDelim, bool& clean)
{
#if defined(__x86_64__)
    if (parseCode.wideParse) return TextParse::wide<DataFields>(*this, buffer, size, tagDelim, pairDelim, clean);
#endif
    if (!prepareText(buffer, size, tagDelim, pairDelim))
        return parseFlatAscii<DataFields>(buffer, buffer + size, tagDelim, pairDelim, clean);
    return parseTextFields<DataFields>(tagDelim, pairDelim, clean);
}

TextParseCode useTextParseCode(TextParseCode code) noexcept
{
    const TextParseCode before = parseCodeAsked;
    parseCodeAsked = code;
    parseCode = code == TextParseCode::Chosen ? processorCode()
                                              : ParseCode{false, false, false, code == TextParseCode::Bytes};
    return before;
}

[[gnu::noinline, gnu::cold]] void TagValueGroup::storeTextFieldApart(const TextField& f, const char* textEnd, uint64_t* firstSlots,
                                                          AsciiRoom& room)
{
    storeAsciiField(f.tag, _text + f.offset, f.length, textEnd, firstSlots, room);
}

[[gnu::noinline]] size_t TagValueGroup::storeUnslottedText(const TextField& f, char* at, uint32_t offset)
{
    const int tag = f.tag;
    TagValuePair& d = _pairs[tag];
    // The tag's width known in each branch.
    if (tag <= 0xFF) {
        writeShortText(at, tag, 1, _text + f.offset, f.length, nullptr, offset, d);
        return 4 + f.length;
    }
    writeShortText(at, tag, 2, _text + f.offset, f.length, nullptr, offset, d);
    return 5 + f.length;
}

void TagValueGroup::buildTextPairs()
{
    endTextFields();
    syncAppendLimit();
    {
        FirstSlotMarks marks(_boundSlots);
        AsciiRoom room = openAsciiRoom();
        const AsciiRoomGuard roomGuard{*this, room};
        // The loop's state in locals: a byte stored into the buffer may
        // alias any member, and the room's address is taken.
        const char* const text = _text;
        const char* const textEnd = text + _textSize;
        TagValuePair* const slots = _commonPairs;
        const unsigned numSlots = _numCommonPairs;
        char* at = room.at;
        char* end = room.end;
        // The offset of `at` in the message, less its address: fixed while
        // pairs go to the main buffer.
        uintptr_t toOffset = room.offset - reinterpret_cast<uintptr_t>(at);
        for (const TextField *f = _textFields, *const last = f + _numTextFields; f != last; ++f) {
            const int tag = f->tag;
            const size_t length = f->length;
            const unsigned k = slotOf(tag);
            // storeAsciiField's common case, a slot's short text with room,
            // with the tag's width known in each branch.
            if (length <= TagValuePair::MAX_SHORT_STRING_LENGTH) [[likely]] {
                const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at) + toOffset);
                if (k - 1 < numSlots) [[likely]] {
                    if (tag <= 0xFF) {
                        if (end - at >= ptrdiff_t(4 + length)) [[likely]] {
                            markSlotBound(k);
                            writeShortText(at, tag, 1, text + f->offset, length, nullptr, offset, slots[k]);
                            at += 4 + length;
                            continue;
                        }
                    } else if (tag <= 0xFFFF && end - at >= ptrdiff_t(5 + length)) [[likely]] {
                        markSlotBound(k);
                        writeShortText(at, tag, 2, text + f->offset, length, nullptr, offset, slots[k]);
                        at += 5 + length;
                        continue;
                    }
                } else if (!room.lazy && tag <= 0xFFFF && end - at >= ptrdiff_t(3 + (tag <= 0xFF ? 1 : 2) + length)) {
                    at += storeUnslottedText(*f, at, offset);
                    continue;
                }
            }
            room.at = at;
            room.offset = reinterpret_cast<uintptr_t>(at) + toOffset;
            storeTextFieldApart(*f, textEnd, marks.bits, room);
            at = room.at;
            end = room.end;
            toOffset = room.offset - reinterpret_cast<uintptr_t>(at);
        }
        room.at = at;
        room.offset = reinterpret_cast<uintptr_t>(at) + toOffset;
    }
    // The typed reads' write-backs, as each read made it.
    for (const uint32_t* r = _textReads; r != _textReadEnd; ++r) {
        TextField& f = textFieldAt(*r);
        TagValuePair* d = commonPair(f.tag);
        if (d == nullptr) d = _pairs.find(f.tag);
        writeFixed(*d, f.tag, &f.value, fixedWidth(f.type()), f.type());
    }
    _textReadEnd = _textReads;
}

bool TagValueGroup::setAsciiBufferLite(const char* buffer, size_t size, char tagDelim, char pairDelim)
{
    if (size == 0) {
        reset();
        return true;
    }
    bool clean = true;
    return TextParse::resetAndParse<false>(*this, buffer, size, tagDelim, pairDelim, clean);
}

// ---------------------------------------------------------------- full parse

bool TagValueGroup::setAsciiBuffer(const char* buffer, size_t size, char tagDelim, char pairDelim, bool parseRepGrp)
{
    // The flat form is the group's own loop, whatever the class.
    if (!parseRepGrp) return TextParse::resetAndParse<true>(*this, buffer, size, tagDelim, pairDelim, _asciiParseClean);
    return TextParse::withGroups(*this, buffer, size, tagDelim, pairDelim);
}

bool TagValueGroup::TextParse::withGroups(TagValueGroup& g, const char* buffer, size_t size, char tagDelim,
                                          char pairDelim)
{
    g.resetForText();
    // The writer takes the layout from the one MsgType the message keeps:
    // with two, the groups would be read under one and written under the
    // other.
    ZVFixBuffer type;
    if (findMsgType(buffer, buffer + size, tagDelim, pairDelim, type) == MsgTypes::Many) return false;
    // Metadata is filed under the MsgType value, so the value of 35 is the
    // key as it stands.
    const ZVFixGroupMetaDataImpl* metadata = nullptr;
    if (!type.empty()) metadata = ZVFixGroupMetaData::lookupImpl(type);
    if (metadata != nullptr && !metadata->hasCollections()) metadata = nullptr;
    const char* cursor = buffer;
    if (metadata != nullptr) {
        if (!g.parseAsciiWithRepGrp(cursor, size, tagDelim, pairDelim, metadata, nullptr)) return false;
        // A MsgType that went into a group entry names no layout for the writer.
        const TagValuePair* d = g.findPairNoParse(35);
        TagValueBuffer kept{};
        return d != nullptr && d->value(kept) && ZVFixBuffer(kept._start, kept._size) == type;
    }
    return g.parseFlat<true>(buffer, size, tagDelim, pairDelim, g._asciiParseClean);
}

bool TagValueGroup::parseAsciiEntries(const char*& cursor, const char* end, char tagDelim, char pairDelim,
                                      const ZVFixRepeatingGroupMetaData& group, bool& clean)
{
    const ZVFixGroupMetaDataImpl* entryMetadata = ZVFixGroupMetaData::lookupImpl(group.entryMessageType());
    for (;;) {
        // Entries keep every tag, also in a lazy group: an entry that dropped
        // its first tag would be written as no entry at all.
        RepeatingGroupEntryPtr entry(new RepeatingGroupEntry(group.firstTag(), false,
                                                             RepeatingGroupEntry::DEFAULT_RESERVED_ENTRY_BUFF_LEN,
                                                             RepeatingGroupEntry::DEFAULT_ENTRY_NON_COMMON_TAGS_NUM),
                                     QVExplicitInit());
        const char* c = cursor;
        if (!entry->parseAsciiWithRepGrp(c, size_t(end - c), tagDelim, pairDelim, entryMetadata, &group.entryInfo()))
            return false;
        // An entry that takes nothing would be started again at the same field.
        if (c == cursor) return false;
        const TagValueGroup& parsed = *entry;
        // An entry opened by an empty first field does not start with its first tag.
        const TagValuePair* first = parsed.findPairNoParse(group.firstTag());
        if (first == nullptr || !first->isLive()) return false;
        if (!parsed._asciiParseClean) clean = false;
        addEntryByNoTag(group.noTag(), entry);
        cursor = c;
        int next = 0;
        if (peekTag(c, end, tagDelim, pairDelim, next) != NextTag::Converted || next != group.firstTag()) return true;
    }
}

bool TagValueGroup::parseAsciiWithRepGrp(const char*& cursor, size_t size, char tagDelim, char pairDelim,
                                         const ZVFixGroupMetaDataImpl* metadata, const ZVFixEntryCollectionInfo* info)
{
    const GroupLevel level;
    _asciiParseClean = true;
    if (asciiGroupDepth > MAX_GROUP_DEPTH) return false;
    // The fields bind slots and are looked up by their descriptors.
    if (_slotsStale) dropStaleSlots();
    const bool groups = metadata != nullptr && metadata->hasCollections();
    const bool onlyAttributes = info != nullptr && metadata != nullptr && metadata->onlyAttributes();
    const char* p = cursor;
    const char* const end = cursor + size;
    bool result = true;
    size_t pendingLength = 0; // 0: no length field pending
    int pendingTag = 0;
    FirstSlotMarks marks(_boundSlots);
    uint64_t* const firstSlots = marks.bits;
    AsciiRoom room = openAsciiRoom();
    const AsciiRoomGuard roomGuard{*this, room};

    // Leaves the cursor at p; the fault kind decides the result.
    auto stop = [&](bool ok) {
        cursor = p;
        _asciiParseClean = result;
        return ok;
    };

    const bool digits = digitTags(tagDelim, pairDelim);
    while (p != end) {
        const char* const fieldStart = p;
        const char* q;
        int tag = 0;
        const bool converted = readTag(p, end, tagDelim, pairDelim, digits, q, tag);
        if (q == end) return stop(false);
        if (*q == pairDelim) {
            if (q != p) result = false;
            p = q + 1;
            continue;
        }
        if (q == p) return stop(false);
        const int type = converted ? ZVFixNonASCIITag::type(tag) : ZVFixNonASCIITag::Ordinary;
        const char* const v = q + 1;
        const char* r;
        if (type == ZVFixNonASCIITag::Ordinary) {
            if (pendingLength != 0) {
                // The data field that the length announced is missing.
                result = false;
                pendingLength = 0;
            }
            r = findPairDelim(v, end, pairDelim);
            if (r == nullptr) return stop(false);
            if (!converted) {
                result = false;
                p = r + 1;
                continue;
            }
        } else {
            if (!readFramingField(type == ZVFixNonASCIITag::Length, tag, v, end, pairDelim, size, pendingLength,
                                  pendingTag, result, r))
                return stop(false);
            if (room.lazy && lazyDropsFraming(tag, room.numSlots, groups ? metadata : nullptr)) {
                p = r + 1;
                continue;
            }
        }

        // Store step.
        if (r == v || tag == 10) {
            p = r + 1;
            continue;
        }
        if (groups) {
            if (const ZVFixRepeatingGroupMetaData* g = metadata->getRepeatingGroupMetaData(tag)) {
                // Entries first, their count field after them.
                const char* c = fieldStart;
                if (!parseAsciiEntries(c, end, tagDelim, pairDelim, *g, result)) return stop(false);
                p = c;
                int next = 0;
                const NextTag k = peekTag(c, end, tagDelim, pairDelim, next);
                if (k == NextTag::NotConverted) return stop(false);
                if (k == NextTag::Converted && next == g->noTag()) {
                    // The count is not kept or checked.
                    const char* e = findPairDelim(c, end, pairDelim);
                    if (e == nullptr) return stop(false);
                    p = e + 1;
                }
                continue;
            }
            if (const ZVFixRepeatingGroupMetaData* g = metadata->getRepeatingGroupMetaDataByNoTag(tag)) {
                // The count field first; it is not stored.
                const char* c = r + 1;
                int next = 0;
                if (peekTag(c, end, tagDelim, pairDelim, next) != NextTag::Converted || next != g->firstTag())
                    return stop(false);
                if (!parseAsciiEntries(c, end, tagDelim, pairDelim, *g, result)) return stop(false);
                p = c;
                continue;
            }
        }
        if (info != nullptr) {
            // Fields that end this entry: the next one begins at them.
            bool ends = tag == info->_noTag || tag == EntryBreakTag || (onlyAttributes && !metadata->isAttribute(tag));
            if (!ends && tag == info->_tag) {
                const TagValuePair* d = findPairNoParse(tag);
                ends = d != nullptr && d->isLive();
            }
            if (ends) {
                p = fieldStart;
                return stop(true);
            }
        }
        if (!storeAsciiField(tag, v, size_t(r - v), end, firstSlots, room)) result = false;
        p = r + 1;
    }
    // A length field whose data field never came.
    if (pendingLength != 0) result = false;
    // An entry keeps its good fields when it ends with the text; its soft
    // faults reach the parent through _asciiParseClean.
    return stop(info != nullptr || result);
}

}
