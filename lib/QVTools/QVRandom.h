#pragma once
// Complementary multiply-with-carry generator, lag 4096 (CMWC4096): one 64-bit
// multiplication and no division per output. Models a uniform random bit
// generator so that boost's random UUID generator can draw from it.
#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace QVRandom {

class MultiplyWithCarry {
public:
    using result_type = uint32_t;

    static constexpr uint32_t LAG = 4096;
    static constexpr uint32_t PHI = 0x9E3779B9;
    static constexpr uint32_t START_CARRY = 362436;

    explicit MultiplyWithCarry(uint32_t x) noexcept { seed(x); }

    void seed(uint32_t x) noexcept
    {
        _Q[0] = x;
        _Q[1] = x + PHI;
        _Q[2] = x + PHI + PHI;
        for (uint32_t i = 3; i < LAG; ++i) _Q[i] = _Q[i - 3] ^ _Q[i - 2] ^ PHI ^ i;
        _c = START_CARRY;
        _qi = LAG - 1;
    }

    // Takes the first 4096 values of the range. A shorter range throws; the
    // words copied so far stay in the table but the carry and index do not change.
    template <class It>
    void seed(It first, It last)
    {
        uint32_t i = 0;
        for (; i < LAG && first != last; ++i, ++first) _Q[i] = static_cast<uint32_t>(*first);
        if (i < LAG) throw std::invalid_argument("QVRandom::MultiplyWithCarry::seed");
        _c = START_CARRY;
        _qi = LAG - 1;
    }

    result_type operator()() noexcept
    {
        result_type x;
        generate<1>(&x);
        return x;
    }

    // The next N outputs, as N calls give them; the index and the carry stay
    // in registers between the outputs.
    template <unsigned N>
    [[gnu::always_inline]] void generate(result_type* out) noexcept
    {
        uint32_t qi = _qi;
        uint32_t c = _c;
        for (unsigned k = 0; k < N; ++k) {
            qi = (qi + 1) & (LAG - 1);
            const uint64_t t = 18782ULL * _Q[qi] + c;
            c = static_cast<uint32_t>(t >> 32);
            uint32_t x = static_cast<uint32_t>(t) + c;
            if (x < c) {
                ++x;
                ++c;
            }
            out[k] = _Q[qi] = 0xFFFFFFFEU - x;
        }
        _qi = qi;
        _c = c;
    }

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return 0xFFFFFFFFU; }

    uint32_t _Q[LAG];
    uint32_t _c;
    uint32_t _qi;
};

}
