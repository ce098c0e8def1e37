#ifndef KRE_ZARNRULES_ENTRY_SORTKEY_H
#define KRE_ZARNRULES_ENTRY_SORTKEY_H

#include <cstdint>

namespace kre {
namespace pool {
namespace OM {

// Priority of an entry within its side: ascending key order is priority order.
__extension__ typedef unsigned __int128 sort_key_t;

constexpr sort_key_t makeSortKey(std::uint64_t high, std::uint64_t low) noexcept
{
  return (static_cast<sort_key_t>(high) << 64) | low;
}
constexpr std::uint64_t sortKeyHigh(sort_key_t key) noexcept { return static_cast<std::uint64_t>(key >> 64); }
constexpr std::uint64_t sortKeyLow(sort_key_t key) noexcept { return static_cast<std::uint64_t>(key); }

} // namespace OM
} // namespace pool
} // namespace kre

#endif
