#pragma once
#include <cstddef>
#include <cstdint>

namespace kre::fix::bin {

// The lowest set bit of a word that has one. The compiler clears the result
// register before the instruction, for processors where it waits on that
// register, and widens the result again; this one does neither, and without
// the bit instructions the same bytes run as a scan that gives the same for
// a word that is not 0.
inline size_t lowestBit(uint64_t w) noexcept
{
#if defined(__x86_64__)
    uint64_t r;
    asm("tzcnt %1, %0" : "=r"(r) : "r"(w));
    return r;
#else
    return size_t(__builtin_ctzll(w));
#endif
}

}
