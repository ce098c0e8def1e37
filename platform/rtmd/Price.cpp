#include <rtmd/Price.h>

#include <chrono>

namespace rtmd {

namespace {

constexpr std::int64_t pow10(unsigned n) noexcept
{
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

constexpr std::uint8_t clamp(std::uint8_t n) noexcept
{
    return n > Price::MaxScalingFactor ? Price::MaxScalingFactor : n;
}

} // namespace

std::int64_t Price::normalize(std::uint8_t decimals) const noexcept
{
    const std::uint8_t from = clamp(_scalingFactor);
    const std::uint8_t to = clamp(decimals);
    if (to >= from) {
        // A 32-bit mantissa times up to 10^9 still fits in 64 bits; beyond,
        // the product saturates instead of wrapping.
        const std::int64_t factor = pow10(to - from);
        const std::int64_t limit = INT64_MAX / factor;
        if (_raw > limit) return INT64_MAX;
        if (_raw < -limit) return INT64_MIN;
        return static_cast<std::int64_t>(_raw) * factor;
    }
    return static_cast<std::int64_t>(_raw) / pow10(from - to);
}

HiresTime HiresTime::now() noexcept
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return HiresTime(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()));
}

} // namespace rtmd
