#include <kre/zarnRules/rules/RulesUS.h>

#include "RuleTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(RulesUSNames, LoggedReasons)
{
  EXPECT_STREQ(Rule1RestrictionUS::name(), "Rule1RestrictionUS");
  EXPECT_STREQ(Rule1LockedCrossUS::name(), "Rule1LockedCrossUS");
  EXPECT_STREQ(Rule2Quantity::name(), "Rule2Quantity");
  EXPECT_STREQ(Rule2PriceUS::name(), "Rule2Price");
  EXPECT_STREQ(Rule2SelfCross::name(), "Rule2SelfCross");
  EXPECT_STREQ(Rule2Category<CrossingMatrixUS>::name(), "Rule2Category");
  EXPECT_STREQ(Rule2Domain<DomainMatrixUS>::name(), "Rule2Domain");
  EXPECT_STREQ(Rule2ExecuteWith::name(), "Rule2ExecuteWith");
  EXPECT_STREQ((Rule2BlockCrossUS<10000, 200000>::name()), "Rule2BlockCrossUS");
}

TEST(RulesUSCanCrossPair, FirstFailingRuleIsTheReason)
{
  struct Case
  {
    const char* reason;  // "" when the pair crosses
    std::function<void(ContextUS&, SEntry&, SEntry&)> spoil;
    quantity_t quantity;
  };
  const Case cases[] = {
    {"", [](ContextUS&, SEntry&, SEntry&) {}, 100},
    {"Rule2Quantity", [](ContextUS& c, SEntry&, SEntry&) { c.setLotSize(200); }, 0},
    {"Rule2Price", [](ContextUS&, SEntry& b, SEntry&) { b.setLimitPrice(px(990000)); }, 100},
    {"Rule2SelfCross",
     [](ContextUS&, SEntry& b, SEntry& s) {
       b.setNoSelfCrossTNID(true);
       b.setTNID(4);
       s.setTNID(4);
     },
     100},
    {"Rule2Category", [](ContextUS&, SEntry& b, SEntry&) { b.setCategory(CategoryNoCross); }, 100},
    {"Rule2Domain",
     [](ContextUS&, SEntry& b, SEntry& s) {
       b.setDomain(DomainProfessionalTrader);
       s.setDomain(DomainNoProfessionalTraderCross);
     },
     100},
    {"Rule2ExecuteWith",
     [](ContextUS&, SEntry& b, SEntry& s) {
       b.setExecuteWith(ExecuteWithPrincipalOnly);
       s.setIsPrincipal(false);
     },
     100},
    {"Rule2BlockCrossUS",
     [](ContextUS& c, SEntry& b, SEntry&) {
       c.setIsBlockCrossOnly(true);
       b.setIsPrincipal(true);
     },
     100},
    // Several failures: the earliest rule of the list is named.
    {"Rule2Category",
     [](ContextUS&, SEntry& b, SEntry& s) {
       b.setCategory(CategoryAffiliates);
       s.setCategory(CategoryAffiliates);
       b.setDomain(DomainProfessionalTrader);
       s.setDomain(DomainNoProfessionalTraderCross);
     },
     100},
    {"Rule2Quantity",
     [](ContextUS& c, SEntry& b, SEntry&) {
       c.setLotSize(1000);
       b.setLimitPrice(px(1));
       b.setCategory(CategoryNoCross);
     },
     0},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.reason);
    ContextUS c = tradable();  // 10.00 x 10.04
    SEntry b = entry(false);
    SEntry s = entry(true);
    k.spoil(c, b, s);
    const bool passes = std::string(k.reason).empty();

    std::string logged = "earlier";
    quantity_t q = 999;
    price_t p = px(5);
    EXPECT_EQ(RulesUS::canCrossPair<true>(logged, b, s, c, q, p), passes);
    EXPECT_EQ(logged, passes ? "earlier" : k.reason);
    EXPECT_EQ(q, k.quantity);  // written whether or not the pair crosses
    if (passes)
    {
      EXPECT_EQ(p.raw(), 1002000u);
    }

    std::string quiet = "earlier";
    quantity_t q2 = 999;
    price_t p2 = px(5);
    EXPECT_EQ(RulesUS::canCrossPair<false>(quiet, b, s, c, q2, p2), passes);
    EXPECT_EQ(quiet, "earlier");
    EXPECT_EQ(q2, q);
    EXPECT_EQ(p2, p);

    // Stops at a refusal; a pair that crosses gets the same quantity and price.
    quantity_t q3 = 999;
    price_t p3 = px(5);
    EXPECT_EQ(RulesUS::pairCrosses(b, s, c, q3, p3), passes);
    if (passes)
    {
      EXPECT_EQ(q3, q);
      EXPECT_EQ(p3, p);
    }
  }
}

TEST(RulesUSCanCrossPair, MidpointCrossesInLots)
{
  // Lot 100: 250 against 250 crosses 200 at the mid, limits permitting.
  ContextUS c = tradable();
  c.setLotSize(100);
  SEntry b = entry(false, 250);
  b.setLimitPrice(px(1001000));
  SEntry s = entry(true, 250);
  s.setLimitPrice(px(1000000));
  std::string reason;
  quantity_t q = 0;
  price_t p;
  ASSERT_TRUE(RulesUS::canCrossPair<true>(reason, b, s, c, q, p));
  EXPECT_EQ(q, 200u);
  EXPECT_EQ(p.raw(), 1001000u);
  EXPECT_TRUE(reason.empty());

  // With 50 left on each side nothing more crosses.
  b.substractQuantity(200);
  s.substractQuantity(200);
  EXPECT_FALSE(RulesUS::canCrossPair<true>(reason, b, s, c, q, p));
  EXPECT_EQ(reason, "Rule2Quantity");
  EXPECT_EQ(q, 0u);
}

} // namespace
