#pragma once
// The toolkit's byte hash: CityHash64 as in its release 1.0 (the variant that
// still mixes in k3). Stored hashes and bucket choices depend on these exact
// values, so later revisions of the algorithm must not be substituted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace QVHashFunc {

using uint64 = uint64_t;
using uint32 = uint32_t;
using uint128 = std::pair<uint64, uint64>;

inline constexpr uint64 k0 = 0xc3a5c85c97cb3127ULL;
inline constexpr uint64 k1 = 0xb492b66fbe98f273ULL;
inline constexpr uint64 k2 = 0x9ae16a3b2f90404fULL;
inline constexpr uint64 k3 = 0xc949d7c7509e6557ULL;
inline constexpr uint64 kMul = 0x9ddfea08eb382d69ULL;

inline uint64 UNALIGNED_LOAD64(const char* p) noexcept
{
    uint64 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

inline uint32 UNALIGNED_LOAD32(const char* p) noexcept
{
    uint32 r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

// The hash is defined over little-endian words; this target is x86-64.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian loads assumed");

inline uint64 Fetch64(const char* p) noexcept { return UNALIGNED_LOAD64(p); }
inline uint32 Fetch32(const char* p) noexcept { return UNALIGNED_LOAD32(p); }

inline uint64 Uint128Low64(const uint128& x) noexcept { return x.first; }
inline uint64 Uint128High64(const uint128& x) noexcept { return x.second; }

inline uint64 Hash128to64(const uint128& x) noexcept
{
    uint64 a = (Uint128Low64(x) ^ Uint128High64(x)) * kMul;
    a ^= (a >> 47);
    uint64 b = (Uint128High64(x) ^ a) * kMul;
    b ^= (b >> 47);
    b *= kMul;
    return b;
}

inline uint64 Rotate(uint64 val, int shift) noexcept
{
    return shift == 0 ? val : ((val >> shift) | (val << (64 - shift)));
}

// Only for shift in [1, 63]: saves the test for zero.
inline uint64 RotateByAtLeast1(uint64 val, int shift) noexcept
{
    return (val >> shift) | (val << (64 - shift));
}

inline uint64 ShiftMix(uint64 val) noexcept { return val ^ (val >> 47); }

inline uint64 HashLen16(uint64 u, uint64 v) noexcept { return Hash128to64(uint128(u, v)); }

// 4 to 8 bytes runs straight through to its return. Without the hint the compiler
// shares that path's closing mix with the 17-to-32 path's and adds a jump to it.
inline uint64 HashLen0to16(const char* s, size_t len) noexcept
{
    if (len >= 4) {
        if (len <= 8) [[likely]] {
            uint64 a = Fetch32(s);
            return HashLen16(len + (a << 3), Fetch32(s + len - 4));
        }
        uint64 a = Fetch64(s);
        uint64 b = Fetch64(s + len - 8);
        return HashLen16(a, RotateByAtLeast1(b + len, static_cast<int>(len))) ^ b;
    }
    if (len > 0) {
        uint8_t a = static_cast<uint8_t>(s[0]);
        uint8_t b = static_cast<uint8_t>(s[len >> 1]);
        uint8_t c = static_cast<uint8_t>(s[len - 1]);
        uint32 y = static_cast<uint32>(a) + (static_cast<uint32>(b) << 8);
        uint32 z = static_cast<uint32>(len) + (static_cast<uint32>(c) << 2);
        return ShiftMix(y * k2 ^ z * k3) * k2;
    }
    return k2;
}

inline uint64 HashLen17to32(const char* s, size_t len) noexcept
{
    uint64 a = Fetch64(s) * k1;
    uint64 b = Fetch64(s + 8);
    uint64 c = Fetch64(s + len - 8) * k2;
    uint64 d = Fetch64(s + len - 16) * k0;
    return HashLen16(Rotate(a - b, 43) + Rotate(c, 30) + d, a + Rotate(b ^ k3, 20) - c + len);
}

inline uint128 WeakHashLen32WithSeeds(uint64 w, uint64 x, uint64 y, uint64 z, uint64 a,
                                      uint64 b) noexcept
{
    a += w;
    b = Rotate(b + a + z, 21);
    uint64 c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return uint128(a + z, b + c);
}

inline uint128 WeakHashLen32WithSeeds(const char* s, uint64 a, uint64 b) noexcept
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a,
                                  b);
}

inline uint64 HashLen33to64(const char* s, size_t len) noexcept
{
    uint64 z = Fetch64(s + 24);
    uint64 a = Fetch64(s) + (len + Fetch64(s + len - 16)) * k0;
    uint64 b = Rotate(a + z, 52);
    uint64 c = Rotate(a, 37);
    a += Fetch64(s + 8);
    c += Rotate(a, 7);
    a += Fetch64(s + 16);
    uint64 vf = a + z;
    uint64 vs = b + Rotate(a, 31) + c;
    a = Fetch64(s + 16) + Fetch64(s + len - 32);
    z = Fetch64(s + len - 8);
    b = Rotate(a + z, 52);
    c = Rotate(a, 37);
    a += Fetch64(s + len - 24);
    c += Rotate(a, 7);
    a += Fetch64(s + len - 16);
    uint64 wf = a + z;
    uint64 ws = b + Rotate(a, 31) + c;
    uint64 r = ShiftMix((vf + ws) * k2 + (wf + vs) * k0);
    return ShiftMix(r * k0 + vs) * k2;
}

// Out of line: its loop would otherwise make every caller save registers before
// the length test, a cost short keys would pay on each call.
uint64 HashLenOver64(const char* s, size_t len) noexcept;

// Shortest range first: short keys are the common case and take the fewest tests.
inline uint64 CityHash64(const char* s, size_t len) noexcept
{
    if (len <= 16) {
        return HashLen0to16(s, len);
    }
    if (len <= 32) {
        return HashLen17to32(s, len);
    }
    if (len <= 64) {
        return HashLen33to64(s, len);
    }
    return HashLenOver64(s, len);
}

} // namespace QVHashFunc

inline unsigned long qvHashFunction(const void* p, size_t n) noexcept
{
    return QVHashFunc::CityHash64(static_cast<const char*>(p), n);
}
