#pragma once
// Values of the market-data interface. Both are 8 bytes: the interface
// copies every tied value as one 8-byte image.
#include <cstdint>

namespace rtmd {

// A price as a signed 32-bit mantissa and a scaling-factor index: the value
// is rawPrice() times 10 to the power -scalingFactor(). The raw values
// INT32_MAX and INT32_MIN mark a missing price; a default price is missing.
class Price {
public:
    static constexpr std::int32_t MissingHigh = 2147483647;
    static constexpr std::int32_t MissingLow = -2147483647 - 1;
    // Indexes beyond this give no exact power of ten in 64 bits.
    static constexpr std::uint8_t MaxScalingFactor = 18;

    constexpr Price() noexcept = default;
    constexpr Price(std::int32_t rawPrice, std::uint8_t scalingFactor) noexcept
        : _raw(rawPrice), _scalingFactor(scalingFactor)
    {
    }

    constexpr std::int32_t rawPrice() const noexcept { return _raw; }
    constexpr std::uint8_t scalingFactor() const noexcept { return _scalingFactor; }
    // Inline, by a table of the powers: two quotes a report.
    double asDouble() const noexcept
    {
        return static_cast<double>(_raw) / Powers[_scalingFactor > MaxScalingFactor ? MaxScalingFactor : _scalingFactor];
    }
    // The value as a count of 10^-decimals units, truncated toward zero;
    // decimals above MaxScalingFactor are taken as MaxScalingFactor.
    std::int64_t normalize(std::uint8_t decimals) const noexcept;

    friend constexpr bool operator==(const Price&, const Price&) noexcept = default;

private:
    // 10^0 to 10^18, each exact in a double.
    static constexpr double Powers[MaxScalingFactor + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

    std::int32_t _raw = MissingHigh;
    std::uint8_t _scalingFactor = 0;
};

// A time in nanoseconds.
class HiresTime {
public:
    constexpr HiresTime() noexcept = default;
    constexpr explicit HiresTime(std::uint64_t nanos) noexcept : _nanos(nanos) {}
    constexpr std::uint64_t asUInt() const noexcept { return _nanos; }
    // The wall clock now.
    static HiresTime now() noexcept;

    friend constexpr bool operator==(const HiresTime&, const HiresTime&) noexcept = default;

private:
    std::uint64_t _nanos = 0;
};

static_assert(sizeof(Price) == 8 && sizeof(HiresTime) == 8);

} // namespace rtmd
