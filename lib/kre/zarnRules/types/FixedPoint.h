#ifndef KRE_ZARNRULES_TYPES_FIXEDPOINT_H
#define KRE_ZARNRULES_TYPES_FIXEDPOINT_H

#include <cstdint>
#include <iosfwd>

namespace kre {
namespace pool {
namespace OM {

// Unsigned price in 1/100000 of the currency unit. Plain value, no allocation:
// it sits in every entry, key and context.
class FixedPoint
{
public:
  typedef std::uint64_t value_type;

  static constexpr unsigned Decimals = 5;
  static constexpr value_type Scale = 100000;

  constexpr FixedPoint() noexcept : _value(0) {}

  static constexpr FixedPoint literal(value_type v) noexcept { return FixedPoint(v); }
  static constexpr FixedPoint zero() noexcept { return FixedPoint(0); }
  static constexpr unsigned decimals() noexcept { return Decimals; }

  // Rounds to the nearest unit: a plain truncation turns 10.03 into
  // 10.02999 because 10.03 * 100000 is just below 1003000 in binary.
  // Negative and NaN inputs give 0; values beyond the range saturate.
  static constexpr FixedPoint convert(double v) noexcept
  {
    const double scaled = v * static_cast<double>(Scale);
    if (!(scaled > 0.0))
      return FixedPoint(0);
    if (scaled >= 18446744073709551616.0)
      return FixedPoint(~value_type(0));
    return FixedPoint(static_cast<value_type>(scaled + 0.5));
  }

  constexpr value_type raw() const noexcept { return _value; }
  constexpr double asDouble() const noexcept
  {
    return static_cast<double>(_value) / static_cast<double>(Scale);
  }

  friend constexpr bool operator==(FixedPoint a, FixedPoint b) noexcept { return a._value == b._value; }
  friend constexpr bool operator!=(FixedPoint a, FixedPoint b) noexcept { return a._value != b._value; }
  friend constexpr bool operator<(FixedPoint a, FixedPoint b) noexcept { return a._value < b._value; }
  friend constexpr bool operator<=(FixedPoint a, FixedPoint b) noexcept { return a._value <= b._value; }
  friend constexpr bool operator>(FixedPoint a, FixedPoint b) noexcept { return a._value > b._value; }
  friend constexpr bool operator>=(FixedPoint a, FixedPoint b) noexcept { return a._value >= b._value; }

  // Unsigned arithmetic: differences wrap like the raw values do.
  friend constexpr FixedPoint operator+(FixedPoint a, FixedPoint b) noexcept { return FixedPoint(a._value + b._value); }
  friend constexpr FixedPoint operator-(FixedPoint a, FixedPoint b) noexcept { return FixedPoint(a._value - b._value); }
  friend constexpr FixedPoint operator*(FixedPoint a, int n) noexcept
  {
    return FixedPoint(a._value * static_cast<value_type>(n));
  }
  friend constexpr FixedPoint operator/(FixedPoint a, int n) noexcept
  {
    return FixedPoint(a._value / static_cast<value_type>(n));
  }

private:
  explicit constexpr FixedPoint(value_type v) noexcept : _value(v) {}

  value_type _value;
};

typedef FixedPoint price_t;

// Raw value with a dot before the last five digits, at least "0.00000".
std::ostream& operator<<(std::ostream& out, const FixedPoint& price);

} // namespace OM
} // namespace pool
} // namespace kre

#endif
