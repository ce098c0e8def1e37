// Text FIX output of a group. The writer walks the descriptors, not the
// buffers, so only the current live value of each tag is written, in a
// fixed order: metadata attributes, common slots, pair set, repeating groups.
//
// A pair written ahead of its turn (an attribute, a message header field)
// carries the Attribute mark; the step that meets it later clears the mark
// instead of writing it again. Every pass ends with all marks cleared, also
// for pairs that the filter keeps out, so that the next pass starts clean.
//
// A message's header, the slots and the pair set go out as one run. When
// the output has room for the largest text the run can make and no tag or
// number text can hold the pair delimiter, the run is written without a
// room check per pair and each value is tested for the delimiter in the
// registers it is copied through; otherwise room is taken per pair and the
// run is checked once, by its count of delimiters. A run with a value that
// holds the delimiter is written again pair by pair, each value checked,
// which gives the same bytes.
//
// A value that holds the pair delimiter would read back as more fields than
// it is. Only a data field framed by its length field keeps such bytes; any
// other such value is left out of FIX text (with one log line) and written
// escaped in every other form (logs use ";").
#include "TagValueGroup.h"

#include "ByteScan.h"
#include "RepeatingGroup.h"
#include "TextEscape.h"
#include "TextWriteCode.h"

#include <ZV/fixTag/ZVFixTag.h>
#include <ZV/utility/core/StringConverter.h>
#include <ZV/utility/core/StringConverterNumberUtil.h>
#include <fix/ZVFixGroupMetaData.h>
#include <fix/ZVFixNonASCIITag.h>
#include <fix/ZVFixProtocol.h>
#include <toolkit/QVLog.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>

namespace kre::fix::bin {

namespace {

template <class T>
T load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Room for the tag (11 with its NUL), both delimiters and the longest
// number text (32 with its NUL), beyond the value's own capacity.
constexpr size_t PairRoom = 64;

// A message's text ends with its CheckSum, always 000: 10=000 and the pair
// delimiter. Written as one 8-byte store where the room is known.
constexpr size_t TrailerLength = 7;
constexpr size_t TrailerRoom = 8;
inline char* writeTrailerAt(char* w, char tagDelim, char pairDelim) noexcept
{
    const uint64_t word = 0x303030003031ull | uint64_t(static_cast<unsigned char>(tagDelim)) << 16 |
                          uint64_t(static_cast<unsigned char>(pairDelim)) << 48;
    std::memcpy(w, &word, sizeof word);
    return w + TrailerLength;
}
void appendTrailer(QVMemoryOBuffer<8192>& out, char tagDelim, char pairDelim)
{
    size_t room = TrailerRoom;
    writeTrailerAt(out.getWritePointer(room), tagDelim, pairDelim);
    out.advanceWrite(TrailerLength);
}

void writeCountPair(TagValueGroup::OBuffer& out, int noTag, size_t count, char tagDelim, char pairDelim)
{
    size_t room = 40;
    char* const start = out.getWritePointer(room);
    char* w = start;
    w += ZVFixTag::convert(noTag, w);
    *w++ = tagDelim;
    w += kre::utility::convertToString<unsigned long>(static_cast<unsigned long>(count), w);
    *w++ = pairDelim;
    out.advanceWrite(size_t(w - start));
}

inline void mark(const TagValuePair& p) noexcept
{
    const_cast<TagValuePair&>(p)._attributeStatus = TagValuePair::Attribute;
}

// Clears a mark; true when there was one.
inline bool takeMark(const TagValuePair& p) noexcept
{
    if (p._attributeStatus != TagValuePair::Attribute) return false;
    const_cast<TagValuePair&>(p)._attributeStatus = TagValuePair::Unknown;
    return true;
}

inline bool isMarked(const TagValuePair& p) noexcept { return p._attributeStatus == TagValuePair::Attribute; }

// What a run does with a pair of the pair set: write it as it stands, skip
// it, or leave the whole set to the checked path.
enum class SetPairStep { Write, Skip, Checked };
template <class Passes>
inline SetPairStep setPairStep(const TagValuePair& d, Passes&& passes) noexcept
{
    if (isMarked(d)) return SetPairStep::Checked;
    const int tag = d.tag();
    if (tag <= 0 || !d.isLive() || !passes(tag)) return SetPairStep::Skip;
    if (ZVFixNonASCIITag::type(tag) != ZVFixNonASCIITag::Ordinary) return SetPairStep::Checked;
    return SetPairStep::Write;
}

// A pair whose text or raw value holds the pair delimiter.
[[gnu::cold]] void writeDelimitedValue(const TagValuePair& d, TagValueGroup::OBuffer& out, char tagDelim,
                                       char pairDelim)
{
    const int tag = d.tag();
    if (pairDelim == ZVFixProtocol::_pairByte) {
        QV_LOG(QVLog::Error) << "Cannot write tag " << ZVFixTag::tagName(tag) << "(" << tag
                             << ") as fix text: its value holds the pair delimiter. The field is not written."
                             << QVLog::send;
        return;
    }
    const char* value;
    size_t length;
    d.value(value, length);
    char digits[16];
    std::string pair(digits, ZVFixTag::convert(tag, digits));
    pair += tagDelim;
    appendEscaped(pair, value, length, pairDelim);
    pair += pairDelim;
    out.append(pair.data(), pair.size());
}

enum class ValueBytes { Checked, AsIs };

// The digits of a signed integer, as the text conversion writes them (no NUL).
template <class T>
inline char* writeInteger(T v, char* w) noexcept
{
    using U = std::make_unsigned_t<T>;
    U magnitude = static_cast<U>(v);
    // Most numbers of a reply are below 100, which the digits take first:
    // one test for those, as a negative number is a large magnitude.
    if (magnitude >= 100u && v < 0) [[unlikely]] {
        *w++ = '-';
        magnitude = static_cast<U>(U(0) - magnitude);
    }
    return w + kre::utility::StringConverterNumberUtil::writeDigits(magnitude, w);
}

// A double as the text conversion writes it; prices (at least 1 in
// magnitude, below 10^15) without its general steps.
inline char* writeDouble(double v, char* w) noexcept
{
    using NU = kre::utility::StringConverterNumberUtil;
    if (const size_t n = NU::plainFloatToString(v, w)) return w + n;
    if (v < 0) {
        if (const size_t n = NU::plainFloatToString(-v, w + 1)) {
            *w = '-';
            return w + 1 + n;
        }
    }
    return w + kre::utility::convertToString<double>(v, w);
}

// The texts of the doubles this thread wrote last, by their bits: a report
// writes the same prices again and again, and a text costs more to make
// than to copy. The text comes first, so that one 32-byte move copies it.
struct alignas(32) DoubleText {
    char text[23];
    uint8_t length;
    uint64_t bits;
};
static_assert(sizeof(DoubleText) == 32);
constexpr unsigned DoubleTextBits = 4;

constexpr unsigned doubleTextIndex(uint64_t bits) noexcept
{
    return unsigned((bits * 0x9E3779B97F4A7C15ull) >> (64 - DoubleTextBits));
}

// An empty entry holds bits that lead to another entry, which no lookup
// can match: the bits alone tell a hit.
constexpr std::array<DoubleText, 1u << DoubleTextBits> emptyDoubleTexts() noexcept
{
    std::array<DoubleText, 1u << DoubleTextBits> t{};
    for (unsigned i = 0; i < t.size(); ++i) {
        uint64_t b = 0;
        while (doubleTextIndex(b) == i) ++b;
        t[i].bits = b;
    }
    return t;
}
constinit thread_local std::array<DoubleText, 1u << DoubleTextBits> doubleTexts = emptyDoubleTexts();

// writeDouble into `e` too when its text fits; w has 32 bytes of room.
[[gnu::noinline]] char* writeDoubleKept(double v, uint64_t bits, DoubleText& e, char* w) noexcept
{
    char* const end = writeDouble(v, w);
    const size_t n = size_t(end - w);
    if (n <= sizeof e.text) {
        e.bits = bits;
        std::memcpy(e.text, w, sizeof e.text);
        e.length = static_cast<uint8_t>(n);
    }
    return end;
}

#if defined(__x86_64__)
// A kept text in one 32-byte move (the plain copy takes two halves).
[[gnu::target("avx2")]] inline void copyDoubleTextWide(char* w, const DoubleText& e) noexcept
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&e)));
}
#endif

// writeDouble through the texts above; w has 32 bytes of room.
template <bool Wide = false>
[[gnu::always_inline]] inline char* writeDoubleCached(double v, char* w) noexcept
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    DoubleText& e = doubleTexts[doubleTextIndex(bits)];
    if (e.bits == bits) [[likely]] {
#if defined(__x86_64__)
        if constexpr (Wide) copyDoubleTextWide(w, e);
        else
#endif
            std::memcpy(w, &e, sizeof e);
        return w + e.length;
    }
    return writeDoubleKept(v, bits, e, w);
}

// Where a value lies: in a buffer of a group, which has SPARE_BYTES behind
// its room, or anywhere.
enum class ValueSource { Group, Any };

// Whether the n bytes at `raw` hold `c`. A value in a group's buffer of at
// most 32 bytes is tested as two 16-byte blocks: the buffer has SPARE_BYTES
// behind its room.
inline bool holds(const char* raw, size_t n, char c, ValueSource source) noexcept
{
#if defined(__SSE2__)
    static_assert(TagValueGroup::SPARE_BYTES >= 32);
    if (source == ValueSource::Group && n <= 32) {
        const __m128i d = _mm_set1_epi8(c);
        const auto lo = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw)), d)));
        const auto hi = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 16)), d)));
        const uint32_t m = lo | (hi << 16);
        return (n == 32 ? m : m & ((uint32_t(1) << n) - 1)) != 0;
    }
#endif
    return findByte(raw, raw + n, c) != nullptr;
}

// Whether no text that the writer makes itself (tags, numbers, UUIDs) can
// hold `c`: those are printable characters other than these two.
constexpr bool madeTextsLack(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u >= 0x7F || c == ';' || c == '|';
}

// Whether a run with these delimiters is written by the wide code: the FIX
// tag delimiter, a pair delimiter that no made text holds, a processor
// with the wide instructions, and no length or data tag in a slot.
inline bool wideRunServes(char tagDelim, char pairDelim) noexcept
{
    return tagDelim == ZVFixProtocol::_tagByte && tagDelim != pairDelim && madeTextsLack(pairDelim) &&
           textcode::state.load(std::memory_order_relaxed) == textcode::Wide && !CommonTags::lengthOrDataSlots();
}

// Leading pairs in slots, by their slot numbers a byte each, the first in
// the lowest byte.
constexpr size_t MaxLeadingSlots = 4;
static_assert(CommonTags::MAX_COMMON_TAGS <= 255);

// The pairs of the packed slot numbers into `pairs`; their count.
inline size_t slotPairs(TagValuePair* slots, uint32_t packed, TagValuePair** pairs) noexcept
{
    size_t n = 0;
    for (; packed != 0; packed >>= 8) pairs[n++] = &slots[packed & 0xFF];
    return n;
}

// The slot numbers of `leading` packed so, when each is one of a group's
// numSlots slots (slot 0 is none).
inline bool packSlots(const TagValuePair* slots, unsigned numSlots, TagValuePair* const* leading, size_t count,
                      uint32_t& packed) noexcept
{
    if (count > MaxLeadingSlots) return false;
    const uintptr_t span = uintptr_t(numSlots) * sizeof(TagValuePair);
    packed = 0;
    for (size_t i = count; i-- > 0;) {
        const uintptr_t at = uintptr_t(leading[i]) - uintptr_t(slots);
        if (at - 1 >= span) return false;
        packed = packed << 8 | uint32_t(at / sizeof(TagValuePair));
    }
    return true;
}

// The pair delimiter and whether a value copied so far held it.
struct DelimiterCheck {
    explicit DelimiterCheck(char c) noexcept : byte(c)
    {
#if defined(__SSE2__)
        lanes = _mm_set1_epi8(c);
#endif
    }
    char byte;
#if defined(__SSE2__)
    __m128i lanes;
#endif
    uint64_t hits = 0;
};

#if defined(__x86_64__)
// copyValue in one 32-byte block, the bytes past the value cut from the
// test in one step.
template <bool Short>
[[gnu::target("avx2,bmi,bmi2")]] inline char* copyValueWide(const char* raw, size_t n, char* w,
                                                            DelimiterCheck& check) noexcept
{
    static_assert(TagValueGroup::SPARE_BYTES >= 32);
    if (Short || n <= 32) [[likely]] {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), a);
        const auto m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(check.byte))));
        check.hits |= _bzhi_u64(m, static_cast<unsigned>(n));
        return w + n;
    }
    std::memcpy(w, raw, n);
    check.hits |= findByte(raw, raw + n, check.byte) != nullptr;
    return w + n;
}
#endif

// Copies the n bytes of a value in a group's buffer to w and notes whether
// they hold the delimiter. Up to 32 bytes move as two 16-byte blocks (the
// buffer has SPARE_BYTES behind its room, the output room is known), tested
// in the registers they pass through. Short: n is known to be at most 32.
template <bool Wide = false, bool Short = false>
[[gnu::always_inline]] inline char* copyValue(const char* raw, size_t n, char* w, DelimiterCheck& check) noexcept
{
#if defined(__x86_64__)
    if constexpr (Wide) return copyValueWide<Short>(raw, n, w, check);
#endif
#if defined(__SSE2__)
    static_assert(TagValueGroup::SPARE_BYTES >= 32);
    if (Short || n <= 32) [[likely]] {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16), b);
        const uint64_t m = uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, check.lanes)))) |
                           uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, check.lanes)))) << 16;
        check.hits |= m & ((uint64_t(1) << n) - 1);
        return w + n;
    }
#endif
    std::memcpy(w, raw, n);
    check.hits |= findByte(raw, raw + n, check.byte) != nullptr;
    return w + n;
}

// copyValue for the text of a String pair `d` whose value is at p. A
// capacity of at most 33 (prefix included) means a 1-byte prefix and at
// most 32 bytes: one test for both.
template <bool Wide>
[[gnu::always_inline]] inline char* copyText(const TagValuePair& d, const char* p, char* w,
                                             DelimiterCheck& check) noexcept
{
    if (d._header._capacity <= 33) [[likely]]
        return copyValue<Wide, true>(p + 1, static_cast<unsigned char>(*p), w, check);
    if (d._header._bigCapacity) return copyValue<Wide>(p + 2, load<uint16_t>(p), w, check);
    return copyValue<Wide>(p + 1, static_cast<unsigned char>(*p), w, check);
}

// The decimal text of a tag, as ZVFixTag::convert writes it.
inline char* writeTag(int tag, char* w) noexcept
{
    if (tag > 0) return w + kre::utility::StringConverterNumberUtil::writeDigits(static_cast<uint32_t>(tag), w);
    return w + ZVFixTag::convert(tag, w);
}

// The text of a tag of the pair set below 1024 and the FIX tag delimiter,
// in one word: the digits, the delimiter, and in the top byte the count of
// both. Zero for tag 0 and for a length or a data field, which a run leaves
// to the pair-by-pair writing.
constexpr std::array<uint64_t, 1024> makeSetTagTexts() noexcept
{
    std::array<uint64_t, 1024> t{};
    for (int tag = 1; tag < int(t.size()); ++tag) {
        if (ZVFixNonASCIITag::isLengthOrData(tag)) continue;
        unsigned n = 0;
        for (int v = tag; v != 0; v /= 10) ++n;
        uint64_t word = uint64_t(static_cast<unsigned char>(ZVFixProtocol::_tagByte)) << (8 * n);
        int v = tag;
        for (unsigned i = n; i-- > 0; v /= 10) word |= uint64_t('0' + v % 10) << (8 * i);
        t[size_t(tag)] = word | uint64_t(n + 1) << 56;
    }
    return t;
}
constexpr std::array<uint64_t, 1024> setTagTexts = makeSetTagTexts();
// Tags past the table are written by writeTag, which does not tell length
// and data fields apart.
static_assert(ZVFixNonASCIITag::TableSize <= int(setTagTexts.size()));

// What a pair written into known room ends with: where the next one goes,
// and the delimiter bytes met in its value (0 when none).
struct Written {
    char* end;
    uint64_t hits;
};

// The value of a type other than text, character, Int32 and Double at w
// (with its pair delimiter), out of the loops: replies rarely hold one. An
// erased value, or none, ends at null.
[[gnu::noinline]] Written writeOtherValue(const TagValuePair::Header& h, char* w, char pairDelim) noexcept
{
    if (h._type == TagValuePair::Invalid || h._valuep == nullptr) return {nullptr, 0};
    DelimiterCheck check(pairDelim);
    const char* p = h._valuep;
    if (h._type == TagValuePair::Int64)
        w = writeInteger(load<int64_t>(p), w);
    else if (h._type == TagValuePair::Float)
        w += kre::utility::convertToString<float>(load<float>(p), w);
    else if (h._type == TagValuePair::Uuid)
        w += QVUuid(reinterpret_cast<const unsigned char*>(p)).asString(w);
    else
        w = copyValue(p, h._capacity, w, check);
    *w = pairDelim;
    return {w + 1, check.hits};
}

// The value of `d` (at p, of `type`) and its pair delimiter at w, written
// into known room, the most common types first and straight through; where
// the delimiter went. With Erasable an erased value writes nothing and gives
// back `none`: it is told apart only among the rare types.
template <bool Wide, bool Erasable = false>
[[gnu::always_inline]] inline char* writeKnownValueTo(const TagValuePair& d, const char* p, unsigned type, char* w,
                                                      DelimiterCheck& check, char* none = nullptr)
{
    if (type == TagValuePair::String) [[likely]] {
        w = copyText<Wide>(d, p, w, check);
    } else if (type == TagValuePair::Int32) [[likely]] {
        w = writeInteger(load<int32_t>(p), w);
    } else if (type == TagValuePair::Char) {
        const char c = *p;
        check.hits |= c == check.byte;
        *w++ = c;
    } else if (type == TagValuePair::Double) {
        w = writeDoubleCached<Wide>(load<double>(p), w);
    } else {
        const Written r = writeOtherValue(d._header, w, check.byte);
        if (Erasable && r.end == nullptr) return none;
        check.hits |= r.hits;
        return r.end - 1;
    }
    *w = check.byte;
    return w;
}

// writeKnownValueTo, giving back the end of what it wrote.
template <bool Wide, bool Erasable = false>
[[gnu::always_inline]] inline char* writeKnownValueAt(const TagValuePair& d, const char* p, unsigned type, char* w,
                                                      DelimiterCheck& check, char* none = nullptr)
{
    return writeKnownValueTo<Wide, Erasable>(d, p, type, w, check, Erasable ? none - 1 : nullptr) + 1;
}

// writePairAt for a pair of a group, written where the room of the whole
// run was taken at once: the same bytes, the delimiters of the value noted
// in `check` instead of looked for apart. What the pair is made of is read
// before the first store: a store through a char pointer may change
// anything, so a load behind it would wait for it.
template <bool Wide = false>
[[gnu::always_inline]] inline char* writeKnownPairAt(const TagValuePair& d, char* w, char tagDelim,
                                                     DelimiterCheck& check, const CommonTags::SlotTagText* text)
{
    const int tag = d._header._tag;
    const char* const p = d._header._valuep;
    const unsigned type = d._header._type;
    if (text != nullptr && text->tag == tag) {
        uint64_t digits;
        std::memcpy(&digits, text->digits, sizeof digits);
        const size_t length = text->length;
        if (type == TagValuePair::String) [[likely]] {
            std::memcpy(w, &digits, sizeof digits);
            w += length;
            *w++ = tagDelim;
            w = copyText<Wide>(d, p, w, check);
            *w = check.byte;
            return w + 1;
        }
        std::memcpy(w, &digits, sizeof digits);
        w += length;
    } else {
        w = writeTag(tag, w);
    }
    *w++ = tagDelim;
    return writeKnownValueAt<Wide>(d, p, type, w, check);
}

// writeKnownPairAt without a text of the tag, out of the loops: a slot
// that holds a pair of another tag than its own is rare.
[[gnu::noinline, gnu::cold]] Written writeUntextedPairAt(const TagValuePair& d, char* w, char tagDelim,
                                                         char pairDelim)
{
    DelimiterCheck check(pairDelim);
    char* const end = writeKnownPairAt(d, w, tagDelim, check, nullptr);
    return {end, check.hits};
}

// writeKnownPairAt for a bound slot (not a live pair perhaps) with its
// text: the tag's text first, then the value by its type, the most common
// types first and straight through. The places are those of a walk: `last`
// is where the pair delimiter before this pair went, and so is what it
// gives back, as writeKnownValueTo: the pair's bytes start one behind it,
// which an address takes for free, so that each pair's end costs no add.
template <bool Wide>
[[gnu::always_inline]] inline char* writeBoundSlotTo(const TagValuePair& d, char* last, char tagDelim,
                                                     DelimiterCheck& check, const CommonTags::SlotTagText& text)
{
    const char* const p = d._header._valuep;
    const unsigned type = d._header._type;
    // A descriptor without a value has the type Invalid (the value gone) or
    // Undefined (never set), both told apart among the rare types.
    if (text.tag != d._header._tag) [[unlikely]] {
        if (p == nullptr || type == TagValuePair::Invalid) return last;
        const Written r = writeUntextedPairAt(d, last + 1, tagDelim, check.byte);
        check.hits |= r.hits;
        return r.end - 1;
    }
    uint64_t digits;
    std::memcpy(&digits, text.digits, sizeof digits);
    const size_t length = text.length;
    // Written before the type is known: an erased value leaves the bytes
    // behind the end, in the room of the run. The wide code runs only with
    // the FIX tag delimiter, which the text holds behind its digits.
    std::memcpy(last + 1, &digits, sizeof digits);
    if constexpr (!Wide) last[1 + length] = tagDelim;
    return writeKnownValueTo<Wide, true>(d, p, type, last + length + 2, check, last);
}

// The slots of word `wd` that a group of `numSlots` slots has (slot 0 is
// none).
inline uint64_t slotsOfWord(unsigned wd, unsigned numSlots) noexcept
{
    const unsigned first = wd * 64;
    uint64_t m = numSlots < first ? 0 : numSlots - first >= 63 ? ~uint64_t(0) : (uint64_t(2) << (numSlots - first)) - 1;
    return wd == 0 ? m & ~uint64_t(1) : m;
}

// Writes the pair at w, which has the pair's capacity plus PairRoom bytes of
// room, and returns the end of what it wrote; null, nothing to keep, when a
// checked value holds the pair delimiter. `text`: the tag's text made at
// registration when the pair sits in a common slot (null otherwise); it
// serves only while the slot still has that tag.
[[gnu::always_inline]] inline char* writePairAt(const TagValuePair& d, char* w, char tagDelim, char pairDelim,
                                                ValueBytes bytes, ValueSource source,
                                                const CommonTags::SlotTagText* text)
{
    const TagValuePair::Header& h = d._header;
    if (text != nullptr && text->tag == h._tag) {
        std::memcpy(w, text->digits, sizeof text->digits);
        w += text->length;
    } else {
        w += ZVFixTag::convert(h._tag, w);
    }
    *w++ = tagDelim;
    // Raw bytes are checked where they are stored (reading back what was just
    // written would stall on the stores). Numbers and UUIDs are written as
    // digits, signs, points, exponents or Base64, which hold no delimiter.
    // Texts first: they are most of a message, and a test of their own
    // keeps them out of the jump over the other types.
    const char* p = h._valuep;
    const char* raw;
    size_t n;
    const unsigned type = h._type;
    if (type == TagValuePair::String) [[likely]] {
        raw = p + h._capacitySize;
        n = h._bigCapacity ? load<uint16_t>(p) : static_cast<unsigned char>(*p);
    } else if (type == TagValuePair::Char) {
        if (bytes == ValueBytes::Checked && *p == pairDelim) [[unlikely]]
            return nullptr;
        *w = *p;
        w[1] = pairDelim;
        return w + 2;
    } else if (type == TagValuePair::Int32) {
        w = writeInteger(load<int32_t>(p), w);
        *w = pairDelim;
        return w + 1;
    } else if (type == TagValuePair::Double) {
        w = writeDoubleCached(load<double>(p), w);
        *w = pairDelim;
        return w + 1;
    } else if (type == TagValuePair::Int64) {
        w = writeInteger(load<int64_t>(p), w);
        *w = pairDelim;
        return w + 1;
    } else if (type == TagValuePair::Float) {
        w += kre::utility::convertToString<float>(load<float>(p), w);
        *w = pairDelim;
        return w + 1;
    } else if (type == TagValuePair::Uuid) {
        w += QVUuid(reinterpret_cast<const unsigned char*>(p)).asString(w);
        *w = pairDelim;
        return w + 1;
    } else {
        raw = p;
        n = h._capacity;
    }
    if (bytes == ValueBytes::Checked && holds(raw, n, pairDelim, source)) [[unlikely]]
        return nullptr;
    // A group's buffer has SPARE_BYTES behind its room and the output has
    // PairRoom beyond the capacity, so a short value moves as one block.
    if (source == ValueSource::Group && n <= TagValueGroup::SPARE_BYTES)
        std::memcpy(w, raw, TagValueGroup::SPARE_BYTES);
    else
        std::memcpy(w, raw, n);
    w += n;
    *w = pairDelim;
    return w + 1;
}

void writePair(const TagValuePair& d, TagValueGroup::OBuffer& out, char tagDelim, char pairDelim, ValueBytes bytes,
               ValueSource source = ValueSource::Any, const CommonTags::SlotTagText* text = nullptr)
{
    size_t room = size_t(d._header._capacity) + PairRoom;
    char* const start = out.getWritePointer(room);
    char* const w = writePairAt(d, start, tagDelim, pairDelim, bytes, source, text);
    if (w != nullptr)
        out.advanceWrite(size_t(w - start));
    else
        writeDelimitedValue(d, out, tagDelim, pairDelim);
}

// Whether `length` holds the byte count of the text of `data`, in the form a
// reader takes it (decimal digits).
bool frames(const TagValuePair& length, const TagValuePair& data) noexcept
{
    if (data.type() != TagValuePair::String) return false;
    const char* text;
    size_t n;
    data.value(text, n);
    const char* p = length._header._valuep;
    switch (length.type()) {
    case TagValuePair::String: {
        const char* digits;
        size_t k;
        length.value(digits, k);
        if (k == 0) return false;
        size_t count = 0;
        for (size_t i = 0; i < k; ++i) {
            if (static_cast<unsigned char>(digits[i] - '0') > 9) return false;
            count = count * 10 + size_t(digits[i] - '0');
            if (count > TagValuePair::MAX_CAPACITY) return false;
        }
        return count == n;
    }
    case TagValuePair::Int32: return load<int32_t>(p) >= 0 && size_t(load<int32_t>(p)) == n;
    case TagValuePair::Int64: return load<int64_t>(p) >= 0 && size_t(load<int64_t>(p)) == n;
    default: return false;
    }
}

// A length field and its data field go out together, length first; the
// data keeps its bytes only when the length in front of it frames them.
// `partner` is the other field of the two, or null when it does not go out.
void writeLengthAndData(const TagValuePair& d, int type, const TagValuePair* partner, TagValueGroup::OBuffer& out,
                        char tagDelim, char pairDelim)
{
    const bool isLength = type == ZVFixNonASCIITag::Length;
    const TagValuePair* length = isLength ? &d : partner;
    const TagValuePair* data = isLength ? partner : &d;
    if (length != nullptr) writePair(*length, out, tagDelim, pairDelim, ValueBytes::Checked);
    if (data != nullptr)
        writePair(*data, out, tagDelim, pairDelim,
                  length != nullptr && frames(*length, *data) ? ValueBytes::AsIs : ValueBytes::Checked);
    if (partner != nullptr) mark(*partner);
}

// The partner when it is to go out now: live and not written yet.
inline const TagValuePair* pendingPartner(const TagValuePair* p) noexcept
{
    return p != nullptr && p->isLive() && !isMarked(*p) ? p : nullptr;
}

// Writes a pair of a group at w without looking for the pair delimiter in
// its value (the caller checks the whole run once); the room is that of
// writePairAt.
[[gnu::always_inline]] inline char* writeSlotPairAt(const TagValuePair& d, char* w, char tagDelim, char pairDelim,
                                                    const CommonTags::SlotTagText& text)
{
    return writePairAt(d, w, tagDelim, pairDelim, ValueBytes::AsIs, ValueSource::Group, &text);
}

}

void TagValuePair::writeAsciiPair(QVMemoryOBuffer<8192>& out, char tagDelim, char pairDelim) const
{
    writePair(*this, out, tagDelim, pairDelim, ValueBytes::Checked);
}

void TagValueGroup::writeAscii(OBuffer& out, char tagDelim, char pairDelim, bool,
                               const ZVFixGroupMetaDataImpl* metadata) const
{
    ensurePairs();
    if (_serializableTags != nullptr)
        writeFilteredAscii<true>(out, tagDelim, pairDelim, metadata, nullptr, 0);
    else
        writeFilteredAscii<false>(out, tagDelim, pairDelim, metadata, nullptr, 0);
}

void TagValueGroup::writeAsciiAfter(OBuffer& out, TagValuePair* const* leading, size_t count, char tagDelim,
                                    char pairDelim) const
{
    // Without a filter and repeating groups, as nearly every message, the
    // run ends the text: the trailer goes out with it.
    if (_serializableTags == nullptr && !hasRepeatingGroups()) [[likely]]
        return writeRunAscii<false, false, true>(out, tagDelim, pairDelim, leading, count);
    writeAsciiAfterApart(out, leading, count, tagDelim, pairDelim);
}

void TagValueGroup::writeAsciiAfterSlots(OBuffer& out, uint32_t leadingSlots, char tagDelim, char pairDelim) const
{
    if (_serializableTags == nullptr && !hasRepeatingGroups() && wideRunServes(tagDelim, pairDelim)) [[likely]]
        return writeRunKnownRoomWide(out, pairDelim, leadingSlots, true);
    writeAsciiAfterSlotsApart(out, leadingSlots, tagDelim, pairDelim);
}

void TagValueGroup::writeAsciiAfterSlotsApart(OBuffer& out, uint32_t leadingSlots, char tagDelim,
                                              char pairDelim) const
{
    TagValuePair* leading[MaxLeadingSlots];
    writeAsciiAfter(out, leading, slotPairs(_commonPairs, leadingSlots, leading), tagDelim, pairDelim);
}

// Out of line: the message's common case above keeps no register.
[[gnu::noinline]] void TagValueGroup::writeAsciiAfterApart(OBuffer& out, TagValuePair* const* leading, size_t count,
                                                           char tagDelim, char pairDelim) const
{
    if (_serializableTags != nullptr)
        writeFilteredAscii<true>(out, tagDelim, pairDelim, nullptr, leading, count);
    else
        writeFilteredAscii<false>(out, tagDelim, pairDelim, nullptr, leading, count);
    appendTrailer(out, tagDelim, pairDelim);
}

template <bool Filtered>
void TagValueGroup::writeFilteredAscii(OBuffer& out, char tagDelim, char pairDelim,
                                       const ZVFixGroupMetaDataImpl* metadata, TagValuePair* const* leading,
                                       size_t count) const
{
    // Attributes lead, whatever the filter (after the caller's own pairs).
    if (metadata != nullptr) {
        writeLeadingAsciiChecked(out, leading, count, tagDelim, pairDelim);
        count = 0;
        for (int tag : metadata->_attributeList) {
            const TagValuePair* d = getTVPairPointer(tag);
            if (d == nullptr || !d->isLive() || isMarked(*d)) continue;
            const int type = ZVFixNonASCIITag::type(tag);
            if (type == ZVFixNonASCIITag::Ordinary) {
                d->writeAsciiPair(out, tagDelim, pairDelim);
            } else {
                const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(tag);
                const int partnerTag = type == ZVFixNonASCIITag::Length ? info->_dataTag : info->_lengthTag;
                writeLengthAndData(*d, type, pendingPartner(getTVPairPointer(partnerTag)), out, tagDelim, pairDelim);
            }
            mark(*d);
        }
    }

    // Only the attributes above leave marks on the slots for the run. Most
    // groups end with it, and its call ends this one.
    if (metadata == nullptr && !hasRepeatingGroups())
        return writeRunAscii<Filtered, false>(out, tagDelim, pairDelim, leading, count);
    if (metadata != nullptr)
        writeRunAscii<Filtered, true>(out, tagDelim, pairDelim, leading, count);
    else
        writeRunAscii<Filtered, false>(out, tagDelim, pairDelim, leading, count);

    if (hasRepeatingGroups()) writeAsciiGroups(out, tagDelim, pairDelim, metadata);
}

template void TagValueGroup::writeFilteredAscii<true>(OBuffer&, char, char, const ZVFixGroupMetaDataImpl*,
                                                      TagValuePair* const*, size_t) const;
template void TagValueGroup::writeFilteredAscii<false>(OBuffer&, char, char, const ZVFixGroupMetaDataImpl*,
                                                       TagValuePair* const*, size_t) const;

namespace {

// The text made at registration for a tag's slot, or one that serves no tag.
inline const CommonTags::SlotTagText& tagTextOf(int tag, unsigned numSlots) noexcept
{
    static constexpr CommonTags::SlotTagText NoText{};
    const unsigned k = CommonTags::slotOf(tag);
    return k != 0 && k <= numSlots ? CommonTags::slotTagTexts()[k] : NoText;
}

// The write position of a run in the output: room is taken as the pairs
// need it, so a run makes the output grow only when its pairs do not fit.
class RunRoom {
public:
    explicit RunRoom(TagValueGroup::OBuffer& out) : _out(out)
    {
        size_t room = 0;
        _segment = _w = out.getWritePointer(room);
        _end = _w + room;
    }
    // Where a pair of `capacity` goes.
    char* at(size_t capacity)
    {
        if (size_t(_end - _w) < capacity + PairRoom) [[unlikely]] {
            _out.advanceWrite(size_t(_w - _segment));
            size_t room = capacity + PairRoom;
            _segment = _w = _out.getWritePointer(room);
            _end = _w + room;
        }
        return _w;
    }
    void wrote(char* end) noexcept { _w = end; }
    // The offset in the output of what comes next.
    size_t position() const noexcept { return _out.pcount() + size_t(_w - _segment); }
    // Takes back what was written from `position` on.
    void rewind(size_t position)
    {
        if (position >= _out.pcount()) {
            _w = _segment + (position - _out.pcount());
            return;
        }
        _out.seek(position);
        size_t room = 0;
        _segment = _w = _out.getWritePointer(room);
        _end = _w + room;
    }
    // Hands the written bytes to the output.
    void close() noexcept
    {
        _out.advanceWrite(size_t(_w - _segment));
        _segment = _w;
    }

private:
    TagValueGroup::OBuffer& _out;
    char* _segment;
    char* _w;
    char* _end;
};

}

namespace {

bool processorWritesWide() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0;
#else
    return false;
#endif
}

TextWriteCode writeCodeAsked = TextWriteCode::Chosen;

}

std::atomic<textcode::State> textcode::state{Unchosen};

textcode::State textcode::choose() noexcept
{
    const State s = writeCodeAsked == TextWriteCode::Chosen && processorWritesWide() ? Wide : Baseline;
    state.store(s, std::memory_order_relaxed);
    return s;
}

TextWriteCode useTextWriteCode(TextWriteCode code) noexcept
{
    const TextWriteCode before = writeCodeAsked;
    writeCodeAsked = code;
    textcode::choose();
    return before;
}

// The slots the run's walk over the bound slots can write. The bits are
// summed in the registers: built for any x86-64, a bit count would be a
// call per word. Byte fields of up to 8 per word, at most 255 slots in all.
unsigned TagValueGroup::boundSlotCount() const noexcept
{
    static_assert(BOUND_SLOT_WORDS * 8 <= 255 && CommonTags::MAX_COMMON_TAGS <= 255);
    uint64_t bytes = 0;
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) {
        uint64_t x = _boundSlots[wd];
        if (x == 0) continue;
        x &= slotsOfWord(wd, _numCommonPairs);
        x -= (x >> 1) & 0x5555555555555555ull;
        x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
        bytes += (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    }
    return unsigned((bytes * 0x0101010101010101ull) >> 56);
}

// The leading pairs, the common slots in slot order and the pair set, as
// one run written without a look at the values; then the run is checked
// once: each pair wrote one pair delimiter, so any more mean that a value
// (or, for a delimiter that is a digit or a sign, a tag or a number text)
// holds one, and the run is written again pair by pair, each value checked.
// Marks of the slots are cleared only once the run stands, so that the
// second writing sees them as they were. A pair set with a marked pair or
// a length or data field is left to the pair-by-pair writing.
template <bool Filtered, bool Marks, bool Trailer>
void TagValueGroup::writeRunAscii(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                                  size_t count) const
{
    // Only the wide code chosen here, so that both ways are jumps. It
    // takes leading pairs in slots only.
    uint32_t leadingSlots;
    if (!Filtered && !Marks && wideRunServes(tagDelim, pairDelim) &&
        packSlots(_commonPairs, _numCommonPairs, leading, count, leadingSlots)) [[likely]]
        return writeRunKnownRoomWide(out, pairDelim, leadingSlots, Trailer);
    writeRunApart<Filtered, Trailer>(out, tagDelim, pairDelim, leading, count);
}

template void TagValueGroup::writeRunAscii<true, true>(OBuffer&, char, char, TagValuePair* const*, size_t) const;
template void TagValueGroup::writeRunAscii<true, false>(OBuffer&, char, char, TagValuePair* const*, size_t) const;
template void TagValueGroup::writeRunAscii<false, true>(OBuffer&, char, char, TagValuePair* const*, size_t) const;
template void TagValueGroup::writeRunAscii<false, false>(OBuffer&, char, char, TagValuePair* const*, size_t) const;
template void TagValueGroup::writeRunAscii<false, false, true>(OBuffer&, char, char, TagValuePair* const*,
                                                               size_t) const;

// Room for the whole run at once when the output has it: each pair takes at
// most its bytes in the buffer plus PairRoom. The slots are counted by all
// the group has first, and only when that does not fit by those bound, so
// that an output well filled already still takes the run at once.
[[gnu::always_inline]] inline char* TagValueGroup::runRoom(OBuffer& out, size_t count, bool withSet,
                                                           bool trailer) const
{
    const size_t others = count + (withSet ? _pairs.size() : 0);
    const size_t fixed = tagsBuffLen() + (trailer ? TrailerRoom : 0);
    size_t room = 0;
    char* const start = out.getWritePointer(room);
    const auto fits = [&](size_t slots) { return room >= fixed + (others + slots) * PairRoom; };
    return fits(_numCommonPairs) || fits(boundSlotCount()) ? start : nullptr;
}

template <bool Filtered, bool Trailer>
void TagValueGroup::writeRunApart(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                                  size_t count) const
{
    // The first write of the process chooses the code for those after it.
    if (textcode::state.load(std::memory_order_relaxed) == textcode::Unchosen) textcode::choose();
    const bool withSet = !needsLazyParse() && !_pairs.empty();
    if (CommonTags::lengthOrDataSlots()) [[unlikely]]
        return writeRunChecked<Filtered>(out, out.pcount(), tagDelim, pairDelim, leading, count, withSet, Trailer);
    if (tagDelim != pairDelim && madeTextsLack(pairDelim)) [[likely]] {
        if (char* const start = runRoom(out, count, withSet, Trailer)) [[likely]] {
            const size_t begin = out.pcount();
            if (writeRunKnownRoom<Filtered, false, true>(out, start, tagDelim, pairDelim, leading, count, 0, withSet,
                                                         Trailer))
                return;
            return writeRunChecked<Filtered>(out, begin, tagDelim, pairDelim, leading, count, withSet, Trailer);
        }
    }
    writeRunCounted<Filtered>(out, tagDelim, pairDelim, leading, count, 0, Trailer);
}

// The run where room is taken as the pairs need it.
template <bool Filtered>
void TagValueGroup::writeRunCounted(OBuffer& out, char tagDelim, char pairDelim, TagValuePair* const* leading,
                                    size_t count, uint32_t leadingSlots, bool trailer) const
{
    const size_t begin = out.pcount();
    RunRoom run(out);
    size_t written = 0;
    const TagValuePair* const pairs = _commonPairs;
    const unsigned numPairs = _numCommonPairs;
    const CommonTags::SlotTagText* const texts = slotTagTexts();
    const auto writeLeading = [&](const TagValuePair& d, const CommonTags::SlotTagText& text) {
        if (!d.isLive()) return;
        run.wrote(writeSlotPairAt(d, run.at(d._header._capacity), tagDelim, pairDelim, text));
        ++written;
        mark(d);
    };
    for (; leadingSlots != 0; leadingSlots >>= 8) writeLeading(pairs[leadingSlots & 0xFF], texts[leadingSlots & 0xFF]);
    for (size_t i = 0; i < count; ++i) writeLeading(*leading[i], tagTextOf(leading[i]->tag(), numPairs));

    uint64_t marked[BOUND_SLOT_WORDS] = {};
    bool anyMarked = false;
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) {
        for (uint64_t bits = _boundSlots[wd]; bits != 0; bits &= bits - 1) {
            const unsigned k = wd * 64 + unsigned(std::countr_zero(bits));
            if (k - 1 >= numPairs) continue;
            const TagValuePair& d = pairs[k];
            if (isMarked(d)) [[unlikely]] {
                marked[wd] |= bits & (0 - bits);
                anyMarked = true;
                continue;
            }
            if (!d.isLive()) continue;
            if (Filtered && !passesFilter(d.tag())) continue;
            run.wrote(writeSlotPairAt(d, run.at(d._header._capacity), tagDelim, pairDelim, texts[k]));
            ++written;
        }
    }

    const bool withSet = !needsLazyParse() && !_pairs.empty();
    bool plainSet = withSet;
    if (withSet) {
        static constexpr CommonTags::SlotTagText NoText{};
        const size_t setBegin = run.position();
        size_t setWritten = 0;
        _pairs.foreach([&](int, const TagValuePair& d) {
            if (!plainSet) return;
            const SetPairStep step = setPairStep(d, [this](int tag) { return !Filtered || passesFilter(tag); });
            if (step != SetPairStep::Write) {
                plainSet = step != SetPairStep::Checked;
                return;
            }
            run.wrote(writeSlotPairAt(d, run.at(d._header._capacity), tagDelim, pairDelim, NoText));
            ++setWritten;
        });
        if (plainSet)
            written += setWritten;
        else
            run.rewind(setBegin);
    }
    run.close();

    const char* const text = out.getBuffer() + begin;
    if (tagDelim != pairDelim && countByte(text, out.getBuffer() + out.pcount(), pairDelim) == written) [[likely]] {
        if (anyMarked) {
            for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd)
                for (uint64_t bits = marked[wd]; bits != 0; bits &= bits - 1)
                    takeMark(pairs[wd * 64 + unsigned(std::countr_zero(bits))]);
        }
        if (withSet && !plainSet) writeSetAsciiChecked<Filtered>(out, tagDelim, pairDelim);
        if (trailer) appendTrailer(out, tagDelim, pairDelim);
        return;
    }
    writeRunChecked<Filtered>(out, begin, tagDelim, pairDelim, leading, count, withSet, trailer);
}

// The run of writeRunAscii at `start`, where the output has room for all of
// it: no room taken per pair, and each value tested for the pair delimiter
// as it is copied (no other text can hold it). False, nothing kept and no
// mark changed but those of the leading pairs, when a value holds it.
template <bool Filtered, bool Wide, bool Marks>
bool TagValueGroup::writeRunKnownRoom(OBuffer& out, char* start, char tagDelim, char pairDelim,
                                      TagValuePair* const* leading, size_t count, uint32_t leadingSlots,
                                      bool withSet, bool trailer) const
{
    const TagValuePair* const pairs = _commonPairs;
    const CommonTags::SlotTagText* const texts = slotTagTexts();
    const unsigned numPairs = _numCommonPairs;
    // The first word's slots for the walk below in a register: the leading
    // pairs' bits taken off in memory would hold the walk's start back by a
    // load and a store each (slot 0 is none). Each word is read on its own:
    // a build just before stored them a word at a time, and one wider load
    // of several would wait for those stores to reach the cache.
    uint64_t bits = _boundSlots[0] & ~uint64_t(1);
    uint64_t later[BOUND_SLOT_WORDS - 1];
    for (unsigned wd = 1; wd < BOUND_SLOT_WORDS; ++wd) later[wd - 1] = markWord(_boundSlots[wd]);
    const auto leaveOut = [&](size_t k) {
        const uint64_t bit = uint64_t(1) << (k & 63);
        if (k < 64)
            bits &= ~bit;
        else
            later[(k >> 6) - 1] &= ~bit;
    };
    // The wide code runs with the FIX tag delimiter only: as a constant it
    // takes no register.
    const char tagByte = Wide ? ZVFixProtocol::_tagByte : tagDelim;
    // Where the last pair delimiter went, as the slots' writing keeps it.
    char* last = start - 1;
    uint64_t marked[BOUND_SLOT_WORDS] = {};
    bool anyMarked = false;
    DelimiterCheck check(pairDelim);
    {
        // Leading pairs by their slots: each is left out of the walk below,
        // and its pair and text are found as there.
        static_assert(sizeof(TagValuePair) == 2 * sizeof(CommonTags::SlotTagText));
        for (; leadingSlots != 0; leadingSlots >>= 8) {
            const unsigned k = leadingSlots & 0xFF;
            size_t at = k * sizeof(CommonTags::SlotTagText);
            asm("" : "+r"(at));
            const TagValuePair& d =
                *reinterpret_cast<const TagValuePair*>(reinterpret_cast<const char*>(pairs) + 2 * at);
            const auto& text =
                *reinterpret_cast<const CommonTags::SlotTagText*>(reinterpret_cast<const char*>(texts) + at);
            last = writeBoundSlotTo<Wide>(d, last, tagByte, check, text);
            leaveOut(k);
        }
        // A leading pair in a slot is left out of the slots' walk; one in
        // the pair set is marked, as the pair-by-pair writing marks it. Its
        // slot is found as slotOfPair finds it, but from the values held
        // here: for the compiler, what the run writes could be the group's
        // fields.
        const uintptr_t slotsSpan = uintptr_t(numPairs) * sizeof(TagValuePair);
        for (TagValuePair* const* it = leading; it != leading + count; ++it) {
            const TagValuePair& d = **it;
            if (const uintptr_t at = uintptr_t(&d) - uintptr_t(pairs); at - 1 < slotsSpan) {
                // The text by the pair's offset, half of it (see the walk below).
                static_assert(sizeof(TagValuePair) == 2 * sizeof(CommonTags::SlotTagText));
                const auto& text =
                    *reinterpret_cast<const CommonTags::SlotTagText*>(reinterpret_cast<const char*>(texts) + at / 2);
                last = writeBoundSlotTo<Wide>(d, last, tagByte, check, text);
                leaveOut(at / sizeof(TagValuePair));
            } else if (d.isLive()) {
                last = writeKnownPairAt<Wide>(d, last + 1, tagByte, check, &tagTextOf(d.tag(), numPairs)) - 1;
                mark(d);
            }
        }
        // Only the words this group's slots reach, and in them only its
        // slots (slot 0 is none).
        const unsigned lastWord = numPairs >> 6;
        const uint64_t lastSlots = (uint64_t(2) << (numPairs & 63)) - 1;
        if (lastWord == 0)
            bits &= lastSlots;
        else
            later[lastWord - 1] &= lastSlots;
        // One walk over the words, the tables' places stepped a word at a
        // time, so that nothing is made again per word.
        const TagValuePair* wordPairs = pairs;
        const CommonTags::SlotTagText* wordTexts = texts;
        unsigned wd = 0;
        for (;;) {
            asm("" : "+r"(wordPairs), "+r"(wordTexts));
            for (; bits != 0; bits &= bits - 1) {
                // One offset for both tables, the pair's twice the text's,
                // so that each is one address step.
                static_assert(sizeof(TagValuePair) == 2 * sizeof(CommonTags::SlotTagText));
                size_t at = lowestBit(bits) * sizeof(CommonTags::SlotTagText);
                asm("" : "+r"(at));
                const TagValuePair& d =
                    *reinterpret_cast<const TagValuePair*>(reinterpret_cast<const char*>(wordPairs) + 2 * at);
                const auto& text =
                    *reinterpret_cast<const CommonTags::SlotTagText*>(reinterpret_cast<const char*>(wordTexts) + at);
                if (Marks && isMarked(d)) [[unlikely]] {
                    marked[wd] |= bits & (0 - bits);
                    anyMarked = true;
                    continue;
                }
                if (Filtered && !passesFilter(d.tag())) continue;
                last = writeBoundSlotTo<Wide>(d, last, tagByte, check, text);
            }
            if (wd == lastWord) break;
            bits = later[wd++];
            wordPairs += 64;
            wordTexts += 64;
        }
    }

    char* w = last + 1;
    bool plainSet = withSet;
    if (withSet) {
        char* const setStart = w;
        // As setPairStep, but a descriptor without a value is told apart
        // among the rare types only, as for a slot. Marks in the set come
        // from attributes or leading pairs of the set only.
        const bool setMarks = Marks || count != 0;
        plainSet = _pairs.every([&](int, const TagValuePair& d) {
            if (setMarks && isMarked(d)) return false;
            const int tag = d._header._tag;
            if (Filtered && (tag <= 0 || !passesFilter(tag))) return true;
            const char* const p = d._header._valuep;
            const unsigned type = d._header._type;
            char* v;
            if (static_cast<unsigned>(tag) < setTagTexts.size()) [[likely]] {
                const uint64_t text = setTagTexts[size_t(tag)];
                // None, or a length or data field.
                if (text == 0) [[unlikely]]
                    return tag == 0;
                std::memcpy(w, &text, sizeof text);
                v = w + (text >> 56);
                if constexpr (!Wide) v[-1] = tagByte;
            } else {
                if (tag <= 0) return true;
                v = writeTag(tag, w);
                *v++ = tagByte;
            }
            w = writeKnownValueAt<Wide, true>(d, p, type, v, check, w);
            return true;
        });
        // A delimiter met in a set left to the checked path sends the whole
        // run there, which writes the same bytes.
        if (!plainSet) w = setStart;
    }
    if (check.hits != 0) [[unlikely]]
        return false;
    // The trailer in the run's room, unless the set goes out after it.
    const bool setApart = withSet && !plainSet;
    if (trailer && !setApart) w = writeTrailerAt(w, tagByte, pairDelim);
    out.advanceWrite(size_t(w - start));
    if (anyMarked) {
        for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd)
            for (uint64_t bits = marked[wd]; bits != 0; bits &= bits - 1)
                takeMark(pairs[wd * 64 + unsigned(std::countr_zero(bits))]);
    }
    if (setApart) {
        writeSetAsciiChecked<Filtered>(out, tagDelim, pairDelim);
        if (trailer) appendTrailer(out, tagDelim, pairDelim);
    }
    return true;
}

// Everything the run calls is built into it with the wide instructions,
// but for the steps kept out of line.
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]]
#endif
void TagValueGroup::writeRunKnownRoomWide(OBuffer& out, char pairDelim, uint32_t leadingSlots, bool trailer) const
{
    constexpr char tagDelim = ZVFixProtocol::_tagByte;
    const bool withSet = !needsLazyParse() && !_pairs.empty();
    char* const start = runRoom(out, size_t(std::bit_width(leadingSlots) + 7) / 8, withSet, trailer);
    if (start == nullptr) [[unlikely]]
        return writeRunCounted<false>(out, tagDelim, pairDelim, nullptr, 0, leadingSlots, trailer);
    const size_t begin = out.pcount();
#if defined(__x86_64__)
    if (writeRunKnownRoom<false, true, false>(out, start, tagDelim, pairDelim, nullptr, 0, leadingSlots, withSet,
                                              trailer)) [[likely]]
        return;
#else
    if (writeRunKnownRoom<false, false, false>(out, start, tagDelim, pairDelim, nullptr, 0, leadingSlots, withSet,
                                               trailer)) [[likely]]
        return;
#endif
    TagValuePair* leading[MaxLeadingSlots];
    writeRunChecked<false>(out, begin, tagDelim, pairDelim, leading, slotPairs(_commonPairs, leadingSlots, leading),
                           withSet, trailer);
}

// The run again from `begin`, pair by pair, each value checked.
template <bool Filtered>
void TagValueGroup::writeRunChecked(OBuffer& out, size_t begin, char tagDelim, char pairDelim,
                                    TagValuePair* const* leading, size_t count, bool withSet, bool trailer) const
{
    out.seek(begin);
    writeLeadingAsciiChecked(out, leading, count, tagDelim, pairDelim);
    writeSlotsAsciiChecked<Filtered>(out, tagDelim, pairDelim);
    if (withSet) writeSetAsciiChecked<Filtered>(out, tagDelim, pairDelim);
    if (trailer) appendTrailer(out, tagDelim, pairDelim);
}

// The slots pair by pair, each value checked for the pair delimiter before
// it goes out.
template <bool Filtered>
void TagValueGroup::writeSlotsAsciiChecked(OBuffer& out, char tagDelim, char pairDelim) const
{
    const CommonTags::SlotTagText* const texts = slotTagTexts();
    for (unsigned wd = 0; wd < BOUND_SLOT_WORDS; ++wd) {
        for (uint64_t bits = _boundSlots[wd]; bits != 0; bits &= bits - 1) {
            const unsigned k = wd * 64 + unsigned(std::countr_zero(bits));
            if (k == 0 || k > _numCommonPairs) continue;
            const TagValuePair& d = _commonPairs[k];
            if (takeMark(d) || !d.isLive()) continue;
            if (Filtered && !passesFilter(d.tag())) continue;
            if (ZVFixNonASCIITag::type(d.tag()) != ZVFixNonASCIITag::Ordinary) [[unlikely]] {
                writeFramingAscii<Filtered>(d, out, tagDelim, pairDelim);
                continue;
            }
            writePair(d, out, tagDelim, pairDelim, ValueBytes::Checked, ValueSource::Group, &texts[k]);
        }
    }
}

// A length or a data field with its partner, in a slot or in the set.
template <bool Filtered>
[[gnu::noinline]] void TagValueGroup::writeFramingAscii(const TagValuePair& d, OBuffer& out, char tagDelim,
                                                        char pairDelim) const
{
    const int type = ZVFixNonASCIITag::type(d.tag());
    const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(d.tag());
    if (info == nullptr) return;
    const int partnerTag = type == ZVFixNonASCIITag::Length ? info->_dataTag : info->_lengthTag;
    // Found as the walks find pairs: a slot holds a value only when bound.
    const TagValuePair* found = commonPair(partnerTag);
    if (found != nullptr) {
        const unsigned k = slotOf(partnerTag);
        if (((_boundSlots[k >> 6] >> (k & 63)) & 1) == 0) found = nullptr;
    } else if (!needsLazyParse()) {
        found = _pairs.find(partnerTag);
    }
    const TagValuePair* partner = !Filtered || passesFilter(partnerTag) ? pendingPartner(found) : nullptr;
    writeLengthAndData(d, type, partner, out, tagDelim, pairDelim);
}

// The pair set pair by pair, a length field and its data field together.
// Out of line: the runs that hand their set to it are built whole.
template <bool Filtered>
[[gnu::noinline]] void TagValueGroup::writeSetAsciiChecked(OBuffer& out, char tagDelim, char pairDelim) const
{
    _pairs.foreach([&](int, const TagValuePair& d) {
        if (takeMark(d) || d.tag() <= 0 || !d.isLive()) return;
        const int tag = d.tag();
        if (Filtered && !passesFilter(tag)) return;
        if (ZVFixNonASCIITag::type(tag) == ZVFixNonASCIITag::Ordinary) {
            writePair(d, out, tagDelim, pairDelim, ValueBytes::Checked, ValueSource::Group);
            return;
        }
        writeFramingAscii<Filtered>(d, out, tagDelim, pairDelim);
    });
}

// The caller's own pairs pair by pair, each marked so that the slots leave
// it out.
void TagValueGroup::writeLeadingAsciiChecked(OBuffer& out, TagValuePair* const* leading, size_t count,
                                             char tagDelim, char pairDelim) const
{
    for (size_t i = 0; i < count; ++i) {
        const TagValuePair& d = *leading[i];
        if (!d.isLive()) continue;
        writePair(d, out, tagDelim, pairDelim, ValueBytes::Checked, ValueSource::Group,
                  &tagTextOf(d.tag(), _numCommonPairs));
        mark(d);
    }
}

void TagValueGroup::writeAsciiGroups(OBuffer& out, char tagDelim, char pairDelim,
                                     const ZVFixGroupMetaDataImpl* metadata) const
{
    if (metadata == nullptr) {
        // Filed under the MsgType value: the text of 35 is the key.
        std::string type;
        if (!getPair(35, type)) return;
        metadata = ZVFixGroupMetaData::lookupImpl(type);
        if (metadata == nullptr) return;
    }
    for (const auto& [noTag, entries] : *_groupsPtr) {
        const ZVFixRepeatingGroupMetaData* group = metadata->getRepeatingGroupMetaDataByNoTag(noTag);
        if (group == nullptr) continue;
        const ZVFixGroupMetaDataImpl* entryMetadata = ZVFixGroupMetaData::lookupImpl(group->entryMessageType());
        if (group->isStandard()) writeCountPair(out, noTag, entries.size(), tagDelim, pairDelim);
        for (const RepeatingGroupEntryPtr& entry : entries) {
            // Entries follow the parent's filter, also when it has none, so
            // that a filter of an earlier pass does not stick to them.
            entry->setSerializableTags(_serializableTags, _allowAllStdTags);
            entry->writeAscii(out, tagDelim, pairDelim, false, entryMetadata);
        }
        if (!group->isStandard()) writeCountPair(out, noTag, entries.size(), tagDelim, pairDelim);
    }
}

std::string TagValueGroup::asAsciiBuffer(char pairDelim, bool stampDefaultTags) const
{
    OBuffer out;
    writeAscii(out, ZVFixProtocol::_tagByte, pairDelim, stampDefaultTags, nullptr);
    return out.asString();
}

std::string TagValueGroup::asString() const { return asAsciiBuffer(';', false); }

}
