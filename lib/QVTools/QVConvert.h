#pragma once
// Number-to-text conversion into caller buffers. The caller makes
// BufferSize<T>::bytes of room first; nothing here allocates or terminates.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace QVConvertDetail {

// Room for one value as text, sign included.
template <class T>
struct BufferSize;

template <> struct BufferSize<bool> { static constexpr size_t bytes = 5; };
template <> struct BufferSize<char> { static constexpr size_t bytes = 4; };
template <> struct BufferSize<unsigned char> { static constexpr size_t bytes = 3; };
template <> struct BufferSize<signed char> { static constexpr size_t bytes = 4; };
template <> struct BufferSize<unsigned short> { static constexpr size_t bytes = 5; };
template <> struct BufferSize<short> { static constexpr size_t bytes = 6; };
template <> struct BufferSize<unsigned int> { static constexpr size_t bytes = 10; };
template <> struct BufferSize<int> { static constexpr size_t bytes = 11; };
template <> struct BufferSize<unsigned long> { static constexpr size_t bytes = 20; };
template <> struct BufferSize<long> { static constexpr size_t bytes = 20; };
template <> struct BufferSize<void*> { static constexpr size_t bytes = 18; };
template <> struct BufferSize<const void*> { static constexpr size_t bytes = 18; };
template <> struct BufferSize<float> { static constexpr size_t bytes = 24; };
template <> struct BufferSize<double> { static constexpr size_t bytes = 24; };
template <> struct BufferSize<long double> { static constexpr size_t bytes = 28; };

}

class QVConvert {
public:
    template <class T>
    using BufferSize = QVConvertDetail::BufferSize<T>;

    // Digits of the magnitude of value, no sign. Returns the digit count.
    template <class T>
    static size_t doConversion(T value, char* out) noexcept
    {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) >= sizeof(short),
                      "doConversion takes the short, int and long types");
        // A remainder from -9 to 9 indexes around the middle '0', so the most
        // negative value converts without being negated.
        static constexpr char dig[] = "9876543210123456789";
        static constexpr const char* zero = dig + 9;
        char* p = out;
        do {
            *p++ = zero[value % 10];
            value /= 10;
        } while (value != 0);
        size_t n = static_cast<size_t>(p - out);
        for (char *a = out, *b = p - 1; a < b; ++a, --b) {
            char t = *a;
            *a = *b;
            *b = t;
        }
        return n;
    }

    // Integers as '-' (when negative) and the digits of doConversion; bool as
    // "true"/"false"; character types by their numeric value; pointers as "0x"
    // and upper-case hexadecimal without leading zeros; float and double in
    // their shortest round-trip form, long double with 18 significant digits,
    // which keeps the longest value within its room.
    template <class T>
    static size_t toString(T v, char* out) noexcept
    {
        if constexpr (std::is_same_v<T, bool>) {
            const char* t = v ? "true" : "false";
            size_t n = v ? 4 : 5;
            for (size_t i = 0; i < n; ++i) out[i] = t[i];
            return n;
        } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>) {
            return signedToString(static_cast<short>(v), out);
        } else if constexpr (std::is_same_v<T, unsigned char>) {
            return doConversion(static_cast<unsigned short>(v), out);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            return signedToString(v, out);
        } else if constexpr (std::is_integral_v<T>) {
            return doConversion(v, out);
        } else if constexpr (std::is_same_v<T, long double>) {
            auto r = std::to_chars(out, out + BufferSize<long double>::bytes, v, std::chars_format::general, 18);
            return static_cast<size_t>(r.ptr - out);
        } else if constexpr (std::is_floating_point_v<T>) {
            auto r = std::to_chars(out, out + BufferSize<T>::bytes, v);
            return static_cast<size_t>(r.ptr - out);
        } else {
            static_assert(std::is_pointer_v<T>, "no text form for this type");
            return pointerToString(static_cast<const void*>(v), out);
        }
    }

    template <class T>
    static std::string toString(T v)
    {
        char b[BufferSize<std::conditional_t<std::is_pointer_v<T>, const void*, T>>::bytes];
        return std::string(b, toString(v, b));
    }

private:
    template <class T>
    static size_t signedToString(T v, char* out) noexcept
    {
        size_t sign = 0;
        if (v < 0) out[sign++] = '-';
        return sign + doConversion(v, out + sign);
    }

    static size_t pointerToString(const void* p, char* out) noexcept
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        auto a = reinterpret_cast<uintptr_t>(p);
        out[0] = '0';
        out[1] = 'x';
        char tmp[16];
        size_t n = 0;
        do {
            tmp[n++] = hex[a & 0xF];
            a >>= 4;
        } while (a != 0);
        for (size_t i = 0; i < n; ++i) out[2 + i] = tmp[n - 1 - i];
        return n + 2;
    }
};
