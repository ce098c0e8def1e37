#include "TagValuePair.h"

#include <QVBase/QVHashMap.h>
#include <ZV/fixTag/ZVFixTag.h>
#include <ZV/utility/core/EnvironmentVariable.h>
#include <ZV/utility/core/StringConverter.h>
#include <ZV/utility/core/StringConverterNumberUtil.h>
#include <ZV/utility/core/Util.h>
#include <toolkit/QVLog.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace kre::fix::bin {

namespace {

struct ValueTypeNames {
    std::string undefined = "Undefined";
    std::string invalid = "Invalid";
    std::string table[TagValuePair::ValueTypeSize];
    QVDefaultHashMap<std::string, int> byName;

    ValueTypeNames()
    {
        for (auto& n : table) n = undefined;
        const std::pair<int, const char*> named[] = {
            {TagValuePair::Undefined, "Undefined"}, {TagValuePair::RepeatingGroup, "RepeatingGroup"},
            {TagValuePair::RepeatingGroupEntry, "RepeatingGroupEntry"}, {TagValuePair::String, "String"},
            {TagValuePair::Char, "Char"}, {TagValuePair::Int32, "Int32"}, {TagValuePair::Float, "Float"},
            {TagValuePair::Double, "Double"}, {TagValuePair::Int64, "Int64"}, {TagValuePair::Uuid, "Uuid"}};
        for (const auto& [code, name] : named) {
            table[code] = name;
            byName.insert({name, code});
        }
    }
};

const ValueTypeNames& names()
{
    static const ValueTypeNames n;
    return n;
}

bool readAbortSwitch()
{
    return kre::utility::Util::isDevQABox() && !kre::utility::envswitch::BFIX_NO_ABORT_ON_TYPE_MISMATCH.read();
}

// Both tables and the abort decision are settled while the program loads.
[[maybe_unused]] const bool loadTimeInit = (names(), TagValuePair::abortsOnTypeMismatch());

uint16_t load16(const char* p) noexcept
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

template <class T>
T load(const char* p) noexcept
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

size_t fixedWidth(unsigned type) noexcept
{
    switch (type) {
    case TagValuePair::Char: return 1;
    case TagValuePair::Int32:
    case TagValuePair::Float: return 4;
    case TagValuePair::Double:
    case TagValuePair::Int64: return 8;
    case TagValuePair::Uuid: return 16;
    default: return 0;
    }
}

// A UUID's 16 bytes as an unsigned 128-bit little-endian number.
unsigned __int128 uuidNumber(const char* p) noexcept
{
    unsigned __int128 v;
    std::memcpy(&v, p, 16);
    return v;
}

// Nearest integer in the current rounding mode; out-of-range values give
// whatever the processor gives, without undefined behaviour.
long long roundToInteger(double d) noexcept { return std::llrint(d); }

// Toward zero; out of range (or not a number) as the processor's
// conversion gives it.
long long truncateToInteger(double d) noexcept
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (d > -limit && d < limit) return static_cast<long long>(d);
    return std::numeric_limits<long long>::min();
}

}

// ---------------------------------------------------------------- headers

size_t TagValuePair::Header::write(char* pairStart) noexcept
{
    auto* p = reinterpret_cast<unsigned char*>(pairStart);
    size_t i = 0;
    p[i++] = static_cast<unsigned char>((_bigCapacity ? BIG_CAPACITY_BIT : 0) | ((_tagSize & 3) << 5) | (_type & TYPE_MASK));
    p[i++] = static_cast<unsigned char>(_capacity & 0xFF);
    if (_bigCapacity) p[i++] = static_cast<unsigned char>(_capacity >> 8);
    if (_tagSize >= 1 && _tagSize <= 3) {
        const auto t = static_cast<uint32_t>(_tag);
        for (unsigned k = 0; k < _tagSize; ++k) p[i++] = static_cast<unsigned char>(t >> (8 * k));
    }
    _valuep = pairStart + _size;
    return _size;
}

TagValuePair::DecodeResult TagValuePair::decodeFrame(const char* p, const char* end, Header& h,
                                                     bool tagZeroAllowed) noexcept
{
    if (p >= end || end - p < 2) return HeaderPastEnd;
    const auto ind = static_cast<unsigned char>(p[0]);
    const bool big = (ind & BIG_CAPACITY_BIT) != 0;
    const unsigned w = big ? 2 : 1;
    const unsigned t = (ind >> 5) & 3;
    if (t == 0) return NoTagSize;
    const size_t headerSize = 1 + w + t;
    if (size_t(end - p) < headerSize) return HeaderPastEnd;
    const unsigned capacity = big ? load16(p + 1) : static_cast<unsigned char>(p[1]);
    const int tag = Header::getTagFromBuffer(p + 1 + w, static_cast<unsigned char>(t));
    if (tag == 0 && !tagZeroAllowed) return NoTag;
    if (size_t(end - p) - headerSize < capacity) return ValuePastEnd;
    h._bigCapacity = big;
    h._capacitySize = static_cast<uint8_t>(w);
    h._tagSize = static_cast<uint8_t>(t);
    h._size = static_cast<uint8_t>(headerSize);
    h._type = ind & TYPE_MASK;
    h._capacity = static_cast<uint16_t>(capacity);
    h._tag = tag;
    h._valuep = const_cast<char*>(p) + headerSize;
    return Ok;
}

TagValuePair::DecodeResult TagValuePair::decodeHeader(const char* p, const char* end, Header& h) noexcept
{
    Header d;
    const DecodeResult r = decodeFrame(p, end, d);
    if (r != Ok) return r;
    if (d._type == String) {
        if (d._capacity < d._capacitySize) return StringPastCapacity;
        const size_t length = d._bigCapacity ? load16(d._valuep) : static_cast<unsigned char>(*d._valuep);
        if (length > size_t(d._capacity) - d._capacitySize) return StringPastCapacity;
    } else if (d._capacity < fixedWidth(d._type)) {
        return ValueWiderThanCapacity;
    }
    h = d;
    return Ok;
}

const char* TagValuePair::decodeResultText(DecodeResult r) noexcept
{
    switch (r) {
    case Ok: return "no fault";
    case HeaderPastEnd: return "the pair header runs past the end of the buffer";
    case NoTagSize: return "the pair header has a tag size of 0";
    case NoTag: return "the pair has tag 0";
    case ValuePastEnd: return "the value area runs past the end of the buffer";
    case ValueWiderThanCapacity: return "the value is wider than the capacity of its pair";
    case StringPastCapacity: return "the text length runs past the capacity of its pair";
    case GroupsTooDeep: return "the repeating groups are nested too deep";
    }
    return "unknown fault";
}

int TagValuePair::setBuffOffset(char* pairStart, unsigned offset) noexcept
{
    const auto ind = static_cast<unsigned char>(pairStart[0]);
    Header& h = _header;
    h._bigCapacity = (ind & BIG_CAPACITY_BIT) != 0;
    h._capacitySize = h._bigCapacity ? 2 : 1;
    h._tagSize = (ind >> 5) & 3;
    h._size = static_cast<uint8_t>(1 + h._capacitySize + h._tagSize);
    h._type = ind & TYPE_MASK;
    h._capacity = h._bigCapacity ? load16(pairStart + 1) : static_cast<unsigned char>(pairStart[1]);
    h._tag = Header::getTagFromBuffer(pairStart + 1 + h._capacitySize, h._tagSize);
    h._valuep = pairStart + h._size;
    _offsetInMsgBuff = offset;
    return h._tag;
}

size_t TagValuePair::usedSize() const noexcept
{
    if (_header._type == String) {
        const size_t length = _header._bigCapacity ? load16(_header._valuep) : static_cast<unsigned char>(*_header._valuep);
        return length + _header._capacitySize;
    }
    const size_t w = fixedWidth(_header._type);
    return w != 0 ? w : _header._capacity;
}

// ---------------------------------------------------------------- raw views

bool TagValuePair::value(const char*& start, size_t& length) const noexcept
{
    if (!isLive()) return false;
    const char* p = _header._valuep;
    if (_header._type == String) {
        length = _header._bigCapacity ? load16(p) : static_cast<unsigned char>(*p);
        start = p + _header._capacitySize;
        return true;
    }
    const size_t w = fixedWidth(_header._type);
    start = p;
    length = w != 0 ? w : _header._capacity;
    return true;
}

bool TagValuePair::value(TagValueBuffer& v) const noexcept
{
    const char* s;
    size_t n;
    if (!value(s, n)) return false;
    v._start = s;
    v._size = n;
    return true;
}

// ---------------------------------------------------------------- typed reads

// The own binary type as stored, a text through conversion, any other
// binary type through `fromOther` after the mismatch warning.
template <class T, class FromOther>
bool TagValuePair::numericValue(T& v, ValueType own, FromOther fromOther) const
{
    if (!isLive()) return false;
    const char* p = _header._valuep;
    const unsigned t = _header._type;
    if (t == own) {
        v = load<T>(p);
        return true;
    }
    if (t == String) {
        const char* s;
        size_t n;
        value(s, n);
        using NU = kre::utility::StringConverterNumberUtil;
        if constexpr (std::is_same_v<T, double>) {
            if (NU::plainDecimal(s, n, v)) return true;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) >= 4) {
            if (NU::plainInteger(s, n, v)) return true;
        }
        return kre::utility::convertFromString<T>(s, static_cast<int>(n), v);
    }
    warnValueTypeMismatch(own, std::string());
    return fromOther(t, p, v);
}

namespace {

struct CharFromOther {
    bool operator()(unsigned t, const char* p, char& v) const noexcept
    {
        switch (t) {
        case TagValuePair::Int32:
        case TagValuePair::Int64:
        case TagValuePair::Uuid: v = *p; return true; // the lowest byte
        case TagValuePair::Float: v = static_cast<char>(truncateToInteger(load<float>(p))); return true;
        case TagValuePair::Double: v = static_cast<char>(truncateToInteger(load<double>(p))); return true;
        default: return false;
        }
    }
};

struct IntegerFromOther {
    template <class T>
    bool operator()(unsigned t, const char* p, T& v) const noexcept
    {
        switch (t) {
        case TagValuePair::Char: v = static_cast<T>(static_cast<signed char>(*p)); return true;
        case TagValuePair::Int32: v = static_cast<T>(load<int32_t>(p)); return true;
        case TagValuePair::Int64:
        case TagValuePair::Uuid: v = static_cast<T>(load<uint64_t>(p)); return true; // the low bits
        case TagValuePair::Float: v = static_cast<T>(roundToInteger(load<float>(p))); return true;
        case TagValuePair::Double: v = static_cast<T>(roundToInteger(load<double>(p))); return true;
        default: return false;
        }
    }
};

struct FloatingFromOther {
    template <class T>
    bool operator()(unsigned t, const char* p, T& v) const noexcept
    {
        switch (t) {
        case TagValuePair::Char: v = static_cast<T>(static_cast<signed char>(*p)); return true;
        case TagValuePair::Int32: v = static_cast<T>(load<int32_t>(p)); return true;
        case TagValuePair::Int64: v = static_cast<T>(load<int64_t>(p)); return true;
        case TagValuePair::Float: v = static_cast<T>(load<float>(p)); return true;
        case TagValuePair::Double: v = static_cast<T>(load<double>(p)); return true;
        case TagValuePair::Uuid: v = static_cast<T>(uuidNumber(p)); return true;
        default: return false;
        }
    }
};

}

bool TagValuePair::value(char& v) const
{
    // A text from the wire is one character, taken as it stands: escapes
    // such as \x01 belong to configuration texts, and decoding them here
    // would turn four received bytes into a delimiter.
    if (isLive() && _header._type == String) {
        const char* s;
        size_t n;
        value(s, n);
        if (n != 1) return false;
        v = *s;
        return true;
    }
    return numericValue(v, Char, CharFromOther());
}
bool TagValuePair::value(int& v) const { return numericValue(v, Int32, IntegerFromOther()); }
bool TagValuePair::value(unsigned int& v) const { return numericValue(v, Int32, IntegerFromOther()); }
bool TagValuePair::value(long& v) const { return numericValue(v, Int64, IntegerFromOther()); }
bool TagValuePair::value(unsigned long& v) const { return numericValue(v, Int64, IntegerFromOther()); }
bool TagValuePair::value(float& v) const { return numericValue(v, Float, FloatingFromOther()); }
bool TagValuePair::value(double& v) const { return numericValue(v, Double, FloatingFromOther()); }

bool TagValuePair::value(QVUuid& v) const
{
    if (!isLive()) return false;
    const char* p = _header._valuep;
    if (_header._type == Uuid) {
        v = QVUuid(reinterpret_cast<const unsigned char*>(p));
        return true;
    }
    if (_header._type == String) {
        const char* s;
        size_t n;
        value(s, n);
        return QVUuid::fromString(v, s, static_cast<unsigned>(n));
    }
    warnValueTypeMismatch(Uuid, std::string());
    return false;
}

bool TagValuePair::value(std::string& v) const
{
    if (!isLive()) return false;
    const char* p = _header._valuep;
    switch (_header._type) {
    case String: {
        const char* s;
        size_t n;
        value(s, n);
        v.assign(s, n);
        return true;
    }
    case Char: v.assign(1, *p); return true;
    case Int32: v = kre::utility::convertToString<int>(load<int32_t>(p)); return true;
    case Float: v = kre::utility::convertToString<float>(load<float>(p)); return true;
    case Double: v = kre::utility::convertToString<double>(load<double>(p)); return true;
    case Int64: v = kre::utility::convertToString<long>(load<int64_t>(p)); return true;
    case Uuid: v = QVUuid(reinterpret_cast<const unsigned char*>(p)).asString(); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- writes

bool TagValuePair::storeText(const char* text, size_t length) noexcept
{
    if (_header._valuep == nullptr || size_t(_header._capacity) < length + _header._capacitySize) return false;
    char* p = _header._valuep;
    if (_header._bigCapacity) {
        const auto n = static_cast<uint16_t>(length);
        std::memcpy(p, &n, 2);
    } else {
        *p = static_cast<char>(static_cast<unsigned char>(length));
    }
    if (length != 0) std::memmove(p + _header._capacitySize, text, length);
    if (_header._type != String) setType(String);
    return true;
}

// ---------------------------------------------------------------- warning

bool TagValuePair::abortsOnTypeMismatch()
{
    static const bool aborts = readAbortSwitch();
    return aborts;
}

void TagValuePair::warnValueTypeMismatch(ValueType expected, const std::string& extra) const
{
    if (_header._type == expected) return;
    const int tag = _header._tag;
    auto& log = QV_LOG(QVLog::Error);
    log << "Get tag value with a different type for tag " << ZVFixTag::tagName(tag) << "(" << tag
        << "): The encoded type is '" << getValueTypeString(_header._type) << "', however the expected type is '"
        << getValueTypeString(expected) << "'. "
        << "There could be precision loss or even unexpected result value. ";
    if (!extra.empty()) log << "[" << extra << "]";
    log << QVLog::send;
    if (abortsOnTypeMismatch()) kre::utility::Abort("binary FIX value read with a different type");
}

// ---------------------------------------------------------------- names

const std::string& TagValuePair::getValueTypeString(int type)
{
    const ValueTypeNames& n = names();
    if (type == Invalid) return n.invalid;
    const auto u = static_cast<unsigned>(type);
    if (u >= ValueTypeSize) return n.undefined;
    return n.table[u];
}

int TagValuePair::getValueTypeEnum(const std::string& name)
{
    const ValueTypeNames& n = names();
    if (name == n.invalid) return Invalid;
    auto it = n.byName.find(name);
    return it == n.byName.end() ? Undefined : it->second;
}

}
