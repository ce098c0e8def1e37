#ifndef KRE_ZARNRULES_TESTSUPPORT_ZARNTESTUTIL_H
#define KRE_ZARNRULES_TESTSUPPORT_ZARNTESTUTIL_H

// Quotes and orders shared by the tests and benchmarks of the rules and the book.
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/EntryDataUS.h>

#include <cstdint>

namespace kre {
namespace pool {
namespace OM {
namespace test {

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

// An agency order; limit 0 on a buy means no limit (all ones).
inline EntryDataUS order(bool isSell, quantity_t quantity, std::uint64_t limit = 0, band_t band = 0)
{
  EntryDataUS d;
  d.setSide(isSell);
  d.setLimitPrice(!isSell && limit == 0 ? px(AllOnes) : px(limit));
  d.setOrderQuantity(quantity);
  d.setLeavesQuantity(quantity);
  d.setCategory(CategoryAgency);
  d.setBand(band);
  return d;
}

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

#endif
