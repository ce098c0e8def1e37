#pragma once
// Stand-in for the class library's bit vector: a fixed number of bits,
// addressed by index.
#include <cstddef>
#include <vector>

class RWBitVec {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    RWBitVec() = default;
    RWBitVec(size_t n, bool value) : _bits(n, value) {}

    size_t length() const noexcept { return _bits.size(); }

    // Indexes out of range read as clear and are not written.
    bool testBit(size_t i) const noexcept { return i < _bits.size() && _bits[i]; }
    bool operator()(size_t i) const noexcept { return testBit(i); }
    void setBit(size_t i)
    {
        if (i < _bits.size()) _bits[i] = true;
    }
    void clearBit(size_t i)
    {
        if (i < _bits.size()) _bits[i] = false;
    }

    // The lowest set index, npos when no bit is set.
    size_t firstTrue() const noexcept
    {
        for (size_t i = 0; i < _bits.size(); ++i)
            if (_bits[i]) return i;
        return npos;
    }
    size_t sum() const noexcept
    {
        size_t n = 0;
        for (bool b : _bits) n += b;
        return n;
    }

private:
    std::vector<bool> _bits;
};
