#pragma once
// One tag/value pair of a binary FIX buffer.
//
// Buffer: 8-byte prefix (magic 0xF1C5B10C, version 0x00010002, little-endian),
// then pairs back to back. A pair is
//   indicator  1 byte: bit 7 big capacity, bits 6-5 tag size (1..3), bits 4-0 value type
//   capacity   1 byte, or 2 bytes little-endian when big
//   tag        tag-size bytes, little-endian
//   value area capacity bytes
// A reader skips a pair by its capacity; the value at the start of the area
// may be shorter than the area. Values are unaligned: every access goes
// through memcpy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <QVTools/QVMemoryBuffer.h>
#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/TagValueBuffer.h>

namespace kre::fix::bin {

class TagValuePair {
public:
    enum ValueType : unsigned char {
        Undefined = 0,
        RepeatingGroup = 1,
        RepeatingGroupEntry = 2,
        String = 10,
        Char = 11,
        Int32 = 12,
        Float = 13,
        Double = 14,
        Int64 = 15,
        Uuid = 16,
        ValueTypeSize = 17, // count of names in the name table; never a pair's type
        Invalid = 31        // erased
    };

    enum AttributeStatus : unsigned char { Unknown = 0, Attribute = 1 };

    static constexpr unsigned char TYPE_MASK = 0x1F;
    static constexpr unsigned char BIG_CAPACITY_BIT = 0x80;
    static constexpr size_t MAX_CAPACITY = 0xFFFF;
    // Longest text one pair holds: the largest capacity less a 2-byte prefix.
    static constexpr size_t MAX_STRING_LENGTH = MAX_CAPACITY - 2;
    // Longest text with a 1-byte length prefix.
    static constexpr size_t MAX_SHORT_STRING_LENGTH = 254;

    struct Header {
        bool _bigCapacity;
        uint8_t _capacitySize; // width of the capacity field and of a String length prefix
        uint8_t _tagSize;
        uint8_t _size; // header bytes
        uint8_t _type;
        uint16_t _capacity;
        int32_t _tag;
        char* _valuep; // start of the value area; the header is at _valuep - _size

        // Writes the header at pairStart, points _valuep behind it and
        // returns _size. A _tagSize outside 1..3 writes no tag bytes.
        size_t write(char* pairStart) noexcept;

        static uint8_t getTagSize(int tag) noexcept
        {
            const auto t = static_cast<uint32_t>(tag);
            return t <= 0xFF ? 1 : t <= 0xFFFF ? 2 : 3;
        }
        static uint8_t getHeaderSize(int tag, bool bigCapacity) noexcept
        {
            return static_cast<uint8_t>(1 + (bigCapacity ? 2 : 1) + getTagSize(tag));
        }
        static int getTagFromBuffer(const char* p, unsigned char tagSize) noexcept
        {
            const auto* u = reinterpret_cast<const unsigned char*>(p);
            int tag = u[0];
            if (tagSize >= 2) tag += u[1] << 8;
            if (tagSize == 3) tag += u[2] << 16;
            return tag;
        }

        // init for a pair with a 1-byte capacity field, and _valuep, in one
        // header store made of two words (padding zeroed); `tagSize` is
        // getTagSize(tag).
        void initShort(int tag, uint8_t tagSize, ValueType type, size_t capacity, char* valuep) noexcept;

        // Fills the header fields of a new pair (not _valuep).
        void init(int tag, ValueType type, size_t capacity) noexcept
        {
            _bigCapacity = capacity > 0xFF;
            _capacitySize = _bigCapacity ? 2 : 1;
            _tagSize = getTagSize(tag);
            _size = static_cast<uint8_t>(1 + _capacitySize + _tagSize);
            _type = type;
            _capacity = static_cast<uint16_t>(capacity);
            _tag = tag;
        }
    };

    Header _header{};
    uint32_t _offsetInMsgBuff = 0;
    AttributeStatus _attributeStatus = Unknown;

    // Why a received pair was refused; Ok when it is sound.
    enum DecodeResult : unsigned char {
        Ok = 0,
        HeaderPastEnd,
        NoTagSize,
        NoTag,
        ValuePastEnd,
        ValueWiderThanCapacity,
        StringPastCapacity,
        GroupsTooDeep
    };
    static const char* decodeResultText(DecodeResult r) noexcept;

    // Decodes the header of the pair at p without reading at or beyond end
    // and checks that the pair lies within [p, end): header, value area, a
    // fixed-size value's width, a String's length prefix and text. Only the
    // header fields and _valuep of `h` are set, and only on Ok.
    static DecodeResult decodeHeader(const char* p, const char* end, Header& h) noexcept;
    // decodeHeader of a pair with a 1-byte capacity field, the form of nearly
    // every pair, inline: true, `h` set as decodeHeader sets it, when the pair
    // is of that form and sound; false, `h` untouched, for decodeHeader to
    // decide otherwise.
    [[gnu::always_inline]] static bool decodeShortHeader(const char* p, const char* end, Header& h) noexcept
    {
        // Bytes of a fixed-size value by type (0: not fixed-size); String apart.
        static constexpr uint8_t widths[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 4, 8, 8, 16};
        if (end - p < 3) return false;
        const auto ind = static_cast<unsigned char>(p[0]);
        const unsigned t = (ind >> 5) & 3;
        const size_t headerSize = 2 + t;
        if ((ind & BIG_CAPACITY_BIT) != 0 || t == 0 || size_t(end - p) < headerSize) return false;
        const unsigned capacity = static_cast<unsigned char>(p[1]);
        const int tag = Header::getTagFromBuffer(p + 2, static_cast<unsigned char>(t));
        if (tag == 0 || size_t(end - p) - headerSize < capacity) return false;
        const unsigned type = ind & TYPE_MASK;
        char* const valuep = const_cast<char*>(p) + headerSize;
        if (type == String) {
            if (capacity < 1 || static_cast<unsigned char>(*valuep) > capacity - 1) return false;
        } else if (capacity < widths[type]) {
            return false;
        }
        h.initShort(tag, static_cast<uint8_t>(t), static_cast<ValueType>(type), capacity, valuep);
        return true;
    }
    // The same without the checks of the value by its type: for pairs whose
    // type code readers do not look at (group pairs and entries). An entry's
    // tag only names its first tag, so `tagZeroAllowed` lets an entry
    // written without one be read back.
    static DecodeResult decodeFrame(const char* p, const char* end, Header& h, bool tagZeroAllowed = false) noexcept;

    // Header::initShort, the offset and no mark: every byte a reader looks
    // at, whatever the descriptor held before.
    void bindShort(int tag, uint8_t tagSize, ValueType type, size_t capacity, char* valuep, uint32_t offset) noexcept;

    // Decodes the (trusted) pair header at pairStart into this descriptor and
    // binds it there with the given offset in the message; returns the tag.
    int setBuffOffset(char* pairStart, unsigned offset) noexcept;

    // A value is bound, and live unless erased.
    bool hasValue() const noexcept { return _header._valuep != nullptr; }
    bool isLive() const noexcept { return _header._valuep != nullptr && _header._type != Invalid; }
    int tag() const noexcept { return _header._tag; }
    ValueType type() const noexcept { return static_cast<ValueType>(_header._type); }
    char* headerStart() const noexcept { return _header._valuep - _header._size; }
    size_t totalSize() const noexcept { return size_t(_header._size) + _header._capacity; }

    // Sets the type in the descriptor and in the indicator byte.
    void setType(ValueType t) noexcept
    {
        _header._type = t;
        char* ind = headerStart();
        storeBytes(ind, static_cast<char>((static_cast<unsigned char>(*ind) & 0xE0) | t));
    }
    // Marks a live value erased; false when there was none. The bytes stay.
    bool markErased() noexcept
    {
        if (!isLive()) return false;
        setType(Invalid);
        return true;
    }

    // Byte width a value of the type occupies (String: length + prefix);
    // the capacity for any other type.
    size_t usedSize() const noexcept;

    // Typed reads: false for no value, an erased value, a type outside
    // String..Uuid, or a text that does not convert; the target is then left
    // alone. A value of another binary type is converted after the
    // type-mismatch warning; a text converts silently. A char is read from a
    // text of exactly one byte, that byte (no escapes).
    bool value(char& v) const;
    bool value(int& v) const;
    bool value(unsigned int& v) const;
    bool value(long& v) const;
    bool value(unsigned long& v) const;
    bool value(float& v) const;
    bool value(double& v) const;
    bool value(QVUuid& v) const;
    bool value(std::string& v) const;
    // Raw views of the stored bytes; no conversion, no warning.
    bool value(TagValueBuffer& v) const noexcept;
    bool value(const char*& start, size_t& length) const noexcept;
    // The raw view of a text with a 1-byte length prefix, the view nearly
    // every read takes, inline; false for any other value (value() decides).
    [[gnu::always_inline]] bool shortTextView(const char*& start, size_t& length) const noexcept
    {
        const char* p = _header._valuep;
        if (p == nullptr || _header._type != String || _header._bigCapacity) return false;
        start = p + 1;
        length = static_cast<unsigned char>(*p);
        return true;
    }

    // In-place writes: false when the capacity is too small (nothing changes).
    bool setValue(const char& v) noexcept { return storeFixed(&v, 1, Char); }
    bool setValue(const int& v) noexcept { return storeFixed(&v, 4, Int32); }
    bool setValue(const unsigned int& v) noexcept { return storeFixed(&v, 4, Int32); }
    bool setValue(const long& v) noexcept { return storeFixed(&v, 8, Int64); }
    bool setValue(const unsigned long& v) noexcept { return storeFixed(&v, 8, Int64); }
    bool setValue(const float& v) noexcept { return storeFixed(&v, 4, Float); }
    bool setValue(const double& v) noexcept { return storeFixed(&v, 8, Double); }
    bool setValue(const QVUuid& v) noexcept { return storeFixed(v.asRawBytes(), 16, Uuid); }
    bool setValue(const std::string& v) noexcept { return storeText(v.data(), v.size()); }
    bool storeText(const char* text, size_t length) noexcept;
    // storeText for a pair with a 1-byte capacity field, the form of nearly
    // every text, inline; false when the pair has no value, a 2-byte field,
    // or too little room (storeText then fails too, or decides).
    [[gnu::always_inline]] bool storeShortText(const char* text, size_t length) noexcept
    {
        return _header._valuep != nullptr && storeHeldShortText(text, length);
    }
    // The same for a descriptor whose capacity is 0 when it holds no value,
    // as every descriptor a group makes or empties: the capacity test then
    // refuses it.
    [[gnu::always_inline]] bool storeHeldShortText(const char* text, size_t length) noexcept
    {
        char* p = _header._valuep;
        if (_header._bigCapacity || length >= _header._capacity) return false;
        storeBytes(p, static_cast<char>(static_cast<unsigned char>(length)));
        copyShort(p + 1, text, length);
        if (_header._type != String) setType(String);
        return true;
    }
    // Stores of pair bytes go out as these: a char store may alias every
    // field of the group and its descriptors, and would make the compiler
    // reload them after each one. Every read of pair bytes is a char read,
    // which sees these stores.
    template <class T>
    struct [[gnu::packed]] StoredBytes {
        T bits;
    };
    struct Block16 {
        uint64_t low, high;
    };
    template <class T>
    [[gnu::always_inline]] static void storeBytes(char* to, T bits) noexcept
    {
        reinterpret_cast<StoredBytes<T>*>(to)->bits = bits;
    }
    // memmove of n bytes; up to 32 without a library call. Every byte is
    // loaded before the first store, so the ranges may overlap.
    [[gnu::always_inline]] static void copyShort(char* to, const char* from, size_t n) noexcept
    {
        if (n > 16 && n <= 32) {
            Block16 a, b;
            std::memcpy(&a, from, 16);
            std::memcpy(&b, from + n - 16, 16);
            storeBytes(to, a);
            storeBytes(to + n - 16, b);
        } else if (n >= 8 && n <= 16) {
            uint64_t a, b;
            std::memcpy(&a, from, 8);
            std::memcpy(&b, from + n - 8, 8);
            storeBytes(to, a);
            storeBytes(to + n - 8, b);
        } else if (n >= 4 && n < 8) {
            uint32_t a, b;
            std::memcpy(&a, from, 4);
            std::memcpy(&b, from + n - 4, 4);
            storeBytes(to, a);
            storeBytes(to + n - 4, b);
        } else if (n > 32) {
            std::memmove(to, from, n);
        } else if (n != 0) {
            const char a = from[0], b = from[n / 2], c = from[n - 1];
            storeBytes(to, a);
            storeBytes(to + n / 2, b);
            storeBytes(to + n - 1, c);
        }
    }

    // Appends the pair as text FIX: tag, tag delimiter, value, pair delimiter.
    // Numbers in decimal, a Uuid in Base64 (legacy_mode decides the form),
    // a type without a text form as its raw bytes. A text or raw value that
    // holds the pair delimiter is left out with one Error when the delimiter
    // is the FIX one, and written with the delimiter escaped (\xHH) otherwise.
    void writeAsciiPair(QVMemoryOBuffer<8192>& out, char tagDelim, char pairDelim) const;

    // Logs the type-mismatch warning when the stored type is not `expected`
    // and, on development and QA hosts without
    // "BFIX_NO_ABORT_ON_TYPE_MISMATCH", ends the process.
    void warnValueTypeMismatch(ValueType expected, const std::string& extra) const;

    static const std::string& getValueTypeString(int type);
    static int getValueTypeEnum(const std::string& name);

    // Whether the type-mismatch warning ends the process (read once at load).
    static bool abortsOnTypeMismatch();

private:
    bool storeFixed(const void* bytes, size_t width, ValueType t) noexcept
    {
        if (_header._valuep == nullptr || _header._capacity < width) return false;
        copyShort(_header._valuep, static_cast<const char*>(bytes), width);
        if (_header._type != t) setType(t);
        return true;
    }
    template <class T, class FromOther>
    bool numericValue(T& v, ValueType own, FromOther fromOther) const;
};

static_assert(sizeof(TagValuePair) == 32, "a descriptor is 32 bytes");

inline void TagValuePair::bindShort(int tag, uint8_t tagSize, ValueType type, size_t capacity, char* valuep,
                                    uint32_t offset) noexcept
{
    static_assert(offsetof(TagValuePair, _offsetInMsgBuff) == 24 && offsetof(TagValuePair, _attributeStatus) == 28,
                  "the offset and the mark are the descriptor's last word");
    _header.initShort(tag, tagSize, type, capacity, valuep);
    // The offset, no mark and the padding in one store.
    storeBytes(reinterpret_cast<char*>(this) + 24, uint64_t(offset));
}

inline void TagValuePair::Header::initShort(int tag, uint8_t tagSize, ValueType type, size_t capacity,
                                           char* valuep) noexcept
{
    static_assert(offsetof(Header, _bigCapacity) == 0 && offsetof(Header, _capacitySize) == 1 &&
                      offsetof(Header, _tagSize) == 2 && offsetof(Header, _size) == 3 && offsetof(Header, _type) == 4 &&
                      offsetof(Header, _capacity) == 6 && offsetof(Header, _tag) == 8 && offsetof(Header, _valuep) == 16,
                  "the words below follow the header's layout");
    const uint64_t low = uint64_t(1) << 8 | uint64_t(tagSize) << 16 | uint64_t(2 + tagSize) << 24 |
                         uint64_t(type) << 32 | uint64_t(static_cast<uint16_t>(capacity)) << 48;
    const uint64_t high = static_cast<uint32_t>(tag);
    // Made apart and stored as a header: a char store to the descriptor
    // would also make the compiler reload the group's fields.
    Header h;
    std::memcpy(&h, &low, 8);
    std::memcpy(reinterpret_cast<char*>(&h) + 8, &high, 8);
    h._valuep = valuep;
    *this = h;
}

}
