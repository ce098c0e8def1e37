#pragma once
// Numeric core of the text conversions: bounded integer parsing, digit-by-digit
// floating parsing and floating formatting. Everything works in the caller's
// buffer; no formatting library is involved because these routines write
// every FIX float field and read every numeric FIX value held as text.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace kre::utility {

class StringConverterNumberUtil {
public:
    // Length policies, always used in these pairs:
    //   LengthPositive + LengthSubstract: the text has an explicit length.
    //   LengthNoValid  + LengthNoChange : the text ends at its NUL.
    struct LengthPositive {};
    struct LengthSubstract {};
    struct LengthNoValid {};
    struct LengthNoChange {};

    // Overflow limit of an integer parse for one sign: limit / 10 and limit % 10.
    template <class U>
    struct CutValues {
        U cutoff;
        U cutlim;
    };

    static bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    // The cut values of T for a "-" (negative sign) or for "+"/no sign.
    template <class T, class U>
    static const CutValues<U>& initCutValues(bool negative) noexcept
    {
        static_assert(std::is_unsigned_v<U> && sizeof(U) == sizeof(T));
        static const CutValues<U> positive = makeCut<U>(static_cast<U>(std::numeric_limits<T>::max()));
        static const CutValues<U> negativeCut =
            std::is_signed_v<T> ? makeCut<U>(static_cast<U>(static_cast<U>(std::numeric_limits<T>::max()) + 1u))
                                : CutValues<U>{0, 0};
        return negative ? negativeCut : positive;
    }

    // Accumulates decimal digits into value (which starts from 0). False on
    // overflow. Under LengthPositive, `end` is written only when characters
    // remain within the length, so a null `end` means every character was a
    // digit; under LengthNoValid it is always written.
    template <class T, class U, class LP, class LC>
    static bool toIntegerNotOverflow(const char* text, int length, const char** end, int sign, U& value) noexcept
    {
        constexpr bool bounded = std::is_same_v<LP, LengthPositive>;
        const CutValues<U>& cut = initCutValues<T, U>(sign < 0);
        U v = 0;
        const char* p = text;
        for (;;) {
            if constexpr (bounded) {
                if (length <= 0) break;
            }
            const char c = *p;
            if (!isDigit(c)) break;
            const U d = static_cast<U>(c - '0');
            if (v > cut.cutoff || (v == cut.cutoff && d > cut.cutlim)) return false;
            v = static_cast<U>(v * 10u + d);
            ++p;
            if constexpr (std::is_same_v<LC, LengthSubstract>) --length;
        }
        if (end) {
            if constexpr (bounded) {
                if (length > 0) *end = p;
            } else {
                *end = p;
            }
        }
        value = v;
        return true;
    }

    // Largest finite and smallest normal value of T.
    template <class T>
    static T floatMax() noexcept
    {
        static const T v = std::numeric_limits<T>::max();
        return v;
    }
    template <class T>
    static T floatMin() noexcept
    {
        static const T v = std::numeric_limits<T>::min();
        return v;
    }

    // Decimal precision of T and the longest plain text of a value below one.
    template <class T>
    static constexpr int precision() noexcept
    {
        if constexpr (std::is_same_v<T, float>) return 6;
        else if constexpr (std::is_same_v<T, double>) return 15;
        else return 18;
    }
    template <class T>
    static constexpr int plainFormLimit() noexcept
    {
        return precision<T>() + 2;
    }

    // Ten to the power n in T: exact from the table up to 10^22 (10^27 for
    // long double); beyond, by squaring in long double and one rounding to T.
    template <class T>
    static T pow10(long n) noexcept
    {
        static constexpr long double exact[] = {
            1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
            1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
        constexpr long exactMax = std::is_same_v<T, long double> ? 27 : 22;
        if (n >= 0 && n <= exactMax) return static_cast<T>(exact[n]);
        const bool negative = n < 0;
        unsigned long k = negative ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        long double r = 1.0L;
        long double b = 10.0L;
        while (k != 0) {
            if (k & 1u) r *= b;
            k >>= 1;
            if (k != 0) b *= b;
        }
        return static_cast<T>(negative ? 1.0L / r : r);
    }

    // Parses an unsigned decimal with optional fraction and exponent, built
    // digit by digit in T and scaled once. `digits` counts the mantissa and
    // exponent digits taken. False on overflow, on a result below the
    // smallest normal value and on exponent overflow.
    template <class T, class LP, class LC>
    static bool toFloatPointWithExponentNotOverflow(const char* text, int length, const char** end, int& digits,
                                                    T& value) noexcept
    {
        constexpr bool bounded = std::is_same_v<LP, LengthPositive>;
        constexpr bool subtract = std::is_same_v<LC, LengthSubstract>;
        const T max = floatMax<T>();
        const T min = floatMin<T>();
        const T tenth = static_cast<T>(0.1);
        auto more = [&](const char* q) { return bounded ? length > 0 : *q != '\0'; };
        auto step = [&](const char*& q) {
            ++q;
            if constexpr (subtract) --length;
        };

        const char* p = text;
        int count = 0;
        T v = 0;
        // Wide enough that no text can overflow it.
        long e = 0;
        while (more(p) && isDigit(*p)) {
            const T d = static_cast<T>(*p - '0');
            if (v > (max - d) * tenth) ++e;
            else v = v * 10 + d;
            ++count;
            step(p);
        }
        if (more(p) && *p == '.') {
            step(p);
            while (more(p) && isDigit(*p)) {
                const T d = static_cast<T>(*p - '0');
                if (!(v > (max - d) * tenth)) {
                    v = v * 10 + d;
                    --e;
                }
                ++count;
                step(p);
            }
        }
        if (more(p) && (*p == 'e' || *p == 'E')) {
            step(p);
            int sign = 1;
            if (more(p) && (*p == '+' || *p == '-')) {
                if (*p == '-') sign = -1;
                step(p);
            }
            const char* expEnd = nullptr;
            unsigned int ev = 0;
            if (bounded ? length > 0 : true) {
                if (!toIntegerNotOverflow<int, unsigned int, LP, LC>(p, length, &expEnd, sign, ev)) return false;
            }
            const char* stop = expEnd ? expEnd : (bounded ? p + length : p);
            const int expDigits = static_cast<int>(stop - p);
            if constexpr (subtract) length -= expDigits;
            p = stop;
            count += expDigits;
            e += sign < 0 ? -static_cast<long>(ev) : static_cast<long>(ev);
        }
        if (end) {
            if constexpr (bounded) {
                if (length > 0) *end = p;
            } else {
                *end = p;
            }
        }
        digits = count;
        if (v != 0) {
            if (e < 0) {
                const T f = pow10<T>(-e);
                if (min * f > v) return false;
                v = v / f;
            } else if (e > 0) {
                if (v > max * pow10<T>(-e)) return false;
                v = v * pow10<T>(e);
            }
        }
        value = v;
        return true;
    }

    // Plain texts, the shape of nearly every number a FIX field carries, read
    // without the general parse and to the same value: true and the value,
    // or false to leave the text to the general parse.
    //
    // Up to 15 digits with at most one point among them: the general parse
    // builds the digits exactly at that size and divides once by an exact
    // power of ten, which is what this does.
    static bool plainDecimal(const char* text, size_t length, double& value) noexcept
    {
        if (length == 0 || length > 16) return false;
        uint64_t m = 0;
        size_t digits = 0;
        size_t point = length; // the count of digits after the point is length - point - 1
        for (size_t i = 0; i < length; ++i) {
            const char c = text[i];
            if (isDigit(c)) {
                m = m * 10u + static_cast<unsigned>(c - '0');
                ++digits;
            } else if (c == '.' && point == length) {
                point = i;
            } else {
                return false;
            }
        }
        if (digits == 0 || digits > 15) return false;
        const size_t decimals = point == length ? 0 : length - point - 1;
        const double v = static_cast<double>(m);
        value = decimals == 0 || m == 0 ? v : v / pow10<double>(static_cast<long>(decimals));
        return true;
    }
    // Up to 9 digits (18 for a 64-bit T), no sign, no space.
    template <class T>
    static bool plainInteger(const char* text, size_t length, T& value) noexcept
    {
        static_assert(std::is_integral_v<T> && sizeof(T) >= 4);
        constexpr size_t maxDigits = sizeof(T) >= 8 ? 18 : 9;
        if (length == 0 || length > maxDigits) return false;
        uint64_t v = 0;
        for (size_t i = 0; i < length; ++i) {
            if (!isDigit(text[i])) return false;
            v = v * 10u + static_cast<unsigned>(text[i] - '0');
        }
        value = static_cast<T>(v);
        return true;
    }

    // Formats a finite value that is not negative; `fixed` >= 0 rounds to
    // that many decimals first (at most 19). Returns the length; writes no NUL.
    template <class T>
    static size_t floatPointToString(T value, char* buffer, int fixed) noexcept
    {
        constexpr int D = precision<T>();
        const T two64 = static_cast<T>(18446744073709551616.0L);
        using Wide = std::conditional_t<std::is_same_v<T, long double>, long double, double>;
        const Wide tenth = static_cast<Wide>(0.1);

        T v = value;
        int n = 0;
        auto scaleDown = [&] {
            while (v >= two64) {
                v = static_cast<T>(v * tenth);
                ++n;
            }
        };
        scaleDown();
        if (fixed >= 0) {
            // 10^fixed must fit the 64-bit fraction digits.
            if (fixed > 19) fixed = 19;
            const uint64_t J = static_cast<uint64_t>(v);
            if (fixed == 0) {
                const T j = static_cast<T>(J);
                v = (v - j >= static_cast<T>(0.5)) ? j + 1 : j;
            } else {
                const T m = pow10<T>(fixed);
                const T f = (v - static_cast<T>(J)) * m;
                uint64_t G = static_cast<uint64_t>(f);
                if (f - static_cast<T>(G) >= static_cast<T>(0.5)) ++G;
                v = static_cast<T>(J) + static_cast<T>(G) / m;
            }
            // Rounding up may reach 2^64 again.
            scaleDown();
        }
        if (v == 0) {
            buffer[0] = '0';
            return 1;
        }
        while (v < 1) {
            v = v * 10;
            --n;
        }

        // Digits and optional fraction, before any exponent or point shift.
        char body[48];
        uint64_t I = static_cast<uint64_t>(v);
        int len = static_cast<int>(writeDigits(I, body));
        int w = len;
        bool fraction = false;
        const T r = v - static_cast<T>(I);
        const int p = D - len;
        if (r != 0) {
            const T f = r * pow10<T>(p);
            uint64_t F = static_cast<uint64_t>(f);
            if (f - static_cast<T>(F) >= static_cast<T>(0.5)) ++F;
            if (F != 0) {
                if (p >= 0 && F == pow10u(p)) {
                    ++I;
                    len = static_cast<int>(writeDigits(I, body));
                    w = len;
                } else {
                    body[w++] = '.';
                    for (int i = p - 1; i >= 0; --i) {
                        body[w + i] = static_cast<char>('0' + F % 10);
                        F /= 10;
                    }
                    w += p;
                    while (body[w - 1] == '0') --w;
                    fraction = true;
                }
            }
        }

        char* out = buffer;
        if (n > 0) {
            out = copy(body, w, out);
            *out++ = 'e';
            *out++ = '+';
            out += writeDigits(static_cast<uint64_t>(n), out);
        } else if (n < 0) {
            const int shift = -n;
            const bool plain = (w + shift <= D + 1) || (fraction && w + shift == D + 2);
            if (!plain) {
                out = copy(body, w, out);
                *out++ = 'e';
                *out++ = '-';
                out += writeDigits(static_cast<uint64_t>(shift), out);
            } else if (shift >= len) {
                *out++ = '0';
                *out++ = '.';
                for (int i = 0; i < shift - len; ++i) *out++ = '0';
                for (int i = 0; i < w; ++i) {
                    if (body[i] != '.') *out++ = body[i];
                }
            } else {
                // Only after a carry made the integer part 10: no fraction here.
                out = copy(body, len - shift, out);
                *out++ = '.';
                out = copy(body + (len - shift), shift, out);
            }
        } else {
            out = copy(body, w, out);
        }
        return static_cast<size_t>(out - buffer);
    }

    // The text floatPointToString(v, out, -1) writes, for 1 <= v < 10^15
    // (every price): the same steps without the scaling and the exponent
    // forms, which never apply there, and the fraction's digits made eight
    // at a time. 0 for any other value, nothing written. May write up to
    // 32 bytes, beyond the text it returns.
    static size_t plainFloatToString(double v, char* out) noexcept
    {
        if (!(v >= 1.0 && v < 1e15)) return 0;
        constexpr int D = precision<double>();
        // pow10<double>(k) and 10^k for k <= 15, without the long double table.
        static constexpr double Scale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        static constexpr uint64_t Whole[] = {1ull,           10ull,           100ull,           1000ull,
                                             10000ull,       100000ull,       1000000ull,       10000000ull,
                                             100000000ull,   1000000000ull,   10000000000ull,   100000000000ull,
                                             1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull};
        uint64_t I = static_cast<uint64_t>(v);
        const double r = v - static_cast<double>(I);
        // A price's whole part fits 32 bits, whose division is the cheaper.
        size_t len = I <= 0xFFFFFFFFu ? writeDigits(static_cast<uint32_t>(I), out) : writeDigits(I, out);
        if (r == 0) return len;
        const int p = D - static_cast<int>(len);
        const double f = r * Scale[p];
        uint64_t F = static_cast<uint64_t>(f);
        if (f - static_cast<double>(F) >= 0.5) ++F;
        if (F == 0) return len;
        if (F == Whole[p]) return writeDigits(I + 1, out);
        // Here 1 <= p <= 14 and F < 10^p: the fraction is the last p of 16
        // zero-padded digits of F, less its trailing zeros. The digits are
        // made in registers, eight to a word, first digit in the lowest
        // byte; the trailing zeros are the zero bytes at the top.
        // A price of few decimals leaves the last eight digits 0, whose
        // digits are all 0 bytes.
        const auto low = static_cast<uint32_t>(F % 100000000u);
        const uint64_t hi = eightDigits(static_cast<uint32_t>(F / 100000000u));
        const uint64_t lo = low != 0 ? eightDigits(low) : 0;
        const int zeros = lo != 0 ? std::countl_zero(lo) / 8 : 8 + std::countl_zero(hi) / 8;
        constexpr uint64_t Zeros = 0x3030303030303030ull;
        char* w = out + len;
        *w++ = '.';
        // Up to 16 bytes go out; the text is the first p - zeros of them.
        if (p <= 8) {
            const uint64_t t = (lo >> (8 * (8 - p))) | Zeros;
            std::memcpy(w, &t, 8);
        } else {
            const uint64_t t = (hi >> (8 * (16 - p))) | Zeros;
            const uint64_t u = lo | Zeros;
            std::memcpy(w, &t, 8);
            std::memcpy(w + (p - 8), &u, 8);
        }
        return len + 1 + static_cast<size_t>(p - zeros);
    }

    // Decimal digits of v, most significant first; returns their count.
    // Counted first, then written from the last digit back two at a time:
    // half the divisions, in v's own width (32-bit division is much cheaper
    // than 64-bit).
    template <class U>
    static size_t writeDigits(U v, char* out) noexcept
    {
        static_assert(std::is_unsigned_v<U>);
        const char* const Pairs = digitPairs();
        // Most numbers of a message are counts and quantities below 100,
        // and tags, most of two digits: those go straight through.
        if (v < 100u) [[likely]] {
            if (v < 10u) [[unlikely]] {
                *out = static_cast<char>('0' + v);
                return 1;
            }
            // One load and one store: byte by byte, each store could
            // change the table for the compiler.
            std::memcpy(out, Pairs + 2 * size_t(v), 2);
            return 2;
        }
        constexpr size_t maxDigits = size_t(std::numeric_limits<U>::digits10) + 1;
        size_t n = 1;
        for (U limit = 10u; n < maxDigits && v >= limit; limit = static_cast<U>(limit * 10u))
            if (++n == maxDigits) break;
        char* p = out + n;
        while (v >= 100u) {
            const U q = hundredths(v);
            const unsigned r = static_cast<unsigned>(v - q * 100u);
            v = q;
            p -= 2;
            std::memcpy(p, Pairs + 2 * r, 2);
        }
        if (v >= 10u) {
            p -= 2;
            std::memcpy(p, Pairs + 2 * v, 2);
        } else {
            *--p = static_cast<char>('0' + v);
        }
        return n;
    }

private:
    // v / 100 by its multiplier, written out: in a block the compiler
    // deems rarely run (the digits in a writer's branch for a rarer type)
    // it would divide, several times slower.
    static uint32_t hundredths(uint32_t v) noexcept { return uint32_t((uint64_t(v) * 0x51EB851Fu) >> 37); }
    static uint64_t hundredths(uint64_t v) noexcept
    {
        return uint64_t((static_cast<unsigned __int128>(v >> 2) * 0x28F5C28F5C28F5C3ull) >> 66);
    }
    template <class U>
    static U hundredths(U v) noexcept
    {
        return static_cast<U>(hundredths(static_cast<std::conditional_t<(sizeof(U) > 4), uint64_t, uint32_t>>(v)));
    }

    // The eight decimal digits of v < 10^8, zero-padded, as byte values 0
    // to 9, the first digit in the lowest byte: the halves split in each
    // lane of the word at once (no lane overflows into the next).
    static uint64_t eightDigits(uint32_t v) noexcept
    {
        // v / 10^4 by its multiplier, as in hundredths.
        const uint32_t high = uint32_t((uint64_t(v) * 0xD1B71759u) >> 45);
        uint64_t x = uint64_t(high) | (uint64_t(v - high * 10000u) << 32);
        const uint64_t hundreds = ((x * 10486u) >> 20) & 0x0000007F0000007Full;
        x = ((x - hundreds * 100u) << 16) | hundreds;
        const uint64_t tens = ((x * 103u) >> 10) & 0x000F000F000F000Full;
        return ((x - tens * 10u) << 8) | tens;
    }

    // "00" to "99", back to back.
    static const char* digitPairs() noexcept
    {
        static constexpr char Pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                        "8081828384858687888990919293949596979899";
        return Pairs;
    }

    template <class U>
    static CutValues<U> makeCut(U limit) noexcept
    {
        return CutValues<U>{static_cast<U>(limit / 10u), static_cast<U>(limit % 10u)};
    }

    static uint64_t pow10u(int k) noexcept
    {
        uint64_t r = 1;
        while (k-- > 0) r *= 10;
        return r;
    }

    static char* copy(const char* from, int count, char* to) noexcept
    {
        for (int i = 0; i < count; ++i) *to++ = from[i];
        return to;
    }
};

}
