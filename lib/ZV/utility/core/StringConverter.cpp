#include "StringConverter.h"

#include "StringConverterNumberUtil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kre::utility {

namespace {

using NU = StringConverterNumberUtil;
inline bool isSpace(char c) noexcept { return NU::isSpace(c); }

// ---- integers

template <class T>
size_t integerToString(T value, char* buffer) noexcept
{
    using U = std::make_unsigned_t<T>;
    char* p = buffer;
    U magnitude = static_cast<U>(value);
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) {
            *p++ = '-';
            // Taken in the unsigned type so that the most negative value works.
            magnitude = static_cast<U>(U(0) - magnitude);
        }
    }
    // short widths divide as unsigned int
    using W = std::conditional_t<(sizeof(U) < sizeof(unsigned int)), unsigned int, U>;
    p += NU::writeDigits(static_cast<W>(magnitude), p);
    *p = '\0';
    return static_cast<size_t>(p - buffer);
}

template <class T, class U>
T applySign(int sign, U value) noexcept
{
    if constexpr (std::is_signed_v<T>) {
        if (sign < 0) return static_cast<T>(static_cast<U>(U(0) - value));
    }
    return static_cast<T>(value);
}

template <class T>
bool integerFromText(const char* text, int length, T& out) noexcept
{
    using U = std::make_unsigned_t<T>;
    if (!text) return false;
    const char* p = text;
    while (length > 0 && isSpace(*p)) {
        ++p;
        --length;
    }
    int sign = 1;
    if (length > 0 && (*p == '+' || *p == '-')) {
        if (*p == '-') {
            if constexpr (std::is_unsigned_v<T>) return false;
            sign = -1;
        }
        ++p;
        --length;
    }
    if (length <= 0) return false;
    const char* end = nullptr;
    U value = 0;
    if (!NU::toIntegerNotOverflow<T, U, NU::LengthPositive, NU::LengthSubstract>(p, length, &end, sign, value))
        return false;
    if (end) {
        if (end == p) return false;
        for (const char* q = end; q < p + length; ++q) {
            if (!isSpace(*q)) return false;
        }
    }
    out = applySign<T>(sign, value);
    return true;
}

template <class T>
bool integerFromText(const char* text, T& out) noexcept
{
    using U = std::make_unsigned_t<T>;
    if (!text) return false;
    const char* p = text;
    while (isSpace(*p)) ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') {
            if constexpr (std::is_unsigned_v<T>) return false;
            sign = -1;
        }
        ++p;
    }
    const char* end = nullptr;
    U value = 0;
    if (!NU::toIntegerNotOverflow<T, U, NU::LengthNoValid, NU::LengthNoChange>(p, 0, &end, sign, value))
        return false;
    if (end == p) return false;
    for (const char* q = end; *q; ++q) {
        if (!isSpace(*q)) return false;
    }
    out = applySign<T>(sign, value);
    return true;
}

// ---- floating

template <class T>
size_t floatToString(T value, char* buffer, int fixed) noexcept
{
    if (std::isnan(value)) {
        std::memcpy(buffer, "nan", 4);
        return 3;
    }
    char* p = buffer;
    if (std::isinf(value)) {
        if (value < 0) *p++ = '-';
        std::memcpy(p, "inf", 4);
        return static_cast<size_t>(p - buffer) + 3;
    }
    // Minus zero is not below zero and writes "0".
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    p += NU::floatPointToString<T>(value, p, fixed);
    *p = '\0';
    return static_cast<size_t>(p - buffer);
}

// Not rounded to a fixed count of decimals.
template <class T>
size_t floatToStringUnrounded(T value, char* buffer) noexcept
{
    return floatToString<T>(value, buffer, -1);
}

bool equalsNoCase(const char* text, const char* word, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// 0 none, 1 infinity, 2 NaN. `closeAnywhere`: any ")" after "nan(" will do,
// otherwise the first ")" must end the text.
int specialWord(const char* text, size_t length, bool closeAnywhere) noexcept
{
    if (length == 3 && equalsNoCase(text, "inf", 3)) return 1;
    if (length == 8 && equalsNoCase(text, "infinity", 8)) return 1;
    if (length == 3 && equalsNoCase(text, "nan", 3)) return 2;
    if (length >= 5 && equalsNoCase(text, "nan(", 4)) {
        const void* close = std::memchr(text + 4, ')', length - 4);
        if (close && (closeAnywhere || close == text + length - 1)) return 2;
    }
    return 0;
}

template <class T>
bool applySpecial(int word, T& out) noexcept
{
    if (word == 1) out = std::numeric_limits<T>::infinity();
    else out = std::numeric_limits<T>::quiet_NaN();
    return true;
}

bool mayBeSpecial(char c) noexcept
{
    return c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

template <class T>
bool floatFromText(const char* text, int length, T& out) noexcept
{
    if (!text || length < 0) return false;
    if (length > 0 && mayBeSpecial(*text)) {
        if (int w = specialWord(text, static_cast<size_t>(length), true)) return applySpecial(w, out);
    }
    const char* p = text;
    while (length > 0 && isSpace(*p)) {
        ++p;
        --length;
    }
    int sign = 1;
    if (length > 0 && (*p == '+' || *p == '-')) {
        if (*p == '-') sign = -1;
        ++p;
        --length;
    }
    if (length <= 0) return false;
    const char* end = nullptr;
    int digits = 0;
    T value = 0;
    if (!NU::toFloatPointWithExponentNotOverflow<T, NU::LengthPositive, NU::LengthSubstract>(p, length, &end,
                                                                                            digits, value) ||
        digits == 0)
        return false;
    if (end) {
        for (const char* q = end; q < p + length; ++q) {
            if (!isSpace(*q)) return false;
        }
    }
    out = sign < 0 ? -value : value;
    return true;
}

template <class T>
bool floatFromText(const char* text, T& out) noexcept
{
    if (!text) return false;
    if (mayBeSpecial(*text)) {
        if (int w = specialWord(text, std::strlen(text), false)) return applySpecial(w, out);
    }
    const char* p = text;
    while (isSpace(*p)) ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1;
        ++p;
    }
    if (*p == '\0') return false;
    const char* end = nullptr;
    int digits = 0;
    T value = 0;
    if (!NU::toFloatPointWithExponentNotOverflow<T, NU::LengthNoValid, NU::LengthNoChange>(p, 0, &end, digits,
                                                                                          value) ||
        digits == 0)
        return false;
    for (const char* q = end; *q; ++q) {
        if (!isSpace(*q)) return false;
    }
    out = sign < 0 ? -value : value;
    return true;
}

// ---- char

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool charFromText(const char* text, size_t length, char& out) noexcept
{
    if (length == 1) {
        out = text[0];
        return true;
    }
    if (text[0] != '\\') return false;
    if (length == 2) {
        char c;
        switch (text[1]) {
        case '"':
        case '\'':
        case '?':
        case '\\': c = text[1]; break;
        case '0': c = '\0'; break;
        case 'a': c = '\a'; break;
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        default: return false;
        }
        out = c;
        return true;
    }
    if (length == 4) {
        int v;
        if (text[1] == 'x' || text[1] == 'X') {
            const int hi = hexValue(text[2]);
            const int lo = hexValue(text[3]);
            if (hi < 0 || lo < 0) return false;
            v = hi * 16 + lo;
        } else {
            v = 0;
            for (int i = 1; i < 4; ++i) {
                if (text[i] < '0' || text[i] > '7') return false;
                v = v * 8 + (text[i] - '0');
            }
        }
        if (v > 127) return false;
        out = static_cast<char>(v);
        return true;
    }
    return false;
}

template <class T, size_t N = 32>
std::string viaBuffer(const T& value)
{
    char buffer[N];
    const size_t n = convertToString<T>(value, buffer);
    return std::string(buffer, n);
}

}

// ---- bool

template <>
size_t convertToString<bool>(const bool& value, char* buffer)
{
    if (value) {
        std::memcpy(buffer, TRUE_STRING, sizeof TRUE_STRING);
        return sizeof TRUE_STRING - 1;
    }
    std::memcpy(buffer, FALSE_STRING, sizeof FALSE_STRING);
    return sizeof FALSE_STRING - 1;
}

template <>
std::string convertToString<bool>(const bool& value)
{
    return value ? std::string(TRUE_STRING) : std::string(FALSE_STRING);
}

template <>
bool convertFromString<bool>(const char* text, int length, bool& value)
{
    if (!text) return false;
    if (length == 4 && std::memcmp(text, TRUE_STRING, 4) == 0) {
        value = true;
        return true;
    }
    if (length == 5 && std::memcmp(text, FALSE_STRING, 5) == 0) {
        value = false;
        return true;
    }
    return false;
}

template <>
bool convertFromString<bool>(const char* text, bool& value)
{
    if (!text) return false;
    if (std::strcmp(text, TRUE_STRING) == 0) {
        value = true;
        return true;
    }
    if (std::strcmp(text, FALSE_STRING) == 0) {
        value = false;
        return true;
    }
    return false;
}

// ---- char

template <>
size_t convertToString<char>(const char& value, char* buffer)
{
    buffer[0] = value;
    buffer[1] = '\0';
    return 1;
}

template <>
std::string convertToString<char>(const char& value)
{
    return std::string(1, value);
}

template <>
bool convertFromString<char>(const char* text, int length, char& value)
{
    if (!text || length <= 0) return false;
    return charFromText(text, static_cast<size_t>(length), value);
}

template <>
bool convertFromString<char>(const char* text, char& value)
{
    if (!text) return false;
    const size_t length = std::strlen(text);
    if (length == 0) return false;
    return charFromText(text, length, value);
}

// ---- integers and floating

#define KRE_UTILITY_NUMBER_CONVERSIONS(T, TO_TEXT, FROM_TEXT)              \
    template <>                                                             \
    size_t convertToString<T>(const T& value, char* buffer)                 \
    {                                                                       \
        return TO_TEXT<T>(value, buffer);                                   \
    }                                                                       \
    template <>                                                             \
    std::string convertToString<T>(const T& value)                          \
    {                                                                       \
        return viaBuffer<T>(value);                                         \
    }                                                                       \
    template <>                                                             \
    bool convertFromString<T>(const char* text, int length, T& value)       \
    {                                                                       \
        return FROM_TEXT<T>(text, length, value);                           \
    }                                                                       \
    template <>                                                             \
    bool convertFromString<T>(const char* text, T& value)                   \
    {                                                                       \
        return FROM_TEXT<T>(text, value);                                   \
    }

KRE_UTILITY_NUMBER_CONVERSIONS(short, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(unsigned short, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(int, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(unsigned int, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(long, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(unsigned long, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(long long, integerToString, integerFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(unsigned long long, integerToString, integerFromText)

KRE_UTILITY_NUMBER_CONVERSIONS(float, floatToStringUnrounded, floatFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(double, floatToStringUnrounded, floatFromText)
KRE_UTILITY_NUMBER_CONVERSIONS(long double, floatToStringUnrounded, floatFromText)

#undef KRE_UTILITY_NUMBER_CONVERSIONS

size_t convertToString(const double& value, char* buffer, int fixed)
{
    return floatToString<double>(value, buffer, fixed);
}

std::string convertToString(const double& value, int fixed)
{
    char buffer[32];
    const size_t n = floatToString<double>(value, buffer, fixed);
    return std::string(buffer, n);
}

// ---- std::string

template <>
size_t convertToString<std::string>(const std::string& value, char* buffer)
{
    std::memcpy(buffer, value.data(), value.size());
    return value.size();
}

template <>
std::string convertToString<std::string>(const std::string& value)
{
    return value;
}

template <>
bool convertFromString<std::string>(const char* text, int length, std::string& value)
{
    if (!text || length < 0) return false;
    value.assign(text, static_cast<size_t>(length));
    return true;
}

template <>
bool convertFromString<std::string>(const char* text, std::string& value)
{
    if (!text) return false;
    value.assign(text);
    return true;
}

}
