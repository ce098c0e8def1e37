#pragma once
// Finding and copying short spans. FIX values are a few bytes long, so a
// library call costs more than the work itself: done inline, never touching
// bytes outside the spans.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fix/LowestBit.h>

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

namespace kre::fix::bin {

// How many bytes of [p, end) are `c`; reads no byte outside the span.
inline size_t countByte(const char* p, const char* end, char c) noexcept
{
    size_t count = 0;
#if defined(__SSE2__)
    if (end - p >= 16) {
        // Byte lanes count the hits (up to 255 blocks), summed at the end.
        const __m128i d = _mm_set1_epi8(c);
        const __m128i zero = _mm_setzero_si128();
        auto total = [&](__m128i lanes) {
            const __m128i s = _mm_sad_epu8(lanes, zero);
            count += size_t(_mm_cvtsi128_si32(s)) + size_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(s, s)));
        };
        __m128i lanes = zero;
        unsigned blocks = 0;
        for (; end - p >= 16; p += 16) {
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), d));
            if (++blocks == 255) {
                total(lanes);
                lanes = zero;
                blocks = 0;
            }
        }
        // The rest as the last 16 bytes of the span, the lanes already
        // counted masked off.
        if (p != end) {
            static constexpr char Tail[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
            const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Tail + (end - p)));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
            lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(x, d), keep));
        }
        total(lanes);
        return count;
    }
#endif
    for (; p != end; ++p) count += *p == c;
    return count;
}

}
