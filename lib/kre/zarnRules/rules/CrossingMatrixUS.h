#ifndef KRE_ZARNRULES_RULES_CROSSINGMATRIXUS_H
#define KRE_ZARNRULES_RULES_CROSSINGMATRIXUS_H

#include <kre/zarnRules/types/Types.h>

#include <cstdint>

namespace kre {
namespace pool {
namespace OM {

// Which buy category may cross which sell category: one byte per buy row,
// bit c set when sell category c is allowed.
struct CrossingMatrixUS
{
  static constexpr std::uint8_t _rows[CategorySize] = {0x00, 0xCE, 0xCE, 0xFE, 0x28, 0x78, 0xEE, 0xCE};

  constexpr bool operator()(category_t buy, category_t sell) const noexcept
  {
    return ((_rows[buy & 7u] >> (sell & 7u)) & 1u) != 0;
  }
};

// Same for crossing domains. The fourth row and column stand for the one
// 2-bit value that is never stored, so any flag word indexes safely.
struct DomainMatrixUS
{
  static constexpr std::uint8_t _rows[4] = {0x07, 0x03, 0x05, 0x00};

  constexpr bool operator()(domain_t buy, domain_t sell) const noexcept
  {
    return ((_rows[buy & 3u] >> (sell & 3u)) & 1u) != 0;
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
