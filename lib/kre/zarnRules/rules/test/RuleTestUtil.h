#ifndef KRE_ZARNRULES_RULES_TEST_RULETESTUTIL_H
#define KRE_ZARNRULES_RULES_TEST_RULETESTUTIL_H

#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>

#include <cstdint>

namespace kre {
namespace pool {
namespace OM {
namespace test {

typedef SortingEntry<EntryDataUS> SEntry;

constexpr std::uint64_t AllOnes = ~std::uint64_t(0);

inline price_t px(std::uint64_t raw) { return price_t::literal(raw); }

// Open, unrestricted, no bands, lot 1, one-cent ticks, at the given quote.
inline ContextUS tradable(std::uint64_t ask = 1004000, std::uint64_t bid = 1000000)
{
  ContextUS c;
  c.setSuspended(false);
  c.setFilterAttributes(false, false, "", 10.0, false, 0.0, 0.0);
  c.setIsBlockCrossOnly(false);
  c.setSpread(px(ask), px(bid), px(1000), px(1000));
  return c;
}

// An agency market order of 100 shares.
inline SEntry entry(bool isSell, quantity_t leaves = 100)
{
  EntryDataUS d;
  d.setSide(isSell);
  d.setLimitPrice(isSell ? px(0) : px(AllOnes));
  d.setOrderQuantity(leaves);
  d.setLeavesQuantity(leaves);
  d.setCategory(CategoryAgency);
  return SEntry(d, nullptr);
}

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

#endif
