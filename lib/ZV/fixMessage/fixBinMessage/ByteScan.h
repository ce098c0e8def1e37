#pragma once
// Finding one byte in a short span. FIX values are a few bytes long, so a
// library call costs more than the scan itself: 16 bytes at a time inline,
// never reading outside [p, end).
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kre::fix::bin {

// The first `c` in [p, end); null when there is none.
inline const char* findByte(const char* p, const char* end, char c) noexcept
{
#if defined(__SSE2__)
    const __m128i d = _mm_set1_epi8(c);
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

}
