#include <kre/zarnRules/rules/RulesUS.h>

#include "RuleTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(Rule1RestrictionUS, ByLevelCapacityCategoryAndOverride)
{
  struct Case
  {
    restriction_t level;
    bool principal;
    category_t category;
    bool override_;
    bool passes;
  };
  const Case cases[] = {
    {RestrictionForNone, true, CategoryPrincipal, false, true},
    {RestrictionForNone, false, CategoryRelatedEntityCustomerFacilitation, false, true},
    {RestrictionForPrincipal, false, CategoryAgency, false, true},
    {RestrictionForPrincipal, false, CategoryRelatedEntityCustomerFacilitation, false, true},
    {RestrictionForPrincipal, true, CategoryPrincipal, false, false},
    {RestrictionForPrincipal, true, CategoryPrincipal, true, true},
    {RestrictionForPrincipalAndRECF, false, CategoryAgency, false, true},
    {RestrictionForPrincipalAndRECF, true, CategoryPrincipal, false, false},
    {RestrictionForPrincipalAndRECF, true, CategoryRelatedEntityProprietary, false, false},
    {RestrictionForPrincipalAndRECF, true, CategoryPrincipal, true, true},
    {RestrictionForPrincipalAndRECF, false, CategoryRelatedEntityCustomerFacilitation, false, false},
    {RestrictionForPrincipalAndRECF, false, CategoryRelatedEntityCustomerFacilitation, true, true},
    {RestrictionForAll, false, CategoryAgency, false, false},
    {RestrictionForAll, false, CategoryAgency, true, false},
    {RestrictionForAll, true, CategoryPrincipal, true, false},
    {RestrictionSize, false, CategoryAgency, true, false},
  };
  for (const Case& k : cases)
  {
    ContextUS c = tradable();
    c.setRestriction(k.level);
    SEntry e = entry(false);
    e.setIsPrincipal(k.principal);
    e.setCategory(k.category);
    e.setIsRestrictionOverride(k.override_);
    EXPECT_EQ(Rule1RestrictionUS::apply(e, c), k.passes)
      << k.level << " principal " << k.principal << " category " << k.category << " override " << k.override_;
  }
}

TEST(Rule1LockedCrossUS, OnlyNoLockedCrossEntriesInALockedMarket)
{
  struct Case
  {
    std::uint64_t ask, bid;
    bool noLockedCross;
    bool passes;
  };
  const Case cases[] = {
    {1000000, 1000000, true, false},
    {1000000, 1000000, false, true},
    {1001000, 1000000, true, true},
  };
  for (const Case& k : cases)
  {
    const ContextUS c = tradable(k.ask, k.bid);
    SEntry e = entry(true);
    e.setNoLockedCross(k.noLockedCross);
    EXPECT_EQ(Rule1LockedCrossUS::apply(e, c), k.passes) << k.ask << " " << k.noLockedCross;
  }
}

TEST(RulesUSCanCrossEntry, ReasonNamesTheFirstFailingRule)
{
  struct Case
  {
    restriction_t level;
    bool locked;
    bool passes;
    const char* reason;  // logged form; "" keeps the earlier text
  };
  const Case cases[] = {
    {RestrictionForNone, false, true, ""},
    {RestrictionForAll, false, false, "Rule1RestrictionUS"},
    {RestrictionForNone, true, false, "Rule1LockedCrossUS"},
    {RestrictionForAll, true, false, "Rule1RestrictionUS"},
  };
  for (const Case& k : cases)
  {
    ContextUS c = k.locked ? tradable(1000000, 1000000) : tradable();
    c.setRestriction(k.level);
    SEntry e = entry(false);
    e.setNoLockedCross(true);
    e.setIsRestrictionOverride(true);

    std::string logged = "earlier";
    EXPECT_EQ((RulesUS::canCrossEntry<true, false>(logged, e, c)), k.passes);
    EXPECT_EQ(logged, k.passes ? "earlier" : k.reason);

    std::string quiet = "earlier";
    EXPECT_EQ((RulesUS::canCrossEntry<false, false>(quiet, e, c)), k.passes);
    EXPECT_EQ((RulesUS::canCrossEntry<false, true>(quiet, e, c)), k.passes);
    EXPECT_EQ(quiet, "earlier");
  }
}

} // namespace
