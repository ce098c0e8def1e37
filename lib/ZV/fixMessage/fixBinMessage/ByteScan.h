#pragma once
// Finding and copying short spans. FIX values are a few bytes long, so a
// library call costs more than the work itself: done inline, never touching
// bytes outside the spans.
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kre::fix::bin {

// The first `c` in [p, end); null when there is none.
inline const char* findByte(const char* p, const char* end, char c) noexcept
{
#if defined(__SSE2__)
    const __m128i d = _mm_set1_epi8(c);
    // Most FIX values end within 32 bytes: two blocks tested together, so
    // that the length of a value decides no branch.
    if (end - p >= 32) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, d))) |
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(y, d))) << 16;
        if (m != 0) return p + std::countr_zero(m);
        p += 32;
    }
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, d)));
        if (m != 0) return p + std::countr_zero(m);
        p += 16;
    }
#endif
    for (; p != end; ++p)
        if (*p == c) return p;
    return nullptr;
}

// Copies n bytes with at most two overlapping moves of fixed width.
inline void copyShort(char* to, const char* from, size_t n) noexcept
{
    if (n >= 16) {
        if (n > 32) {
            std::memcpy(to, from, n);
            return;
        }
        char a[16], b[16];
        std::memcpy(a, from, 16);
        std::memcpy(b, from + n - 16, 16);
        std::memcpy(to, a, 16);
        std::memcpy(to + n - 16, b, 16);
    } else if (n >= 8) {
        char a[8], b[8];
        std::memcpy(a, from, 8);
        std::memcpy(b, from + n - 8, 8);
        std::memcpy(to, a, 8);
        std::memcpy(to + n - 8, b, 8);
    } else if (n >= 4) {
        char a[4], b[4];
        std::memcpy(a, from, 4);
        std::memcpy(b, from + n - 4, 4);
        std::memcpy(to, a, 4);
        std::memcpy(to + n - 4, b, 4);
    } else if (n != 0) {
        const char a = from[0], b = from[n / 2], c = from[n - 1];
        to[0] = a;
        to[n / 2] = b;
        to[n - 1] = c;
    }
}

}
