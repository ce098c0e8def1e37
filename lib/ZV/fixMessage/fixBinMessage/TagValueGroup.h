#pragma once
// A FIX field list held in binary FIX buffers.
//
// Storage: one allocation holds the common slots (one descriptor per common
// tag, sized from the registry when the group is built) and the main buffer,
// which always starts with the 8-byte prefix. Tags without a slot keep their
// descriptor in a small pair set. A value that fits its old pair is rewritten
// in place; otherwise the old pair is marked erased and a new pair is
// appended, to the main buffer while it has room, then to extra buffers. The
// logical message is the main buffer followed by the extra buffers in
// creation order, and every descriptor records its offset in that message.
//
// Not thread-safe, and even const reads may change the group (text values
// are written back in binary form, a lazily read buffer is parsed on the
// first miss): one thread at a time. Only the reference count is atomic.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <QVBase/QVBodyBase.h>
#include <QVBase/QVHashMap.h>
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVMemoryBuffer.h>
#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>
#include <ZV/fixMessage/fixBinMessage/TagValuePair.h>
#include <ZV/utility/core/StringConverterNumberUtil.h>
#include <fix/TagValuePairSet.h>
#include <fix/ZVFixContentTransfer.h>

class ZVFixGroupMetaDataImpl;
class ZVFixRepeatingGroupMetaData;
struct ZVFixEntryCollectionInfo;

namespace kre::fix::bin {

template <class Group, class OBuffer>
class RepeatingGroupEntryT;
class TagValueGroup;
// One entry of a repeating group; complete in RepeatingGroup.h.
using RepeatingGroupEntry = RepeatingGroupEntryT<TagValueGroup, QVMemoryOBuffer<8192>>;
// The count lives in the entry, so the pointer works while the entry is only declared.
using RepeatingGroupEntryPtr = QVManagedPointer<RepeatingGroupEntry, QVBodyBaseTraits>;

// The reads a group does inline: the own stored type of T and the plain
// texts that the general conversion reads to the same value. Undefined: no
// inline read.
template <class T>
struct InlineRead {
    static constexpr TagValuePair::ValueType own = TagValuePair::Undefined;
};
// A text of one byte is a char as it stands.
template <>
struct InlineRead<char> {
    static constexpr TagValuePair::ValueType own = TagValuePair::Char;
    static bool fromText(const char* s, size_t n, char& v) noexcept
    {
        if (n != 1) return false;
        v = *s;
        return true;
    }
    // The same, where the 8 bytes from s are readable: true only for
    // texts that fromText reads to the same value.
    static bool fromWord(const char* s, size_t n, char& v) noexcept { return fromText(s, n, v); }
    // The texts a read of a parsed text converts inline: some or all of
    // those fromWord reads, with the same bytes readable. The read passes
    // a kept field's length with its kind above (TextField::textWord): an
    // `n` of 2^32 or more is a value that is no text, and reads false here
    // and in fromLonger.
    static bool fromShort(const char* s, size_t n, char& v) noexcept { return fromText(s, n, v); }
    // Those of fromWord that fromShort leaves.
    static bool fromLonger(const char*, size_t, char&) noexcept { return false; }
    // Whether fromLonger reads any text: a read of a type without goes
    // the general way at once, with no word to pass on.
    static constexpr bool longer = false;
    // Whether the read tries fromLonger inline too, rather than in a call.
    static constexpr bool longerInline = false;
};
// Texts that the general conversion reads to the same value.
template <class T, TagValuePair::ValueType Own>
struct PlainIntegerRead {
    static constexpr TagValuePair::ValueType own = Own;
    static bool fromText(const char* s, size_t n, T& v) noexcept
    {
        return kre::utility::StringConverterNumberUtil::plainInteger(s, n, v);
    }
    static bool fromWord(const char* s, size_t n, T& v) noexcept;
    // Quantities, sides and counts nearly always take 4 bytes at most. No
    // caller passes an empty text (a kept field never is one).
    static bool fromShort(const char* s, size_t n, T& v) noexcept;
    // Nor an empty text here.
    static bool fromLonger(const char* s, size_t n, T& v) noexcept;
    static constexpr bool longer = true;
    // Prices and quantities of 5 to 8 digits are common enough to be read
    // without a call.
    static constexpr bool longerInline = true;
};
template <>
struct InlineRead<int> : PlainIntegerRead<int, TagValuePair::Int32> {};
template <>
struct InlineRead<unsigned int> : PlainIntegerRead<unsigned int, TagValuePair::Int32> {};
template <>
struct InlineRead<long> : PlainIntegerRead<long, TagValuePair::Int64> {};
template <>
struct InlineRead<unsigned long> : PlainIntegerRead<unsigned long, TagValuePair::Int64> {};
template <>
struct InlineRead<double> {
    static constexpr TagValuePair::ValueType own = TagValuePair::Double;
    static bool fromText(const char* s, size_t n, double& v) noexcept
    {
        return kre::utility::StringConverterNumberUtil::plainDecimal(s, n, v);
    }
    static bool fromWord(const char* s, size_t n, double& v) noexcept;
    // The texts of fromWord but those with a point last, which fromLonger
    // reads: one test fewer on every price.
    static bool fromShort(const char* s, size_t n, double& v) noexcept;
    static bool fromLonger(const char* s, size_t n, double& v) noexcept;
    static constexpr bool longer = true;
    static constexpr bool longerInline = false;
};

// The stored type, width and bytes of a value of a fixed-size type.
template <class T>
struct FixedWrite;
template <class T, TagValuePair::ValueType Type>
struct PlainFixedWrite {
    static constexpr TagValuePair::ValueType type = Type;
    static constexpr size_t width = sizeof(T);
    static const void* bytes(const T& v) noexcept { return &v; }
};
template <>
struct FixedWrite<char> : PlainFixedWrite<char, TagValuePair::Char> {};
template <>
struct FixedWrite<int> : PlainFixedWrite<int, TagValuePair::Int32> {};
template <>
struct FixedWrite<unsigned int> : PlainFixedWrite<unsigned int, TagValuePair::Int32> {};
template <>
struct FixedWrite<long> : PlainFixedWrite<long, TagValuePair::Int64> {};
template <>
struct FixedWrite<unsigned long> : PlainFixedWrite<unsigned long, TagValuePair::Int64> {};
template <>
struct FixedWrite<float> : PlainFixedWrite<float, TagValuePair::Float> {};
template <>
struct FixedWrite<double> : PlainFixedWrite<double, TagValuePair::Double> {};
template <>
struct FixedWrite<QVUuid> {
    static constexpr TagValuePair::ValueType type = TagValuePair::Uuid;
    static constexpr size_t width = 16;
    static const void* bytes(const QVUuid& v) noexcept { return v.asRawBytes(); }
};

// The number of eight digit values, one a byte, the first in the lowest.
inline uint64_t eightDigits(uint64_t w) noexcept
{
    w = (w * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// A digit is a byte whose xor with '0' is below 10: the high bit of each
// byte of `d` (such xors) that is no digit. A carry out of a byte only
// marks the byte above, never clears a mark.
inline uint32_t nonDigits(uint32_t d) noexcept { return ((d + 0x76767676) | d) & 0x80808080; }

// 1 to 8 decimal digits at p read as one word: false when a byte is not a
// digit. The 8 bytes from p must be readable.
inline bool digitWord(const char* p, size_t length, uint64_t& value) noexcept
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    // The digits to the top, zeros (leading zero digits) below.
    const unsigned shift = unsigned(8 - length) * 8;
    w <<= shift;
    const uint64_t keep = ~uint64_t(0) << shift;
    constexpr uint64_t zeros = 0x3030303030303030, high = 0xF0F0F0F0F0F0F0F0;
    if ((w & high) != (zeros & keep) || ((w + 0x0606060606060606) & high & keep) != (zeros & keep)) return false;
    value = eightDigits(w & 0x0F0F0F0F0F0F0F0F);
    return true;
}

// The masks and multipliers of the word reads (digitOctet, decimalWord).
// Read from memory: as immediates each would take an instruction of its
// own on every read.
struct DecimalWordConstants {
    uint64_t zeros;     // '0' in every byte
    uint64_t tenAndOne; // each byte ten times itself plus the next
    uint64_t aboveNine; // added to a byte below 0x80: its high bit set when above 9
    uint64_t highBits;  // the high bit of every byte
    uint64_t pairs;     // bytes 0, 2, 4 and 6
    uint64_t quads;     // bytes 0-1 and 4-5
    uint64_t halves;    // the high half times 1 and the low half times 10^4, at bit 32
    uint64_t markByte;  // a mark's byte times 8 in the top 6 bits of the product (decimalWord)
    // tenAndOne in 16-bit lanes, for decimalDigitsValue: from memory, or the
    // product is made of shifts and adds.
    alignas(16) uint16_t tenAndOneLanes[8];
};
extern const DecimalWordConstants decimalWordConstants;

// eightDigits with its masks and multipliers read from memory.
inline uint64_t decimalDigits(uint64_t w) noexcept
{
    const DecimalWordConstants& k = decimalWordConstants;
    w = (w * k.tenAndOne) >> 8;
    w = ((w & k.pairs) * 6553601) >> 16;
    return ((w & k.quads) * k.halves) >> 32;
}

// The 1 to 8 bytes at p, each xor'ed with '0', moved to the top of a word
// with zeros (leading zero digits) below. The 8 bytes from p must be
// readable.
inline uint64_t digitValues(const char* p, size_t length) noexcept
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w ^ decimalWordConstants.zeros) << ((0 - 8 * unsigned(length)) & 63);
}

// nonDigits of such a word, 8 bytes, with its constants from memory.
inline uint64_t digitValueMarks(uint64_t d) noexcept
{
    const DecimalWordConstants& k = decimalWordConstants;
    return ((d + k.aboveNine) | d) & k.highBits;
}

// 1 to 8 decimal digits at p read as one word, as a read takes them: false
// when a byte is not a digit. The 8 bytes from p must be readable.
inline bool digitOctet(const char* p, size_t length, uint64_t& value) noexcept
{
    const uint64_t d = digitValues(p, length);
    if (digitValueMarks(d) != 0) return false;
    value = decimalDigits(d);
    return true;
}

// 1 to 4 decimal digits at p read as one 32-bit word: false when a byte is
// not a digit. The 4 bytes from p must be readable.
inline bool digitQuad(const char* p, size_t length, uint32_t& value) noexcept
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    uint32_t d = (w ^ 0x30303030u) << ((0 - 8 * unsigned(length)) & 31);
    if (nonDigits(d) != 0) return false;
    // Bytes 0 and 2: the first and the last two digits, then the number.
    d = (d * 2561) >> 8;
    value = ((d & 0x00FF00FF) * 6553601) >> 16;
    return true;
}

// decimalDigits as a double. With SSE2 the sums of digit pairs, of pairs
// and of halves are taken in vector lanes, off the integer units that the
// rest of a read waits for.
inline double decimalDigitsValue(uint64_t w) noexcept
{
#if defined(__SSE2__) && defined(__x86_64__)
    // A 16-bit lane of bytes a, b is a + 256b; times 10 * 256 + 1 it holds
    // 10a + b in its high byte (the 2^16 * 10b above it drops out): no
    // unpacking to wider lanes.
    const __m128i tenAndOne = _mm_load_si128(reinterpret_cast<const __m128i*>(decimalWordConstants.tenAndOneLanes));
    __m128i x = _mm_mullo_epi16(_mm_cvtsi64_si128(static_cast<long long>(w)), tenAndOne);
    x = _mm_srli_epi16(x, 8);
    x = _mm_madd_epi16(x, _mm_set1_epi32(0x00010064)); // 100a + b
    x = _mm_packs_epi32(x, x);                         // at most 9999
    x = _mm_madd_epi16(x, _mm_set1_epi32(0x00012710)); // 10000a + b
    return _mm_cvtsd_f64(_mm_cvtepi32_pd(x));
#else
    return static_cast<double>(decimalDigits(w));
#endif
}

// A decimal text of 1 to 8 bytes at p, digits with at most one point among
// them and a digit after it, read as one word to the value of plainDecimal:
// the digits as one integer, and its quotient by a power of ten rounded
// once. False for any other text. The 8 bytes from p must be readable.
inline bool decimalWord(const char* p, size_t length, double& value) noexcept
{
    // By the byte of the point, for the k digits after it: 10^-k in two
    // parts, the first of 30 significant bits, so that its product with
    // any 7 digits is exact, the second the rest, rounded; all first parts,
    // then all second ones. The sum of the two products rounds to the
    // quotient by 10^k, bit for bit, for every 7-digit number, and ends
    // sooner than a division.
    static constexpr double Parts[16] = {
        0x1.ad7f29a8p-24,      0x1.0c6f7a08p-20,      0x1.4f8b5888p-17,      0x1.a36e2ebp-14,
        0x1.0624dd28p-10,      0x1.47ae1478p-7,       0x1.99999998p-4,       1,
        0x1.e57a42bc3d329p-55, 0x1.af6c69b5a63fap-51, 0x1.8da3c21187e7cp-47, 0x1.c432ca57a786cp-46,
        0x1.c6a7ef9db22d1p-40, 0x1.70a3d70a3d70ap-38, 0x1.999999999999ap-36, 0,
    };
    uint64_t d = digitValues(p, length);
    const uint64_t bad = digitValueMarks(d);
    if (bad == 0) {
        value = decimalDigitsValue(d);
        return true;
    }
    // One point, and a digit after it. `at`: the first bit of the point's
    // byte, which is also the byte of its first part in Parts, from the
    // highest mark by a product (a mark in byte j puts 8j in its top 6
    // bits; a bit scan is slow here), as it is used only when that is the
    // one mark. A mark in the top byte gives 32, a byte of digits or zeros
    // then: a point last is left to the longer read.
    const unsigned at = unsigned((bad * decimalWordConstants.markByte) >> 58);
    if ((bad & (bad - 1)) != 0 || ((d >> at) & 0xFF) != ('.' ^ '0')) return false;
    // The digits before the point one byte up, over it: the mark less one
    // (as tested above) covers the bytes below the point and all but the
    // high bit of the point's, which is clear in both words.
    const uint64_t below = bad - 1;
    d ^= (d ^ (d << 8)) & below; // fewer steps than two masks and an or
    // 0 stays +0.
    double high, low;
    std::memcpy(&high, reinterpret_cast<const char*>(Parts) + at, sizeof high);
    std::memcpy(&low, reinterpret_cast<const char*>(Parts + 8) + at, sizeof low);
    const double digits = decimalDigitsValue(d);
    double first = digits * high, second = digits * low;
    // Each product rounded on its own, as checked: a fused multiply-add,
    // which a build for a processor that has one may make, rounds otherwise.
#if defined(__x86_64__) || defined(__i386__)
    asm("" : "+x"(first), "+x"(second));
#elif defined(__aarch64__)
    asm("" : "+w"(first), "+w"(second));
#else
    first = *static_cast<volatile double*>(&first);
    second = *static_cast<volatile double*>(&second);
#endif
    value = first + second;
    return true;
}

template <class T, TagValuePair::ValueType Own>
inline bool PlainIntegerRead<T, Own>::fromWord(const char* s, size_t n, T& v) noexcept
{
    return n - 1 < 4 ? fromShort(s, n, v) : n - 1 < 8 && fromLonger(s, n, v);
}

template <class T, TagValuePair::ValueType Own>
inline bool PlainIntegerRead<T, Own>::fromLonger(const char* s, size_t n, T& v) noexcept
{
    uint64_t d;
    // Also reads the short texts fromShort takes.
    if (n > 8 || !digitOctet(s, n, d)) return false;
    v = static_cast<T>(d);
    return true;
}

template <class T, TagValuePair::ValueType Own>
inline bool PlainIntegerRead<T, Own>::fromShort(const char* s, size_t n, T& v) noexcept
{
    uint32_t d;
    if (n > 4 || !digitQuad(s, n, d)) return false;
    v = static_cast<T>(d);
    return true;
}

inline bool InlineRead<double>::fromWord(const char* s, size_t n, double& v) noexcept
{
    return n - 1 < 8 && (decimalWord(s, n, v) || fromLonger(s, n, v));
}

inline bool InlineRead<double>::fromLonger(const char* s, size_t n, double& v) noexcept
{
    // A point last: the digits before it, a whole number.
    uint64_t d;
    if (n - 2 >= 7 || s[n - 1] != '.' || !digitOctet(s, n - 1, d)) return false;
    v = static_cast<double>(d);
    return true;
}

inline bool InlineRead<double>::fromShort(const char* s, size_t n, double& v) noexcept
{
    // Never empty, as for an int: one length test.
    return n <= 8 && decimalWord(s, n, v);
}

class TagValueGroup : public QVBodyBase, public CommonTags {
public:
    static constexpr uint32_t MAGIC_NUM = 0xF1C5B10C;
    static constexpr uint32_t VERSION = 0x00010002;
    static constexpr size_t MAGIC_NUM_AND_VERSION_SIZE = 8;
    static constexpr size_t DEFAULT_RESERVED_BUFF_LEN = 2048;
    static constexpr unsigned short DEFAULT_NON_COMMON_TAGS_NUM = 47;
    static constexpr size_t EXTRA_BUFF_LEN = 512;
    // Every buffer the group allocates has this many bytes behind its room,
    // so a reader may copy a fixed 32-byte block from any value.
    static constexpr size_t SPARE_BYTES = 32;

    // Deepest nesting of repeating groups a received buffer may have; deeper
    // is refused rather than risking the stack.
    static constexpr unsigned MAX_GROUP_DEPTH = 32;

    enum Encoding { ASCII = 0, Binary = 1 };

    using ExtraBuffer = std::pair<char*, size_t>; // buffer, bytes in use
    using OBuffer = QVMemoryOBuffer<8192>;
    using TagSet = ZVFixContentTransfer::TagSet;
    using RepeatingGroupEntries = std::vector<RepeatingGroupEntryPtr>;
    // Count tag -> entries in message order.
    using RepeatingGroupMap = QVHashMap<int, RepeatingGroupEntries>;
    using RepeatingGroupMapPtr = QVManagedPointer<RepeatingGroupMap, QVDefaultRefCountingTraits>;

    TagValueGroup();
    TagValueGroup(bool commonTagsOnly, size_t reserveBufferSize, unsigned short nonCommonTagsNum);
    // One contiguous main buffer holding the source's whole message.
    TagValueGroup(const TagValueGroup& other);
    TagValueGroup& operator=(const TagValueGroup&) = delete;
    ~TagValueGroup() override;

    // A new copy (the copy constructor, entries of repeating groups cloned),
    // reference count 0.
    virtual TagValueGroup* clone() const;
    virtual bool isValid(std::string& reason) const;
    // Bytes write() appends.
    virtual size_t getOutputBuffLen() const;
    // Binds the pairs of [start, start + size) (offsets in the message from
    // `offset`) and reads the repeating-group section behind them into
    // entries; `topLevelSize` gets the length of the flat pairs. False, with
    // one log line, for a pair, group or entry that does not lie within its
    // range, and for groups nested deeper than MAX_GROUP_DEPTH.
    virtual bool parse(char* start, size_t size, size_t offset, bool commonTagsOnly, size_t& topLevelSize);
    // Text FIX input of a group or entry.
    virtual bool parseAsciiWithRepGrp(const char*& cursor, size_t size, char tagDelim, char pairDelim,
                                      const ZVFixGroupMetaDataImpl* metadata, const ZVFixEntryCollectionInfo* info);
    // Appends the message without its prefix: the flat pairs of every buffer,
    // then one group pair per repeating group. A group whose entries take
    // more than a group pair holds (65535 bytes) is left out, with one log line.
    virtual void write(OBuffer& out) const;
    // Text FIX output.
    virtual void writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool stampDefaultTags,
                            const ZVFixGroupMetaDataImpl* metadata) const;

    // Empties the group for reuse; the main buffer stays.
    void reset();

    // ------------------------------------------------------------ text FIX input
    // Both reset the group first and turn every field into a String pair,
    // the value bytes as they stand; empty values and tag 10 are not stored,
    // the last occurrence of a repeated tag wins. In lazy mode fields of tags
    // without a common slot are dropped. False for a malformed text; the
    // fields read before the fault stay in the group.
    //
    // The flat, fast parse: no data fields, no repeating groups.
    bool setAsciiBufferLite(const char* buffer, size_t size, char tagDelim, char pairDelim);
    bool setAsciiBufferLite(const std::string& buffer, char tagDelim, char pairDelim)
    {
        return setAsciiBufferLite(buffer.data(), buffer.size(), tagDelim, pairDelim);
    }
    // Also length-prefixed data fields and, with `parseRepGrp`, the
    // repeating groups that the message type's group metadata describes.
    bool setAsciiBuffer(const char* buffer, size_t size, char tagDelim, char pairDelim, bool parseRepGrp);
    bool setAsciiBuffer(const std::string& buffer, char tagDelim, char pairDelim, bool parseRepGrp)
    {
        return setAsciiBuffer(buffer.data(), buffer.size(), tagDelim, pairDelim, parseRepGrp);
    }

    // ------------------------------------------------------------ text FIX output
    // writeAscii with the library's tag delimiter into a stack buffer.
    std::string asAsciiBuffer(char pairDelim, bool stampDefaultTags) const;
    // The log form: ";" between pairs, nothing stamped.
    std::string asString() const;
    // The raw pairs of every buffer with their types, erased pairs and
    // unused room.
    std::string asDebugBuffer() const;

    // ------------------------------------------------------------ prefix
    static void writeMagicAndVersion(char* buffer) noexcept;
    static bool isCompatible(const char* buffer, size_t length) noexcept;
    static Encoding getEncoding(const char* buffer, size_t length) noexcept;
    static Encoding getEncoding(const std::string& buffer) noexcept
    {
        return getEncoding(buffer.data(), buffer.size());
    }

    // ------------------------------------------------------------ reading a received buffer
    // Replaces the content with a received buffer. With `check`, the buffer
    // starts with the prefix, which must be compatible; the payload follows
    // it. Without `check`, with `copy` the whole buffer is payload, without
    // `copy` an unchecked prefix is followed by `length` payload bytes.
    // Without `copy` the group takes the buffer over (allocated with new[]
    // and SPARE_BYTES behind it) and frees it. Every pair is checked against
    // the payload's end: a malformed buffer is refused (false, one log line)
    // and leaves the group empty; an incompatible one leaves it unchanged.
    bool setBinBuffer(const char* buffer, size_t length, bool copy, bool check);
    bool setBinBuffer(const std::string& buffer, bool copy, bool check)
    {
        return setBinBuffer(buffer.data(), buffer.size(), copy, check);
    }

    // ------------------------------------------------------------ binary output and compaction
    // Re-points every bound descriptor into `newBuffer`, a contiguous copy of
    // the message (prefix, main buffer, extra buffers) followed by SPARE_BYTES
    // of room (short values are copied and scanned in whole blocks); the
    // caller keeps it alive as long as the group is used. Always true.
    bool replaceAllTVPairBuffer(char* newBuffer);
    // Removes erased pairs and unused capacity from every buffer in place;
    // returns the bytes removed. Repeating groups are not compacted.
    size_t compact();
    // Compacts the pairs of one buffer, `totalOffset` being the bytes removed
    // from the buffers before it; returns the bytes removed from this one.
    // Only the pair a descriptor is bound to moves that descriptor.
    size_t compactBuffer(char* start, size_t size, size_t totalOffset);
    // Appends the whole message, prefix included. False, nothing written and
    // one log line, when a repeating group (at any depth) takes more than a
    // group pair holds.
    bool asBinBuffer(OBuffer& out) const;
    // The whole message; empty when it cannot be written (see above).
    std::string asBinBuffer() const;
    // Merges the extra buffers into the main buffer and views it: prefix and
    // flat pairs, repeating groups not included. Returns the length.
    size_t asBinBuffer(TagValueBuffer& view);
    // Whether every repeating group, at any depth, fits its group pair.
    bool fitsBinaryForm() const;

    // ------------------------------------------------------------ repeating groups
    // Files `entry` under `noTag` (after the entries already there).
    void addEntryByNoTag(int noTag, const RepeatingGroupEntryPtr& entry);
    // False, `entries` untouched, when `noTag` has no entries; otherwise
    // `entries` becomes a copy of them.
    bool getEntriesByNoTag(int noTag, RepeatingGroupEntries& entries) const;
    // Drops `noTag` and its entries.
    void clearEntriesByNoTag(int noTag);
    // The store; null until the first entry.
    const RepeatingGroupMapPtr& getRepeatingGroups() const noexcept { return _groupsPtr; }
    bool hasRepeatingGroups() const noexcept { return _groupsPtr && !_groupsPtr->empty(); }

    // ------------------------------------------------------------ tag transfer
    // Copies the value of this group's `srcTag` into `dest` under `destTag`.
    // False for a missing or erased source, or a live destination value
    // without `overwrite`.
    bool transferTag(TagValueGroup& dest, int srcTag, int destTag, bool overwrite) const;
    bool copyTag(TagValueGroup& dest, int tag, bool overwrite) const
    {
        return transferTag(dest, tag, tag, overwrite);
    }
    // Set-wide copies ignore the single results; repeating groups are not copied.
    void copyTagsInSet(TagValueGroup& dest, const TagSet& tags, bool overwrite) const;
    void copyTagsNotInSet(TagValueGroup& dest, const TagSet& tags, bool overwrite) const
    {
        copyTagsHelper(dest, &tags, overwrite);
    }
    void copyTags(TagValueGroup& dest, bool overwrite) const { copyTagsHelper(dest, nullptr, overwrite); }
    // Every tag not in `tags` (null: every tag).
    void copyTagsHelper(TagValueGroup& dest, const TagSet* tags, bool overwrite) const;
    // Erases every live tag of this group that is not in the set.
    void eraseTagsNotInSet(const TagSet& tags);
    // The copy of one value into `destPair` of `dest`.
    static bool transferTagHelper(const TagValuePair* src, TagValuePair& destPair, int destTag, TagValueGroup& dest,
                                  bool overwrite);

    // ------------------------------------------------------------ descriptors
    // For writing: created in the pair set when absent; never null.
    TagValuePair& getTVPairReference(int tag)
    {
        ensureSlots();
        if (TagValuePair* d = commonPair(tag)) return *d;
        return setEntryReference(tag);
    }
    // Null when the tag has no descriptor.
    const TagValuePair* getTVPairPointer(int tag) const
    {
        // The lazy parse binds descriptors; the value content does not change.
        return const_cast<TagValueGroup*>(this)->getTVPairPointer(tag);
    }
    TagValuePair* getTVPairPointer(int tag)
    {
        ensureSlots();
        if (TagValuePair* d = commonPair(tag)) return d;
        if (!needsLazyParse()) return _pairs.find(tag);
        return findSetEntry(tag);
    }
    // Parses, once, the non-common tags of a lazily read buffer.
    void parseNonCommonTags();
    // Inserts the tag of every live value; does not trigger the lazy parse.
    void getTags(std::set<int>& tags) const;

    // ------------------------------------------------------------ room and appends
    // n bytes of room at the end of the message, counted in its length.
    [[gnu::always_inline]] char* getBufferForTVPair(size_t n)
    {
        // Inline for the common case, room left in the main buffer.
        if (_buffSize + n <= _appendLimit) {
            char* room = _buffer + _buffSize;
            _buffSize += n;
            return room;
        }
        return getExtraBufferForTVPair(n);
    }
    // Appends a String pair and binds `pair` to it; false, nothing written,
    // for a text longer than TagValuePair::MAX_STRING_LENGTH.
    bool appendToBuffer(int tag, const char* text, size_t length, TagValuePair& pair);
    // Appends an Int64 pair.
    void appendToBuffer(int tag, const unsigned long& value, TagValuePair& pair);
    // Appends a String pair of two characters, or three when the third is not NUL.
    void appendToBuffer(int tag, const char (&text)[3], TagValuePair& pair);
    // Appends a pair of a fixed-size type holding `width` bytes of `value`
    // (16 at most: a 1-byte capacity).
    [[gnu::always_inline]] void appendFixed(int tag, TagValuePair::ValueType type, const void* value, size_t width, TagValuePair& pair)
    {
        appendFixedTo(slotOfPair(pair), tag, type, value, width, pair);
    }
    // Appends a String pair of a text of at most
    // TagValuePair::MAX_SHORT_STRING_LENGTH bytes (1-byte prefix and capacity).
    [[gnu::always_inline]] void appendShortText(int tag, const char* text, size_t length, TagValuePair& pair)
    {
        appendShortTextTo(slotOfPair(pair), tag, text, length, pair);
    }

    // ------------------------------------------------------------ writes
    // Store the value, replacing any old one: in place when it fits, else the
    // old pair is erased and a new one appended. True, except: an empty text
    // erases the tag (false when it held no live value), and a text longer
    // than TagValuePair::MAX_STRING_LENGTH is refused (false, the old value
    // stays, one log line).
    [[gnu::always_inline]] bool setPair(int tag, const char& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const int& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const unsigned int& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const long& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const unsigned long& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const float& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const double& v) { return setFixedPair(tag, v); }
    [[gnu::always_inline]] bool setPair(int tag, const QVUuid& v) { return setFixedPair(tag, v); }
    bool setPair(int tag, const std::string& v) { return setPair(tag, v.data(), v.size()); }
    // Inline, so that the length of a literal is known where it is written.
    [[gnu::always_inline]] bool setPair(int tag, const char* text) { return setPair(tag, text, text != nullptr ? std::strlen(text) : 0); }
    [[gnu::always_inline]] bool setPair(int tag, const char* text, size_t length)
    {
        // First, before any test: see AppendState.
        const AppendState state = appendState();
        if (text == nullptr || length == 0 || text[0] == '\0') return eraseTag(tag);
        // No ensurePairs here: see writeTextTo.
        return bySlot(
            state, tag,
            [&](unsigned k) __attribute__((always_inline)) {
                return writeTextTo(state, k, state.slots[k], tag, text, length);
            },
            [&]() __attribute__((always_inline)) {
                bool made;
                TagValuePair& pair = unslottedEntry(tag, made);
                return writeTextTo(appendState(), 0, pair, tag, text, length, made);
            });
    }

    // As setPair, only when the tag holds no live value (false otherwise);
    // the text forms refuse an empty text.
    template <class T>
    bool addPair(int tag, const T& v)
    {
        TagValuePair& pair = getTVPairReference(tag);
        if (pair.isLive()) return false;
        return setPairHelper(pair, tag, v);
    }
    bool addPair(int tag, const std::string& v);
    bool addPair(int tag, const char* text);
    bool addPair(int tag, const char* text, size_t length);

    // The write of one descriptor. Out of line: the inline paths (setPair,
    // the proxy) take the common cases themselves and call these for the
    // rest, which keeps them small enough to be inlined where they are used.
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const char& v) { return writeFixed(pair, tag, &v, 1, TagValuePair::Char); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const int& v) { return writeFixed(pair, tag, &v, 4, TagValuePair::Int32); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const unsigned int& v) { return writeFixed(pair, tag, &v, 4, TagValuePair::Int32); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const long& v) { return writeFixed(pair, tag, &v, 8, TagValuePair::Int64); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const unsigned long& v) { return writeFixed(pair, tag, &v, 8, TagValuePair::Int64); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const float& v) { return writeFixed(pair, tag, &v, 4, TagValuePair::Float); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const double& v) { return writeFixed(pair, tag, &v, 8, TagValuePair::Double); }
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const QVUuid& v) { return writeFixed(pair, tag, v.asRawBytes(), 16, TagValuePair::Uuid); }
    // A text view, without the empty-text rule: a null start appends, an
    // empty view gives an empty String pair. False only for a text that is
    // too long.
    [[gnu::noinline]] bool setPairHelper(TagValuePair& pair, int tag, const TagValueBuffer& v)
    {
        // A short text inline: appended to a descriptor without a value (it
        // has nothing to erase; the append sets its tag), or in place when
        // the pair has a 1-byte capacity field and the room; the rest out of
        // line.
        if (v._start != nullptr && v._size <= TagValuePair::MAX_SHORT_STRING_LENGTH) {
            if (pair._header._valuep == nullptr) {
                appendShortText(tag, v._start, v._size, pair);
                return true;
            }
            pair._header._tag = tag;
            if (pair.storeShortText(v._start, v._size)) return true;
        }
        return rewriteText(pair, tag, v);
    }
    bool setPairHelper(TagValuePair& pair, int tag, const std::string& v)
    {
        return setPairHelper(pair, tag, TagValueBuffer{v.data(), v.size()});
    }

    // setPair of a tag whose slot K is known where it is written, one of
    // this group's own (the typed proxy's): the same writes, without the
    // slot lookup, the first write of the slot since the last clear an
    // append inline. A text must not be empty (the caller erases instead).
    template <unsigned K>
    [[gnu::always_inline]] bool setSlotText(int tag, const char* text, size_t length)
    {
        static_assert(K != 0, "slot 0 is never a tag's");
        // First, before any test: see AppendState.
        const AppendState state = appendState();
        return writeTextTo(state, K, state.slots[K], tag, text, length);
    }
    // setSlotText of a text of 1 to 4 bytes whose pair's first word is
    // `first` (its length, then smallTextWord).
    template <unsigned K>
    [[gnu::always_inline]] bool setSlotSmallText(int tag, const char* text, size_t length, uint64_t first)
    {
        static_assert(K != 0, "slot 0 is never a tag's");
        // First, before any test: see AppendState.
        const AppendState state = appendState();
        return writeSmallTextTo(state, K, tag, text, length, first);
    }
    // setSlotText of a text of 1 to BLOCK_TEXT_LENGTH bytes, the first not
    // NUL, given as its pair value (the length byte, then the text) at the
    // start of a 32-byte `block`. A first write copies the block whole: what
    // lies past the value lands in free room (see SPARE_BYTES).
    static constexpr size_t BLOCK_TEXT_LENGTH = 31;
    template <unsigned K>
    [[gnu::always_inline]] bool setSlotBlockText(int tag, const char* block, size_t length)
    {
        static_assert(K != 0, "slot 0 is never a tag's");
        if (length - 1 >= BLOCK_TEXT_LENGTH) __builtin_unreachable();
        // First, before any test: see AppendState.
        const AppendState state = appendState();
        TagValuePair& pair = state.slots[K];
        if (!slotBound(state, K)) [[likely]] {
            if (__builtin_expect(
                    appendShortPairHere<true>(state, K, tag, TagValuePair::String, length + 1, pair, 0), 1)) {
                char* const value = state.buffer + state.size + 2 + TagValuePair::Header::getTagSize(tag);
                TagValuePair::Block16 low, high;
                std::memcpy(&low, block, 16);
                std::memcpy(&high, block + 16, 16);
                TagValuePair::storeBytes(value, low);
                TagValuePair::storeBytes(value + 16, high);
                return true;
            }
            return setTextApart(tag, block + 1, length);
        }
        return rewriteTextTo(pair, tag, block + 1, length);
    }
    template <unsigned K, class T>
    [[gnu::always_inline]] bool setSlotFixed(int tag, const T& v)
    {
        static_assert(K != 0, "slot 0 is never a tag's");
        const AppendState state = appendState();
        TagValuePair& pair = state.slots[K];
        using F = FixedWrite<T>;
        if constexpr (F::width <= 8) {
            return writeFixedTo(state, K, pair, tag, v);
        } else {
            if (!slotBound(state, K)) [[likely]] {
                if (__builtin_expect(appendFixedHere<true>(state, K, tag, F::type, F::bytes(v), F::width, pair), 1))
                    return true;
                return setFixedApart(tag, v);
            }
            return writeHeldFixed(pair, tag, F::bytes(v), F::width, F::type);
        }
    }

    // Marks the tag's value erased; false when it held no live value.
    bool eraseTag(int tag);

    // ------------------------------------------------------------ reads
    // False for an absent or erased tag, a mistyped value that cannot be
    // converted, or a text that does not convert. A value read from text is
    // written back in binary form.
    bool getPair(int tag, char& v) const { return readBack(tag, v); }
    bool getPair(int tag, int& v) const { return readBack(tag, v); }
    bool getPair(int tag, unsigned int& v) const { return readBack(tag, v); }
    bool getPair(int tag, long& v) const { return readBack(tag, v); }
    bool getPair(int tag, unsigned long& v) const { return readBack(tag, v); }
    bool getPair(int tag, float& v) const { return readBack(tag, v); }
    bool getPair(int tag, double& v) const { return readBack(tag, v); }
    bool getPair(int tag, QVUuid& v) const { return readBack(tag, v); }
    bool getPair(int tag, std::string& v) const;
    // A raw view of the value bytes. A short text, the view nearly every
    // read takes, is read here.
    bool getPair(int tag, const char*& start, size_t& length) const
    {
        const unsigned k = slotOf(tag);
        if (k != 0) {
            const uint64_t at = pendingSlotField(k);
            if (at >> 32 == 0) [[likely]] {
                const TextField& f = textFieldAt(uint32_t(at));
                // A converted value is viewed in its binary form.
                if (f.isText()) [[likely]] {
                    viewText(f, start, length);
                    return true;
                }
            } else if (_textPending && k <= _numCommonPairs) {
                // A slot of the group's own where the text stored no value.
                return false;
            }
        }
        if (_textPending && (k == 0 || k > _numCommonPairs)) {
            // Found by its tag number.
            uint32_t u = 0;
            const int found = findUnslottedField(tag, u);
            const int r = viewFound(found, u, start, length);
            if (r >= 0) return r != 0;
        }
        const TagValuePair* d = getTVPairPointer(tag);
        if (d == nullptr) return false;
        return d->shortTextView(start, length) || d->value(start, length);
    }
    bool getPair(int tag, TagValueBuffer& v) const
    {
        const char* start = nullptr;
        size_t length = 0;
        if (!getPair(tag, start, length)) return false;
        v._start = start;
        v._size = length;
        return true;
    }

    // ------------------------------------------------------------ state
    // The pairs of a parsed text are built before any of these answers.
    const char* getBuffer() const { return ensurePairs(), _buffer; }
    size_t getBuffSize() const { return ensurePairs(), _buffSize; }
    size_t getBuffCapacity() const noexcept { return _buffCapacity; }
    size_t getTagsBuffLen() const { return ensurePairs(), tagsBuffLen(); }
    const std::vector<ExtraBuffer>& getExtraBuffers() const { return ensurePairs(), _extraBuffers; }
    size_t getFreeSpaceLen() const { return ensurePairs(), _freeSpaceLen; }
    // Slots 0..getNumCommonPairs(); slot 0 is never a tag's.
    const TagValuePair* getCommonPairs() const { return ensureSlots(), _commonPairs; }
    unsigned getNumCommonPairs() const noexcept { return _numCommonPairs; }
    bool isCommonTagsOnly() const noexcept { return _commonTagsOnly; }
    bool isParsedNonCommonTags() const noexcept { return _parsedNonCommonTags; }
    const TagValuePairSet& getPairSet() const { return ensurePairs(), _pairs; }

    // The tag set of the filtered text output (not owned; null by default).
    void setSerializableTags(const ZVFixContentTransfer::TagSet* tags, bool allowAllStdTags)
    {
        _serializableTags = tags;
        _allowAllStdTags = allowAllStdTags;
    }

protected:
    // The descriptor of a tag that has a slot in this group, else null.
    TagValuePair* commonPair(int tag) const noexcept
    {
        const unsigned k = slotOf(tag);
        // A slot registered after this group was sized falls back to the pair set.
        return k != 0 && k <= _numCommonPairs ? &_commonPairs[k] : nullptr;
    }
    bool needsLazyParse() const noexcept { return _commonTagsOnly && !_parsedNonCommonTags; }

    // Slots written since the last clear, so that a clear touches only those.
    // Every path that gives a slot a value goes through the parse, the text
    // store or an append, which mark it; in-place writes need a bound slot.
    // A slot without its mark holds no value, whatever its descriptor says:
    // the reset of a built group leaves the descriptors as they are (see
    // _staleSlots), and a bind of an unmarked slot writes all of it.
    static constexpr unsigned BOUND_SLOT_WORDS = (unsigned(MAX_COMMON_TAGS) + 64) / 64;
    void markSlotBound(unsigned k) noexcept { _boundSlots[k >> 6] |= uint64_t(1) << (k & 63); }
    // A word of marks in a register of its own: the marks are stored a word
    // at a time, and a wider load of several would wait for those stores to
    // be done.
    [[gnu::always_inline]] static uint64_t markWord(const uint64_t& word) noexcept
    {
        uint64_t w = word;
        asm("" : "+r"(w));
        return w;
    }
    // `pair` may be a pair-set entry; only a slot is marked.
    void markIfSlot(const TagValuePair& pair) noexcept
    {
        const uintptr_t d = reinterpret_cast<uintptr_t>(&pair) - reinterpret_cast<uintptr_t>(_commonPairs);
        if (d <= uintptr_t(_numCommonPairs) * sizeof(TagValuePair))
            markSlotBound(static_cast<unsigned>(d / sizeof(TagValuePair)));
    }
    // The end of every clear: the counters, the pair set and the bound
    // slots, by the code chosen for the processor (see TextWriteCode.h).
    void clearPairsAndSlots() noexcept;
    void clearPairsAndSlotsBody() noexcept;
    void clearCountersAndSet() noexcept;
    void clearSlots(const uint64_t* bits) noexcept;
    // The end of the reset of a built group: the slots become stale.
    void unbindPairsAndSlots() noexcept;
    void clearPairsAndSlotsWide() noexcept;
    void clearPairsAndSlotsBaseline() noexcept;
    void clearPairsAndSlotsChoosing() noexcept;
    // writeAscii without metadata after `leading` pairs of the group's own
    // (a message's header), which the rest then leaves out, and then a
    // message's trailer, 10=000 (the CheckSum is not computed).
    void writeAsciiAfter(OBuffer& out, TagValuePair* const* leading, size_t count, char tagDelim,
                         char pairDelim) const;
    // writeAsciiAfter of leading pairs in the group's own slots, given by
    // their slot numbers a byte each, the first in the lowest byte (at most
    // four): a message's header without a list of pointers in memory.
    void writeAsciiAfterSlots(OBuffer& out, uint32_t leadingSlots, char tagDelim, char pairDelim) const;
    // The same by the pairs' list, out of line: the common case keeps no frame.
    [[gnu::noinline]] void writeAsciiAfterSlotsApart(OBuffer& out, uint32_t leadingSlots, char tagDelim,
                                                     char pairDelim) const;
    // The same with a filter or repeating groups.
    void writeAsciiAfterApart(OBuffer& out, TagValuePair* const* leading, size_t count, char tagDelim,
                              char pairDelim) const;
    // getBufferForTVPair once _appendLimit says that the main buffer is
    // full: the room there when it is not.
    char* getExtraBufferForTVPair(size_t n);

    // What an append to the main buffer reads of the group, and the slots.
    // The setPair forms read it before any test, so that the compiler,
    // which finds it read at the start of every setPair, keeps it in
    // registers from one to the next of a run of them and reads it again
    // only after the calls of their rare paths. (No store of an append
    // aliases it: see TagValuePair::storeBytes.)
    struct AppendState {
        TagValuePair* slots;
        char* buffer;
        size_t size;
        size_t limit;
        uint64_t bound[2]; // the first words of _boundSlots (see markBound)
        unsigned firstWordSlots;
    };
    [[gnu::always_inline]] AppendState appendState() const noexcept
    {
        return {_commonPairs, _buffer, _buffSize, _appendLimit, {_boundSlots[0], _boundSlots[1]},
                _firstWordSlots};
    }
    // `toSlot(k)` for a tag with a slot of the group's own, else
    // `unslotted()`. A slot below 64, nearly every setPair's, in one test:
    // its mark is then tested and made in bound[0] with no choice of word.
    template <class ToSlot, class Unslotted>
    [[gnu::always_inline]] bool bySlot(const AppendState& state, int tag, ToSlot&& toSlot,
                                       Unslotted&& unslotted)
    {
        const unsigned k = slotOf(tag);
        if (__builtin_expect(k - 1 < state.firstWordSlots, 1)) {
            if (k == 0 || k >= 64) __builtin_unreachable();
            return toSlot(k);
        }
        if (__builtin_expect(k - 1 < _numCommonPairs, 1)) {
            if (k < 64) __builtin_unreachable();
            return toSlot(k);
        }
        return unslotted();
    }

    // Whether `slot`, one of the group's own, is bound: for the first 128
    // from the words `state` holds, as markBound makes the mark.
    [[gnu::always_inline]] bool slotBound(const AppendState& state, unsigned slot) const noexcept
    {
        // The word chosen first: one bit test then decides.
        const uint64_t word = slot < 64 ? state.bound[0] : slot < 128 ? state.bound[1] : _boundSlots[slot >> 6];
        return (word & uint64_t(1) << (slot & 63)) != 0;
    }
    // Whether a setPair's `pair` holds no value: a slot by its mark (its
    // descriptor may be one from before the last reset), a pair-set entry
    // (`slot` 0) by its descriptor, or `made` by the set.
    [[gnu::always_inline]] bool holdsNoValue(const AppendState& state, unsigned slot, const TagValuePair& pair,
                                             bool made) const noexcept
    {
        if (slot != 0) return !slotBound(state, slot);
        return made || pair._header._valuep == nullptr;
    }

    // The slot of `pair` when it is one of this group's slots, else 0.
    unsigned slotOfPair(const TagValuePair& pair) const noexcept
    {
        const uintptr_t d = reinterpret_cast<uintptr_t>(&pair) - reinterpret_cast<uintptr_t>(_commonPairs);
        return d <= uintptr_t(_numCommonPairs) * sizeof(TagValuePair) ? static_cast<unsigned>(d / sizeof(TagValuePair))
                                                                       : 0u;
    }

    // Takes room for a pair with a 1-byte capacity field, writes it and
    // binds `pair` (`slot`: its slot, marked bound; 0 for a pair-set entry);
    // returns the start of its value area. The header and `first`, the bytes
    // behind it, go out in one store: `first` is the start of the value, or
    // bytes of free room that nothing reads (every buffer has SPARE_BYTES
    // behind its room). The `restLength` bytes of `rest` follow at `restAt`
    // in the value area. Inline for room in the main buffer.
    [[gnu::always_inline]] char* appendShortPairTo(unsigned slot, int tag, TagValuePair::ValueType type,
                                                   size_t capacity, TagValuePair& pair, uint64_t first,
                                                   const char* rest = nullptr, size_t restAt = 0, size_t restLength = 0)
    {
        if (__builtin_expect(appendShortPairHere(appendState(), slot, tag, type, capacity, pair, first, rest, restAt,
                                                 restLength),
                             1))
            return pair._header._valuep;
        return appendShortPairOutside(slot, tag, type, capacity, pair, first, rest, restAt, restLength);
    }
    // The same where the main buffer has the room; false, nothing written,
    // where it has not: pairs go to extra buffers, or the fields of a parsed
    // text wait to become pairs (_appendLimit is 0 then). KnownSlot: see
    // writeShortPair.
    // `state`: appendState(), read at the latest before the caller's last
    // change of the group.
    template <bool KnownSlot = false>
    [[gnu::always_inline]] bool appendShortPairHere(const AppendState& state, unsigned slot, int tag,
                                                    TagValuePair::ValueType type, size_t capacity, TagValuePair& pair,
                                                    uint64_t first, const char* rest = nullptr, size_t restAt = 0,
                                                    size_t restLength = 0)
    {
        const size_t total = 2 + size_t(TagValuePair::Header::getTagSize(tag)) + capacity;
        const size_t size = state.size;
        if (__builtin_expect(size + total > state.limit, 0)) return false;
        // Without extra buffers the message ends where the main buffer does:
        // the pair's offset is the main buffer's size.
        _buffSize = size + total;
        writeShortPair<KnownSlot>(state.buffer + size, size, slot, tag, type, capacity, pair, first, rest, restAt,
                                  restLength);
        if constexpr (KnownSlot) markBound(state, slot);
        return true;
    }
    // The mark of a setPair's slot (0: none). One of the first two words is
    // stored whole, made from the word that `state` holds, which the
    // compiler then keeps in a register across a run of setPairs: an or in
    // memory would make each mark wait for the one before.
    [[gnu::always_inline]] void markBound(const AppendState& state, unsigned slot) noexcept
    {
        if (slot == 0) return;
        if (slot < 64) [[likely]]
            _boundSlots[0] = state.bound[0] | uint64_t(1) << slot;
        else if (slot < 128)
            _boundSlots[1] = state.bound[1] | uint64_t(1) << (slot - 64);
        else
            markSlotBound(slot);
    }
    // appendShortPairTo once the main buffer is full.
    char* appendShortPairOutside(unsigned slot, int tag, TagValuePair::ValueType type, size_t capacity,
                                 TagValuePair& pair, uint64_t first, const char* rest, size_t restAt,
                                 size_t restLength);
    // The pair of appendShortPairTo written at `room`, taken already, at
    // `offset` in the message (the tags length before the room was taken).
    // KnownSlot: the caller's slot is a constant 0 or known not to be 0 (a
    // setPair's), and the caller marks it (markBound); otherwise the mark is
    // made beside the pair's words, with no branch.
    template <bool KnownSlot = false>
    [[gnu::always_inline]] char* writeShortPair(char* room, size_t offset, unsigned slot, int tag,
                                                TagValuePair::ValueType type, size_t capacity, TagValuePair& pair,
                                                uint64_t first, const char* rest, size_t restAt, size_t restLength)
    {
        const uint8_t tagSize = TagValuePair::Header::getTagSize(tag);
        const size_t header = 2 + size_t(tagSize);
        uint64_t& boundWord = _boundSlots[slot >> 6];
        const uint64_t bound = boundWord | uint64_t(slot != 0) << (slot & 63);
        const uint64_t head = uint64_t((tagSize << 5) | type) | uint64_t(capacity & 0xFF) << 8 |
                              uint64_t(static_cast<uint32_t>(tag) & 0xFFFFFF) << 16 | first << (8 * header);
        TagValuePair::storeBytes(room, head);
        char* const value = room + header;
        TagValuePair::copyShort(value + restAt, rest, restLength);
        // The descriptor whole: a slot that is not bound may hold an old one.
        pair.bindShort(tag, tagSize, type, capacity, value, static_cast<uint32_t>(offset));
        if constexpr (!KnownSlot) boundWord = bound;
        return value;
    }
    char* appendShortPair(int tag, TagValuePair::ValueType type, size_t capacity, TagValuePair& pair)
    {
        return appendShortPairTo(slotOfPair(pair), tag, type, capacity, pair, 0);
    }
    [[gnu::always_inline]] void appendFixedTo(unsigned slot, int tag, TagValuePair::ValueType type, const void* value,
                                              size_t width, TagValuePair& pair)
    {
        if (!appendFixedHere(appendState(), slot, tag, type, value, width, pair)) [[unlikely]]
            appendShortPairOutside(slot, tag, type, width, pair, 0, static_cast<const char*>(value), 0, width);
    }
    // appendFixedTo where the main buffer has the room (see appendShortPairHere).
    template <bool KnownSlot = false>
    [[gnu::always_inline]] bool appendFixedHere(const AppendState& state, unsigned slot, int tag,
                                                TagValuePair::ValueType type, const void* value, size_t width,
                                                TagValuePair& pair)
    {
        // A value that fits the header's word goes out in its store.
        if (2 + size_t(TagValuePair::Header::getTagSize(tag)) + width <= 8) {
            uint64_t first = 0;
            std::memcpy(&first, value, width);
            return appendShortPairHere<KnownSlot>(state, slot, tag, type, width, pair, first);
        }
        return appendShortPairHere<KnownSlot>(state, slot, tag, type, width, pair, 0, static_cast<const char*>(value),
                                              0, width);
    }
    [[gnu::always_inline]] void appendShortTextTo(unsigned slot, int tag, const char* text, size_t length,
                                                  TagValuePair& pair)
    {
        if (!appendShortTextHere(appendState(), slot, tag, text, length, pair)) [[unlikely]]
            appendShortPairOutside(slot, tag, TagValuePair::String, length + 1, pair, length, text, 1, length);
    }
    // appendShortTextTo where the main buffer has the room (see appendShortPairHere).
    template <bool KnownSlot = false>
    [[gnu::always_inline]] bool appendShortTextHere(const AppendState& state, unsigned slot, int tag,
                                                    const char* text, size_t length, TagValuePair& pair)
    {
        // A text that fits the header's word with its prefix (sides,
        // statuses, symbols) goes out in its store, copied by none.
        if (3 + size_t(TagValuePair::Header::getTagSize(tag)) + length <= 8)
            return appendShortPairHere<KnownSlot>(state, slot, tag, TagValuePair::String, length + 1, pair,
                                                  length | smallTextWord(text, length) << 8);
        return appendShortPairHere<KnownSlot>(state, slot, tag, TagValuePair::String, length + 1, pair, length, text,
                                              1, length);
    }
    // The bytes of a text of at most 4 bytes as a number, the first in the
    // lowest byte; no byte past the text is read.
    [[gnu::always_inline]] static uint64_t smallTextWord(const char* text, size_t length) noexcept
    {
        if (length == 4) {
            uint32_t w;
            std::memcpy(&w, text, 4);
            return w;
        }
        if (length == 0) return 0;
        const auto* u = reinterpret_cast<const unsigned char*>(text);
        return uint64_t(u[0]) | uint64_t(u[length / 2]) << (8 * (length / 2)) | uint64_t(u[length - 1]) << (8 * (length - 1));
    }

    [[gnu::always_inline]] bool writeFixed(TagValuePair& pair, int tag, const void* value, size_t width, TagValuePair::ValueType type)
    {
        // A descriptor without a value has nothing to erase; the append sets its tag.
        if (pair._header._valuep == nullptr) {
            appendFixed(tag, type, value, width, pair);
            return true;
        }
        return writeHeldFixed(pair, tag, value, width, type);
    }
    // writeFixed of a descriptor that holds a value, or none with capacity 0
    // (see TagValuePair::storeHeldShortText), as a bound slot does: the
    // capacity test sends one without a value to the append.
    [[gnu::always_inline]] bool writeHeldFixed(TagValuePair& pair, int tag, const void* value, size_t width,
                                               TagValuePair::ValueType type)
    {
        pair._header._tag = tag;
        if (pair._header._capacity < width) return reappendFixed(pair, tag, value, width, type);
        TagValuePair::copyShort(pair._header._valuep, static_cast<const char*>(value), width);
        if (pair._header._type != type) pair.setType(type);
        return true;
    }
    // setPair of a value of a fixed-size type; the slot and the pair-set
    // cases apart, so that each knows whether there is a slot to mark.
    template <class T>
    [[gnu::always_inline]] bool setFixedPair(int tag, const T& v)
    {
        // First, before any test: see AppendState.
        const AppendState state = appendState();
        // No ensurePairs here: see writeFixedTo.
        return bySlot(
            state, tag,
            [&](unsigned k) __attribute__((always_inline)) { return writeFixedTo(state, k, state.slots[k], tag, v); },
            [&]() __attribute__((always_inline)) {
                bool made;
                TagValuePair& pair = unslottedEntry(tag, made);
                return writeFixedTo(appendState(), 0, pair, tag, v, made);
            });
    }
    // The write of setFixedPair to `pair` (`slot`: its slot, 0 for a
    // pair-set entry).
    //
    // The pairs of a parsed text are not built first: until they are, no
    // slot holds a value and _appendLimit is 0, so that a write to a slot
    // finds no room and takes setFixedApart, which builds them. A slot that
    // holds a value says that they are built.
    //
    // `made`: the pair was just made, and holds no value.
    template <class T>
    [[gnu::always_inline]] bool writeFixedTo(const AppendState& state, unsigned slot, TagValuePair& pair, int tag,
                                             const T& v, bool made = false)
    {
        using F = FixedWrite<T>;
        if constexpr (F::width <= 8) {
            // The bytes as a number, so that a constant value stays one.
            uint64_t bits = 0;
            std::memcpy(&bits, F::bytes(v), F::width);
            // A pair written for the first time since the last clear, the
            // way nearly every reply is built: the append alone.
            if (holdsNoValue(state, slot, pair, made)) [[likely]] {
                if (__builtin_expect(appendFixedHere<true>(state, slot, tag, F::type, &bits, F::width, pair), 1)) return true;
                return setFixedApart(tag, v);
            }
            // A copy of its own, so that only this path keeps the value in memory.
            const uint64_t again = bits;
            return writeHeldFixed(pair, tag, &again, F::width, F::type);
        } else {
            return setFixedApart(tag, v);
        }
    }
    // setPair of a value of a fixed-size type after the pairs are built, by
    // the general write.
    template <class T>
    [[gnu::noinline]] bool setFixedApart(int tag, T v)
    {
        return setPairHelper(getTVPairReference(tag), tag, v);
    }
    // The write of setPair of a text, not empty, to `pair` (`slot` as
    // above; what writeFixedTo says of parsed texts holds here too).
    [[gnu::always_inline]] bool writeTextTo(const AppendState& state, unsigned slot, TagValuePair& pair, int tag,
                                            const char* text, size_t length, bool made = false)
    {
        if (length <= TagValuePair::MAX_SHORT_STRING_LENGTH) [[likely]] {
            // A pair written for the first time since the last clear, the
            // way nearly every reply is built: the append alone.
            if (holdsNoValue(state, slot, pair, made)) [[likely]] {
                if (__builtin_expect(appendShortTextHere<true>(state, slot, tag, text, length, pair), 1)) return true;
                return setTextApart(tag, text, length);
            }
            return rewriteTextTo(pair, tag, text, length);
        }
        return setTextApart(tag, text, length);
    }
    // setPair of a text after the pairs are built, by the general write.
    bool setTextApart(int tag, const char* text, size_t length);
    // writeTextTo of a pair that holds a value, or a bound slot (see
    // writeHeldFixed): in place when it fits.
    [[gnu::always_inline]] bool rewriteTextTo(TagValuePair& pair, int tag, const char* text, size_t length)
    {
        pair._header._tag = tag;
        if (pair.storeHeldShortText(text, length)) return true;
        return setPairHelper(pair, tag, TagValueBuffer{text, length});
    }
    // setPair of a text of 1 to 4 bytes, the first not NUL, for a tag
    // below 256, `first` being the start of its pair value made already
    // (its length, then smallTextWord of it one byte up). `text` is read
    // only by the writes other than the append.
    // `state` as appendShortPairHere takes it.
    [[gnu::always_inline]] bool setSmallText(const AppendState& state, int tag, const char* const& text, size_t length,
                                             uint64_t first)
    {
        // So that the pair's capacity needs no mask.
        if (length - 1 >= 4) __builtin_unreachable();
        return bySlot(
            state, tag,
            [&](unsigned k) __attribute__((always_inline)) {
                return writeSmallTextTo(state, k, tag, text, length, first);
            },
            [&]() __attribute__((always_inline)) { return setPair(tag, text, length); });
    }
    // The write of such a text to slot k of the group's own.
    [[gnu::always_inline]] bool writeSmallTextTo(const AppendState& state, unsigned k, int tag, const char* text,
                                                 size_t length, uint64_t first)
    {
        // So that the pair's capacity needs no mask.
        if (length - 1 >= 4) __builtin_unreachable();
        TagValuePair& pair = state.slots[k];
        if (!slotBound(state, k)) [[likely]] {
            if (__builtin_expect(
                    appendShortPairHere<true>(state, k, tag, TagValuePair::String, length + 1, pair, first), 1))
                return true;
            return setTextApart(tag, text, length);
        }
        return rewriteTextTo(pair, tag, text, length);
    }
    // A value that no longer fits its pair: erased and appended.
    bool reappendFixed(TagValuePair& pair, int tag, const void* value, size_t width, TagValuePair::ValueType type);
    // setPairHelper of a text beyond its inline cases.
    bool rewriteText(TagValuePair& pair, int tag, const TagValueBuffer& v);
    // The pair-set entry of a tag without a slot, after the lazy parse.
    TagValuePair& setEntryReference(int tag);
    // The same for a setPair: the pair set's inline insert where the pairs
    // are built and no lazy parse waits, as for nearly every write; `made`
    // as the set tells it.
    [[gnu::always_inline]] TagValuePair& unslottedEntry(int tag, bool& made)
    {
        if (_textPending || needsLazyParse()) [[unlikely]] {
            made = false;
            return setEntryReference(tag);
        }
        return _pairs.entry(tag, made);
    }
    TagValuePair* findSetEntry(int tag);
    // The text write after the empty-text rule.
    bool writeText(TagValuePair& pair, int tag, const char* text, size_t length);
    // A read through the group. The read nearly every field of a parsed
    // text takes, a slot's short plain text or its value converted before,
    // here in a few instructions; every other case through readRest.
    template <class T>
    bool readBack(int tag, T& v) const
    {
        if constexpr (InlineRead<T>::own != TagValuePair::Undefined) {
            uint32_t at;
            if (pendingTagField(tag, at)) [[likely]] {
                TextField& f = textFieldAt(at);
                // Length and kind in one: the short read takes texts alone.
                const uint64_t w = f.textWord();
                T x;
                if (InlineRead<T>::fromShort(f.textWordBytes(), w, x) ||
                    (InlineRead<T>::longerInline && InlineRead<T>::fromLonger(f.textWordBytes(), w, x))) {
                    keepTextRead(f, at, x);
                    v = x;
                    return true;
                }
                // The kind compared in memory: `w` stays whole for the longer read.
                if (f.kind == TextField::kindOf(InlineRead<T>::own)) {
                    std::memcpy(&v, &f.value, sizeof v);
                    return true;
                }
                if constexpr (InlineRead<T>::longer && !InlineRead<T>::longerInline)
                    return readLongText(tag, f, w, at, v);
                return readOtherText(tag, v, f, at);
            }
        }
        return readRest(tag, v);
    }
    // A value in its own binary form, or a plain text (written back) of
    // char, int, long or double, here; every other case through readStored.
    template <class T>
    [[gnu::noinline]] bool readRest(int tag, T& v) const
    {
        if constexpr (InlineRead<T>::own != TagValuePair::Undefined) {
            if (_textPending) {
                const int r = textRead(tag, v);
                if (r >= 0) return r != 0;
            }
        }
        auto* self = const_cast<TagValueGroup*>(this);
        TagValuePair* d = self->getTVPairPointer(tag);
        if (d == nullptr) return false;
        if constexpr (InlineRead<T>::own != TagValuePair::Undefined) {
            const char* p = d->_header._valuep;
            if (p != nullptr && d->_header._type == InlineRead<T>::own) {
                std::memcpy(&v, p, sizeof v);
                return true;
            }
            if (p != nullptr && d->_header._type == TagValuePair::String && !d->_header._bigCapacity) {
                T x;
                if (InlineRead<T>::fromText(p + 1, static_cast<unsigned char>(*p), x)) {
                    v = x;
                    self->writeFixed(*d, tag, &x, sizeof x, InlineRead<T>::own);
                    return true;
                }
            }
        }
        return readStored(*d, tag, v);
    }
    // The typed read of `d` and, for a text, the write-back.
    template <class T>
    bool readStored(TagValuePair& d, int tag, T& v) const;

    // Empties what a read replaces: extra buffers, slots, pair set.
    void clearContent();
    // clearContent once no field of a text is pending.
    void clearStored();
    // The start of every reset: the fields of a text end; true when nothing
    // is left to clear.
    bool endTextLeavesNothing() noexcept;
    // The reset of any other group.
    void resetApart();
    void freeExtraBuffers() noexcept;
    void freeMainBuffer() noexcept;
    // Logs the refusal of a malformed received buffer.
    static void logMalformed(TagValuePair::DecodeResult r, size_t offset, size_t size);
    // Reads the repeating-group section [p, end) into entries.
    bool parseGroups(char* start, char* p, char* end, size_t offset);
    // The pairs from p of a run that parse binds to slots by the word; where it ends.
    char* bindSlotRun(char* start, char* p, const char* end, size_t offset) noexcept;
    // Bytes the entries of one group take in the binary form.
    static size_t entriesLength(const RepeatingGroupEntries& entries);
    // The count tag of the first group (at any depth) that does not fit its
    // group pair, 0 when all fit.
    int oversizedGroup() const;

    char* _buffer;
    size_t _buffSize;
    size_t _buffCapacity;
    // The bytes of pairs in the extra buffers: the message is the main
    // buffer's _buffSize bytes and these, so that an append to the main
    // buffer counts its bytes in one field.
    size_t _extraLen;
    size_t tagsBuffLen() const noexcept { return _buffSize + _extraLen; }
    TagValuePair* _commonPairs;
    bool _commonTagsOnly;
    bool _parsedNonCommonTags;
    bool _sharedBuffer;
    size_t _tvpairOffset;
    TagValuePairSet _pairs;
    std::vector<ExtraBuffer> _extraBuffers;
    size_t _freeSpaceLen;
    const ZVFixContentTransfer::TagSet* _serializableTags;
    bool _allowAllStdTags;
    RepeatingGroupMapPtr _groupsPtr;
    // Common slots of this group (registry count when it was built).
    unsigned _numCommonPairs;
    // Those of them below 64, in the first word of the marks (see bySlot).
    unsigned _firstWordSlots;
    // Bit k: slot k is bound (see markSlotBound).
    uint64_t _boundSlots[BOUND_SLOT_WORDS] = {};
    // Bit k: slot k may hold the descriptor of a value before the last
    // reset; while it is not bound, no reader may see those bytes. Set by
    // the reset of a built group, which so writes no descriptor; emptied,
    // with the descriptors it marks, by every other clear and by
    // ensureSlots (see _slotsStale).
    uint64_t _staleSlots[BOUND_SLOT_WORDS] = {};

    // ---------------------------------------------------------------- fields of a parsed text
    // A flat text parse checks the whole text and keeps a copy of it with
    // where each field to store lies; the pairs are built from that, exactly
    // as a parse that stores as it goes builds them, before anything looks at
    // the pairs or the buffers. Only reads of a tag's text and of its plain
    // number are answered from the text (not those of a lazy group's tags
    // without a slot); a converted number is kept with its field and written
    // back, in the order of the reads, when the pairs are built.
    struct TextField {
        int32_t tag;
        uint32_t offset; // of the value in the copy
        uint32_t length;
        // The value's type xor String: 0 (the text) until a typed read sets
        // the value's binary type and bytes; kindOf(Invalid) for a value too
        // long to store. With the length one word, read by `textWord`.
        uint32_t kind;
        // The binary value once read; while the kind is 0, the 8 bytes of the
        // copy from the value's first on (a text of up to 8 bytes whole), so
        // that a read of a short text waits on no load of the copy.
        uint64_t value;

        static constexpr uint32_t kindOf(TagValuePair::ValueType type) noexcept { return type ^ TagValuePair::String; }
        TagValuePair::ValueType type() const noexcept { return TagValuePair::ValueType(kind ^ TagValuePair::String); }
        bool isText() const noexcept { return kind == 0; }
        // A text's first 8 bytes, readable as the word reads take them.
        const char* textWordBytes() const noexcept { return reinterpret_cast<const char*>(&value); }
        // The length with the kind above it: n for a text of n bytes, 2^32 or
        // more for any other value, so that one compare takes texts of a
        // range of lengths.
        uint64_t textWord() const noexcept
        {
            uint64_t w;
            std::memcpy(&w, reinterpret_cast<const char*>(this) + 8, 8);
            return w;
        }
    };
    void ensurePairs() const
    {
        if (_textPending) [[unlikely]]
            const_cast<TagValueGroup*>(this)->buildTextPairs();
    }
    // ensurePairs for a look at descriptors that does not go by the bound
    // marks: the slots a reset left are emptied first.
    void ensureSlots() const
    {
        if (_slotWork != 0) [[unlikely]]
            const_cast<TagValueGroup*>(this)->settleSlots();
    }
    void settleSlots();
    // Empties the descriptors of the stale slots that are not bound.
    void dropStaleSlots() noexcept;
    void buildTextPairs();
    // The fields of the text stop answering reads.
    void endTextFields() noexcept
    {
        _textPending = false;
        nextTextGeneration();
    }
    // Entries made before this stop looking current.
    void nextTextGeneration() noexcept
    {
        if ((_textGeneration += TextGenerationStep) == 0) [[unlikely]]
            restartTextGenerations();
    }
    // Slot entries of 2^32 generations ago would look current.
    void restartTextGenerations() noexcept;
    // Entries of slots past the group's own, made under a registry with
    // more slots than the group has, never look current.
    void dropForeignSlotEntries() noexcept;
    // After a parse that kept n fields.
    void keepTextFields(size_t n) noexcept
    {
        _numTextFields = n;
        _textPending = n != 0;
        if (numOfCommonTags() > _numCommonPairs) [[unlikely]]
            dropForeignSlotEntries();
    }
    // The field at byte `at` of the field table: slot entries and the read
    // list hold fields by their byte, so that a read scales no index.
    TextField& textFieldAt(uint32_t at) const noexcept
    {
        return *reinterpret_cast<TextField*>(reinterpret_cast<char*>(_textFields) + at);
    }
    static uint32_t textFieldByte(size_t index) noexcept { return static_cast<uint32_t>(index * sizeof(TextField)); }
    // The field of a tag in slot k of the group's own: false when the text
    // stored none.
    bool slotField(unsigned k, uint32_t& at) const noexcept
    {
        const uint64_t meta = _textSlots[k];
        at = uint32_t(meta);
        return (meta ^ _textGeneration) >> 32 == 0;
    }
    // For a tag in slot k (0 for none) of a pending text: the field's byte
    // when k is a slot of the group's own where the text stored a value, a
    // value of 2^32 or more otherwise (also when no text is pending: no
    // entry then holds the current generation, nor does entry 0 or one of
    // a slot past the group's own).
    uint64_t pendingSlotField(unsigned k) const noexcept { return _textSlots[k] ^ _textGeneration; }
    // The same by tag; a tag outside the index is refused before any load.
    bool pendingTagField(int tag, uint32_t& at) const noexcept
    {
        if (static_cast<unsigned>(tag) >= static_cast<unsigned>(TAG_INDEX_SIZE)) return false;
        const uint64_t e = _textSlots[commonTagIndices()[tag]];
        // The field's address does not wait for the test.
        at = uint32_t(e);
        return (e ^ _textGeneration) >> 32 == 0;
    }
    void viewText(const TextField& f, const char*& start, size_t& length) const noexcept
    {
        start = _text + f.offset;
        length = f.length;
    }
    // The field that holds a tag's value: 1 and its byte, 0 when the text
    // stored none, -1 when the pairs must answer (a lazy group's tag
    // without a slot).
    int findTextField(int tag, uint32_t& at) const noexcept
    {
        const unsigned k = slotOf(tag);
        if (k != 0 && k <= _numCommonPairs) return slotField(k, at) ? 1 : 0;
        return findUnslottedField(tag, at);
    }
    // The same for a tag without a slot of the group's own.
    int findUnslottedField(int tag, uint32_t& at) const noexcept
    {
        if (_commonTagsOnly) return -1;
        const uint64_t e = _textSlots[TEXT_SLOTS + unsigned(tag) % TEXT_TAGS];
        if ((e ^ _textGeneration) >> 32 == 0 && textFieldAt(uint32_t(e)).tag == tag) {
            at = uint32_t(e);
            return 1;
        }
        // The last occurrence is the value.
        for (size_t i = _numTextFields; i-- != 0;) {
            if (_textFields[i].tag == tag && _textFields[i].kind != TextField::kindOf(TagValuePair::Invalid)) {
                at = textFieldByte(i);
                return 1;
            }
        }
        return 0;
    }
    // A read answered from the text: 1 or 0 for its result, -1 when the
    // pairs must answer.
    int textView(int tag, const char*& start, size_t& length) const noexcept
    {
        uint32_t at = 0;
        const int found = findTextField(tag, at);
        return viewFound(found, at, start, length);
    }
    // textView of what findTextField found.
    int viewFound(int found, uint32_t at, const char*& start, size_t& length) const noexcept
    {
        if (found != 1) return found;
        const TextField& f = textFieldAt(at);
        // A converted value is viewed in its binary form.
        if (!f.isText()) return -1;
        viewText(f, start, length);
        return 1;
    }
    template <class T>
    int textRead(int tag, T& v) const noexcept
    {
        constexpr TagValuePair::ValueType own = InlineRead<T>::own;
        uint32_t at;
        const int found = findTextField(tag, at);
        if (found != 1) return found;
        TextField& f = textFieldAt(at);
        if (!f.isText()) {
            // Read before: its binary form, or the pairs convert it.
            if (f.kind != TextField::kindOf(own)) return -1;
            std::memcpy(&v, &f.value, sizeof v);
            return 1;
        }
        return convertTextField(f, at, v) ? 1 : -1;
    }
    // readBack of a field that the short read does not take: the rest of
    // the word read here, every other field apart, so that this stays small.
    // The arguments where the caller holds them; `w`: the field's textWord.
    template <class T>
    [[gnu::noinline]] bool readLongText(int tag, TextField& f, uint64_t w, uint32_t at, T& v) const
    {
        T x;
        // Texts of up to 8 bytes: those the word reads take.
        if (InlineRead<T>::fromLonger(f.textWordBytes(), w, x)) [[likely]] {
            keepTextRead(f, at, x);
            v = x;
            return true;
        }
        return readOtherText(tag, v, f, at);
    }
    template <class T>
    [[gnu::noinline]] bool readOtherText(int tag, T& v, TextField& f, uint32_t at) const
    {
        // A value read as another type: the pairs convert it.
        return (f.isText() && convertOtherText(f, at, v)) || readRest(tag, v);
    }
    // A field's plain number converted and kept; false for any other text.
    template <class T>
    bool convertTextField(TextField& f, uint32_t at, T& v) const noexcept
    {
        T x;
        if (!InlineRead<T>::fromWord(_text + f.offset, f.length, x)) return convertOtherText(f, at, v);
        keepTextRead(f, at, x);
        v = x;
        return true;
    }
    // The same for a text that is not read as one word.
    template <class T>
    bool convertOtherText(TextField& f, uint32_t at, T& v) const noexcept
    {
        T x;
        if (f.length > TagValuePair::MAX_SHORT_STRING_LENGTH || !InlineRead<T>::fromText(_text + f.offset, f.length, x))
            return false;
        keepTextRead(f, at, x);
        v = x;
        return true;
    }
    template <class T>
    void keepTextRead(TextField& f, uint32_t at, T x) const noexcept
    {
        std::memcpy(&f.value, &x, sizeof x);
        f.kind = TextField::kindOf(InlineRead<T>::own);
        *_textReadEnd++ = at;
    }
    // The text copy, padded with the pair delimiter, and the marks of its
    // delimiters (tag delimiters, then pair delimiters, a bit per byte).
    char* _text = nullptr;
    uint64_t* _textMarks = nullptr;
    size_t _textSize = 0;
    size_t _textCapacity = 0;
    TextField* _textFields = nullptr;
    size_t _numTextFields = 0;
    size_t _textFieldCapacity = 0;
    // Per slot (0 to every slot a tag may have, also past the group's own):
    // generation << 32 | the field's byte in _textFields. Then the last
    // field of a tag without a slot, by tag modulo TEXT_TAGS; a tag that
    // finds another's there searches the fields. Before the first text, a
    // shared table of entries that never look current.
    static constexpr unsigned TEXT_SLOTS = MAX_COMMON_TAGS + 1;
    static constexpr unsigned TEXT_TAGS = 32;
    static uint64_t* noTextSlots() noexcept
    {
        // Never written: a parse makes a group its own table first.
        static uint64_t none[TEXT_SLOTS + TEXT_TAGS] = {};
        return none;
    }
    uint64_t* _textSlots = noTextSlots();
    // The fields read as numbers (their bytes in _textFields), in the order
    // of their reads, up to _textReadEnd.
    uint32_t* _textReads = nullptr;
    mutable uint32_t* _textReadEnd = nullptr;
    // The current generation << 32, as slot entries hold it; never 0, the
    // generation of entries never made.
    static constexpr uint64_t TextGenerationStep = uint64_t(1) << 32;
    uint64_t _textGeneration = TextGenerationStep;
    union {
        struct {
            // Fields of a parsed text wait to become pairs.
            bool _textPending;
            // Some bit of _staleSlots may be set.
            bool _slotsStale;
        };
        // Both, for ensureSlots to test at once.
        uint16_t _slotWork = 0;
    };

private:
    // ---------------------------------------------------------------- text helpers
    // What a text parse keeps of the group in locals while it stores fields:
    // the free room of the main buffer (null when pairs go to extra
    // buffers), the tags length and the slot table.
    struct AsciiRoom {
        char* at;
        char* end;
        size_t offset;
        TagValuePair* slots;
        unsigned numSlots;
        bool lazy;
    };
    AsciiRoom openAsciiRoom() const noexcept;
    // Gives the group back its counters.
    void closeAsciiRoom(const AsciiRoom& room) noexcept;
    // Closes the room however a parse ends.
    struct AsciiRoomGuard {
        ~AsciiRoomGuard() { group.closeAsciiRoom(room); }
        TagValueGroup& group;
        AsciiRoom& room;
    };
    // Appends a parsed field and binds its slot or pair-set entry; in lazy
    // mode a tag without a slot is dropped. False for a value too long for a pair.
    // `textEnd` ends the text the value lies in. Slots below 128 are marked
    // in `firstSlots` (two words), for the caller to merge into the first words of
    // _boundSlots when the parse ends: a mark in memory per field would chain
    // every field to the one before.
    [[gnu::always_inline]] bool storeAsciiField(int tag, const char* value, size_t length, const char* textEnd,
                                                uint64_t* firstSlots, AsciiRoom& room);
    // storeAsciiField of a kept field, out of line for the build of the
    // pairs of a parsed text.
    void storeTextFieldApart(const TextField& f, const char* textEnd, uint64_t* firstSlots, AsciiRoom& room);
    // The same for the short text of a tag below 65536 without a slot of
    // the group's own (not lazy), at `at` (room checked, `offset` in the
    // message); returns the pair's bytes.
    size_t storeUnslottedText(const TextField& f, char* at, uint32_t offset);
    // The field loop without groups; with DataFields, also length-prefixed
    // data fields. `clean` gets whether no soft fault was met.
    template <bool DataFields>
    bool parseFlatAscii(const char* p, const char* end, char tagDelim, char pairDelim, bool& clean);
    // The same loop, keeping the fields in a copy of the text instead of
    // storing them; false from `prepareText` for a text too long to keep so.
    bool prepareText(const char* buffer, size_t size, char tagDelim, char pairDelim);
    template <bool DataFields>
    bool parseTextFields(char tagDelim, char pairDelim, bool& clean);
    // What that loop works on and where it stands, and its whole step for
    // one field of any kind (false for a fault that stops the parse): out
    // of line, so that the loop over plain fields keeps its state in registers.
    struct TextScan;
    template <bool DataFields>
    static bool scanTextField(TextScan& s);
    // The parse of a kept text in one piece, and the rest of it after a
    // field that the loop over plain fields leaves.
    struct TextParse;
    // Either of the two.
    template <bool DataFields>
    bool parseFlat(const char* buffer, size_t size, char tagDelim, char pairDelim, bool& clean);
    void freeText() noexcept;
    // The reset that begins a text parse (see _appendLimit).
    void resetForText();
    // The descriptor of a tag without the lazy parse; null when none.
    const TagValuePair* findPairNoParse(int tag) const;
    // The entries of one group from `cursor` (at the first tag of the first
    // entry); the cursor ends at the field after the last entry. False for
    // a failure inside an entry.
    bool parseAsciiEntries(const char*& cursor, const char* end, char tagDelim, char pairDelim,
                           const ZVFixRepeatingGroupMetaData& group, bool& clean);
    // Group writer; with Filtered only tags that pass the tag-set filter.
    template <bool Filtered>
    void writeFilteredAscii(OBuffer& out, char tagDelim, char pairDelim, const ZVFixGroupMetaDataImpl* metadata,
                            TagValuePair* const* leading, size_t count) const;
    // The leading pairs, the slots and the pair set of that writer: one run
    // at once, or pair by pair when a value holds the pair delimiter.
    // Marks: slots may hold the marks of pairs written before the run.
    // Trailer: a message's trailer follows (see writeAsciiAfter).
    template <bool Filtered, bool Marks, bool Trailer = false>
    void writeRunAscii(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                       size_t count) const;
    // The start of the output's room when it holds the whole run (with the
    // trailer), else null.
    char* runRoom(OBuffer& out, size_t count, bool withSet, bool trailer) const;
    // The run with the code every processor runs: at once where the output
    // has the room. Out of line, so that the choice of the wide run is a
    // jump either way.
    template <bool Filtered, bool Trailer>
    [[gnu::noinline]] void writeRunApart(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                                         size_t count) const;
    // The bound slots among the group's own: the most the walk writes.
    unsigned boundSlotCount() const noexcept;
    // The run with room taken per pair, checked by its delimiter count.
    // Leading pairs as for writeRunKnownRoom.
    template <bool Filtered>
    [[gnu::noinline]] void writeRunCounted(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                                           size_t count, uint32_t leadingSlots, bool trailer) const;
    // The run at `start`, where the output has room for all of it; false
    // when a value holds the pair delimiter (nothing kept).
    // Wide: copies and tests each value with the wide vector instructions,
    // for the FIX tag delimiter only; without Marks no slot holds a mark.
    // Leading pairs: `leading`, or those of the slot numbers packed in
    // `leadingSlots` as for writeAsciiAfterSlots.
    template <bool Filtered, bool Wide, bool Marks>
    bool writeRunKnownRoom(OBuffer& out, char* start, char tagDelim, char pairDelim, TagValuePair* const* leading,
                           size_t count, uint32_t leadingSlots, bool withSet, bool trailer) const;
    // writeRunKnownRoom<false, true, false> at the output's write position
    // with the FIX tag delimiter where the output has the room, built for
    // processors that have the wide instructions; the run pair by pair
    // otherwise, or when a value holds the pair delimiter. The leading
    // pairs by their slots, packed as for writeAsciiAfterSlots. All
    // arguments in registers, so that it is a tail call.
    void writeRunKnownRoomWide(OBuffer& out, char pairDelim, uint32_t leadingSlots, bool trailer) const;
    // The run from `begin` on again, pair by pair. Out of line: the wide
    // run is built whole, but for its rare steps.
    template <bool Filtered>
    [[gnu::noinline]] void writeRunChecked(OBuffer& out, size_t begin, char tagDelim, char pairDelim, TagValuePair* const* leading,
                         size_t count, bool withSet, bool trailer) const;
    template <bool Filtered>
    void writeSlotsAsciiChecked(OBuffer& out, char tagDelim, char pairDelim) const;
    template <bool Filtered>
    void writeSetAsciiChecked(OBuffer& out, char tagDelim, char pairDelim) const;
    template <bool Filtered>
    void writeFramingAscii(const TagValuePair& d, OBuffer& out, char tagDelim, char pairDelim) const;
    void writeLeadingAsciiChecked(OBuffer& out, TagValuePair* const* leading, size_t count, char tagDelim,
                                  char pairDelim) const;
    bool passesFilter(int tag) const noexcept
    {
        return (_allowAllStdTags && tag < 447) || (_serializableTags != nullptr && _serializableTags->find(tag));
    }
    void writeAsciiGroups(OBuffer& out, char tagDelim, char pairDelim, const ZVFixGroupMetaDataImpl* metadata) const;

    // Whether the last full text parse of this group met no soft fault: a
    // group entry succeeds when it ends and reports its soft faults here.
    bool _asciiParseClean = true;

    // Allocates the block of the common slots and a main buffer of `capacity`.
    void allocateBlock(size_t capacity);
    // Frees it; a block of the default reserve is kept for the thread's
    // next group (see RecycledMemory).
    void releaseBlock() noexcept;
    // The block's size, with its slots and spare bytes.
    size_t _blockBytes = 0;
    bool _recycledBlock = false;

protected:
    // Where appends to the main buffer must stop: its capacity while no
    // extra buffer exists, 0 once one does (pairs then go there) and while
    // the fields of a parsed text wait to become pairs (a setPair builds
    // them first), so that an append checks its room, and a setPair whether
    // the pairs are built, with one compare. Kept by syncAppendLimit; a
    // text parse sets 0 when it begins (resetForText), and where no field
    // waits after it, the first append that finds no room puts it right
    // (getExtraBufferForTVPair).
    size_t _appendLimit = 0;
    void syncAppendLimit() noexcept { _appendLimit = _extraBuffers.empty() && !_textPending ? _buffCapacity : 0; }
};


}
