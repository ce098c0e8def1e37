#ifndef KRE_ZARNRULES_RULES_TEST_RULETESTUTIL_H
#define KRE_ZARNRULES_RULES_TEST_RULETESTUTIL_H

#include <kre/zarnRules/entry/SortingEntry.h>
#include <kre/zarnRules/test-support/ZarnTestUtil.h>

namespace kre {
namespace pool {
namespace OM {
namespace test {

typedef SortingEntry<EntryDataUS> SEntry;

// An agency market order of 100 shares.
inline SEntry entry(bool isSell, quantity_t leaves = 100)
{
  return SEntry(order(isSell, leaves), nullptr);
}

} // namespace test
} // namespace OM
} // namespace pool
} // namespace kre

#endif
