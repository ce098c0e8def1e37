// The validation list on the road of every order allocates nothing: fields
// are read through their slots, the record is plain, and a reject text
// reuses the capacity of the caller's reason string.
#include "ValidationTestUtil.h"
#include <ZV/utility/core/test-support/AllocationCount.h>

#include <gtest/gtest.h>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(ValidationNoAllocation, TypicalOrdersAndRejects)
{
  Order limit;
  Order options({{54, "5"}, {59, "3"}, {7203, "TRVN"}, {15030, "mp:0:spr"}, {18, "5 U"}, {10724, "2"},
                 {10725, "1"}, {11973, "PT"}, {10321, "TN7"}, {10705, "5"}, {13108, "1"}, {10302, "A"},
                 {10729, "Y"}});
  options.set(110, 100.0);
  Order market({{40, "1"}, {54, "2"}, {18, "M"}});
  // Fails every validation; the longest texts come last.
  Order rejected({{59, "3"}, {54, "9"}, {40, "7"}, {15030, "MP"}, {38, "0"}, {18, "P"}, {47, "G"},
                  {11973, "pt"}, {10197, Erase}, {13108, "2"}, {110, "-5"}, {10302, "P"}, {10729, "X"}});
  Order textNumbers({{44, "10.01"}, {38, "500"}, {110, "100"}});
  const ContextUS context = lot(100);
  const TagAccess a(limit.message()), b(options.message()), c(market.message()), d(rejected.message()),
    e(textNumbers.message());

  // The caller's reason has room for the longest text; text numbers are
  // rewritten as numbers by the first run.
  std::string reason;
  reason.reserve(64);
  Entry<EntryDataUS> entry;
  ConfigUS::ValidationsT::apply(e, context, entry, false, reason);

  int passed = 0;
  long allocations = 0;
  {
    const kre::utility::testsupport::AllocationScope scope;
    for (int i = 0; i < 100; ++i)
    {
      passed += ConfigUS::ValidationsT::apply(a, context, entry, false, reason);
      passed += ConfigUS::ValidationsT::apply(b, context, entry, true, reason);
      passed += ConfigUS::ValidationsT::apply(c, context, entry, false, reason);
      passed += ConfigUS::ValidationsT::apply(d, context, entry, false, reason);
      passed += ConfigUS::ValidationsT::apply(e, context, entry, false, reason);
    }
    allocations = scope.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(passed, 400);
  EXPECT_EQ(reason, "Invalid AuthForRestrictedInd");
}

TEST(ValidationNoAllocation, TheCounterSeesAllocations)
{
  if (!kre::utility::testsupport::allocationsCounted())
    GTEST_SKIP() << "allocations are counted only without sanitizers";
  EXPECT_TRUE(kre::utility::testsupport::countsAnAllocation());
}

} // namespace
