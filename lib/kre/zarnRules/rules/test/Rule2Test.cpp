#include <kre/zarnRules/rules/RulesUS.h>

#include "RuleTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(Rule2Quantity, SmallerLeavesInWholeLotsAndMinimums)
{
  struct Case
  {
    quantity_t lot;
    quantity_t bLeaves, bMin, sLeaves, sMin;
    quantity_t quantity;
    bool passes;
  };
  const Case cases[] = {
    {1, 500, 0, 300, 0, 300, true},
    {0, 500, 0, 301, 0, 301, true},  // a lot size of 0 rounds nothing
    {100, 250, 0, 250, 0, 200, true},
    {100, 250, 0, 180, 0, 100, true},
    {100, 50, 0, 80, 0, 0, false},
    {100, 50, 0, 50, 0, 0, false},
    {1, 1000, 500, 300, 0, 300, false},  // below the buy's minimum
    {1, 200, 500, 300, 0, 200, true},    // leaves under the minimum may all cross
    {1, 300, 0, 1000, 500, 300, false},  // below the sell's minimum
    {1, 600, 500, 1000, 500, 600, true},
    {1, 500, 500, 500, 500, 500, true},
    {100, 1000, 150, 120, 0, 100, false},  // lot rounding pushes under the minimum
  };
  for (const Case& k : cases)
  {
    ContextUS c = tradable();
    c.setLotSize(k.lot);
    SEntry b = entry(false, k.bLeaves);
    b.setMinQuantity(k.bMin);
    SEntry s = entry(true, k.sLeaves);
    s.setMinQuantity(k.sMin);
    quantity_t q = 12345;
    price_t p = px(7);
    EXPECT_EQ(Rule2Quantity::apply(b, s, c, q, p), k.passes) << k.lot << " " << k.bLeaves << " " << k.sLeaves;
    EXPECT_EQ(q, k.quantity) << k.lot << " " << k.bLeaves << " " << k.sLeaves;
    EXPECT_EQ(p.raw(), 7u);
  }
}

struct PriceCase
{
  const char* what;
  std::uint64_t ask, bid;
  std::uint64_t buyLimit, sellLimit;
  peg_t buyPeg = PegNone, sellPeg = PegNone;
  bool ssr = false, shortSell = false;
  double upperBand = 0.0, lowerBand = 0.0;
  bool passes = true;
  std::uint64_t price = 0;
};

TEST(Rule2Price, MidClampedIntoLimitsAndBands)
{
  const PriceCase cases[] = {
    {"mid above the buy limit", 1004000, 1000000, 1001000, 1000000, PegNone, PegNone, false, false, 0, 0, true, 1001000},
    {"mid below the sell limit", 1004000, 1000000, 1004000, 1003000, PegNone, PegNone, false, false, 0, 0, true, 1003000},
    {"market against market", 1004000, 1000000, AllOnes, 0, PegNone, PegNone, false, false, 0, 0, true, 1002000},
    {"mid inside both limits", 1004000, 1000000, 1003000, 1001000, PegNone, PegNone, false, false, 0, 0, true, 1002000},
    {"limits meet", 1004000, 1000000, 1001000, 1001000, PegNone, PegNone, false, false, 0, 0, true, 1001000},
    {"limits apart", 1004000, 1000000, 1001000, 1002000, PegNone, PegNone, false, false, 0, 0, false, 0},
    {"buy pegged to the bid, sell to the bid", 1004000, 1000000, AllOnes, 0, PegNear, PegFar, false, false, 0, 0, true, 1000000},
    {"buy price improvement against market", 1004000, 1000000, AllOnes, 0, PegPriceImprovement, PegNone, false, false, 0, 0, true, 1002000},
    {"locked market", 1000000, 1000000, AllOnes, 0, PegNone, PegNone, false, false, 0, 0, true, 1000000},
    // Short sale under the restriction: at least a hundredth of a cent above the bid.
    {"short sale raised above the bid", 1004000, 1000000, 1000000, 0, PegNone, PegNone, true, true, 0, 0, false, 0},
    {"short sale against a buy above it", 1004000, 1000000, 1000010, 0, PegNone, PegNone, true, true, 0, 0, true, 1000010},
    {"short sale without the restriction", 1004000, 1000000, 1000000, 0, PegNone, PegNone, false, true, 0, 0, true, 1000000},
    {"long sale under the restriction", 1004000, 1000000, 1000000, 0, PegNone, PegNone, true, false, 0, 0, true, 1000000},
    // Bands.
    {"upper band 0 turns bands off", 1004000, 1000000, AllOnes, 0, PegNone, PegNone, false, false, 0.0, 10.05, true, 1002000},
    {"upper band caps the buy", 1010000, 1000000, AllOnes, 0, PegNone, PegNone, false, false, 10.03, 9.0, true, 1003000},
    {"lower band lifts the sell", 1010000, 1000000, AllOnes, 0, PegNone, PegNone, false, false, 10.20, 10.07, true, 1007000},
    {"bands leave nothing to cross", 1010000, 1000000, 1004000, 0, PegNone, PegNone, false, false, 10.20, 10.07, false, 0},
    {"short sale lifted to the lower band first", 1004000, 999990, AllOnes, 0, PegNone, PegNone, true, true, 10.20, 10.01, true, 1001995},
  };
  for (const PriceCase& k : cases)
  {
    SCOPED_TRACE(k.what);
    ContextUS c = tradable(k.ask, k.bid);
    c.setFilterAttributes(k.ssr, false, "", 10.0, false, k.upperBand, k.lowerBand);
    SEntry b = entry(false);
    b.setLimitPrice(px(k.buyLimit));
    b.setPeg(k.buyPeg);
    SEntry s = entry(true);
    s.setLimitPrice(px(k.sellLimit));
    s.setPeg(k.sellPeg);
    s.setIsShortSell(k.shortSell);
    quantity_t q = 77;
    price_t p = px(123);
    EXPECT_EQ(Rule2PriceUS::apply(b, s, c, q, p), k.passes);
    EXPECT_EQ(p.raw(), k.passes ? k.price : 123u);  // a failing pair leaves the price alone
    EXPECT_EQ(q, 77u);
  }
}

TEST(Rule2Price, BandCappedCrossIsOnTheBandToTheUnit)
{
  ContextUS c = tradable(1010000, 1000000);
  c.setFilterAttributes(false, false, "", 10.0, false, 10.03, 0.0);
  const SEntry b = entry(false);
  const SEntry s = entry(true);
  quantity_t q = 0;
  price_t p;
  ASSERT_TRUE(Rule2PriceUS::apply(b, s, c, q, p));
  EXPECT_EQ(p.raw(), 1003000u);
  EXPECT_EQ(p.raw() % 1000, 0u);
}

TEST(Rule2SelfCross, SameIdsWithEitherFlag)
{
  struct Case
  {
    bool bTNID, bTNLID, sTNID, sTNLID;
    client_t bId, bLoc, sId, sLoc;
    bool passes;
  };
  const Case cases[] = {
    {false, false, false, false, 1, 1, 1, 1, true},
    {true, false, false, false, 1, 1, 1, 1, false},
    {false, false, true, false, 1, 2, 1, 3, false},
    {true, false, true, false, 1, 1, 2, 1, true},
    {false, true, false, false, 1, 5, 2, 5, false},
    {false, false, false, true, 1, 5, 1, 6, true},
    {true, true, true, true, 1, 5, 2, 6, true},
  };
  for (const Case& k : cases)
  {
    SEntry b = entry(false);
    b.setNoSelfCrossTNID(k.bTNID);
    b.setNoSelfCrossTNLID(k.bTNLID);
    b.setTNID(k.bId);
    b.setTNLID(k.bLoc);
    SEntry s = entry(true);
    s.setNoSelfCrossTNID(k.sTNID);
    s.setNoSelfCrossTNLID(k.sTNLID);
    s.setTNID(k.sId);
    s.setTNLID(k.sLoc);
    quantity_t q = 0;
    price_t p;
    EXPECT_EQ(Rule2SelfCross::apply(b, s, tradable(), q, p), k.passes)
      << k.bTNID << k.bTNLID << k.sTNID << k.sTNLID << " " << k.bId << "/" << k.bLoc << " " << k.sId << "/" << k.sLoc;
  }
}

TEST(CrossingMatrixUS, EveryCell)
{
  // Rows are buy categories 0-7, columns sell categories 0-7.
  const char* const table[CategorySize] = {
    "--------", "-YYY--YY", "-YYY--YY", "-YYYYYYY", "---Y-Y--", "---YYYY-", "-YYY-YYY", "-YYY--YY",
  };
  const CrossingMatrixUS m;
  for (unsigned b = 0; b < CategorySize; ++b)
    for (unsigned s = 0; s < CategorySize; ++s)
    {
      EXPECT_EQ(m(category_t(b), category_t(s)), table[b][s] == 'Y') << b << "," << s;
      EXPECT_EQ(m(category_t(b), category_t(s)), m(category_t(s), category_t(b))) << b << "," << s;

      SEntry be = entry(false);
      be.setCategory(category_t(b));
      SEntry se = entry(true);
      se.setCategory(category_t(s));
      quantity_t q = 0;
      price_t p;
      EXPECT_EQ(Rule2Category<CrossingMatrixUS>::apply(be, se, tradable(), q, p), table[b][s] == 'Y');
    }
}

TEST(DomainMatrixUS, EveryCell)
{
  const char* const table[DomainSize] = {"YYY", "YY-", "Y-Y"};
  const DomainMatrixUS m;
  for (unsigned b = 0; b < DomainSize; ++b)
    for (unsigned s = 0; s < DomainSize; ++s)
    {
      EXPECT_EQ(m(domain_t(b), domain_t(s)), table[b][s] == 'Y') << b << "," << s;

      SEntry be = entry(false);
      be.setDomain(domain_t(b));
      SEntry se = entry(true);
      se.setDomain(domain_t(s));
      quantity_t q = 0;
      price_t p;
      EXPECT_EQ(Rule2Domain<DomainMatrixUS>::apply(be, se, tradable(), q, p), table[b][s] == 'Y');
    }
  // The unused fourth value never crosses.
  for (unsigned v = 0; v < 4; ++v)
  {
    EXPECT_FALSE(m(domain_t(3), domain_t(v)));
    EXPECT_FALSE(m(domain_t(v), domain_t(3)));
  }
}

TEST(Rule2ExecuteWith, EachSideAcceptsTheOthersCapacity)
{
  struct Case
  {
    execute_with_t bWith;
    bool bPrincipal;
    execute_with_t sWith;
    bool sPrincipal;
    bool passes;
  };
  const Case cases[] = {
    {ExecuteWithEither, true, ExecuteWithEither, false, true},
    {ExecuteWithAgencyOnly, false, ExecuteWithEither, true, false},
    {ExecuteWithAgencyOnly, false, ExecuteWithEither, false, true},
    {ExecuteWithPrincipalOnly, false, ExecuteWithEither, false, false},
    {ExecuteWithPrincipalOnly, false, ExecuteWithEither, true, true},
    {ExecuteWithEither, true, ExecuteWithAgencyOnly, false, false},
    {ExecuteWithEither, false, ExecuteWithAgencyOnly, false, true},
    {ExecuteWithEither, false, ExecuteWithPrincipalOnly, true, false},
    {ExecuteWithEither, true, ExecuteWithPrincipalOnly, false, true},
    {ExecuteWithPrincipalOnly, true, ExecuteWithPrincipalOnly, true, true},
    {ExecuteWithAgencyOnly, true, ExecuteWithAgencyOnly, false, false},
  };
  for (const Case& k : cases)
  {
    SEntry b = entry(false);
    b.setExecuteWith(k.bWith);
    b.setIsPrincipal(k.bPrincipal);
    SEntry s = entry(true);
    s.setExecuteWith(k.sWith);
    s.setIsPrincipal(k.sPrincipal);
    quantity_t q = 0;
    price_t p;
    EXPECT_EQ(Rule2ExecuteWith::apply(b, s, tradable(), q, p), k.passes)
      << k.bWith << k.bPrincipal << " " << k.sWith << k.sPrincipal;
  }
}

TEST(Rule2BlockCrossUS, PrincipalAgainstAgencyOnlyInSize)
{
  struct Case
  {
    bool blockOnly;
    std::uint64_t bid;
    bool bPrincipal, sPrincipal;
    quantity_t bQty, sQty, bLeaves;
    bool passes;
  };
  const Case cases[] = {
    {true, 5000000, true, false, 5000, 8000, 5000, true},    // 5000 x 50.00 = 250000
    {true, 3000000, true, false, 5000, 8000, 5000, false},   // 5000 x 30.00 = 150000
    {true, 2000000, true, false, 10000, 20000, 10000, true}, // 10000 shares
    {true, 2000000, false, true, 9999, 20000, 9999, false},
    {true, 4000000, false, true, 8000, 5000, 8000, true},     // 5000 x 40.00 = 200000 exactly
    {true, 3000000, true, false, 20000, 20000, 10, true},     // order quantities, not leaves
    {true, 100, false, false, 1, 1, 1, true},                 // two agency orders
    {true, 100, true, true, 1, 1, 1, true},                   // two principals
    {false, 100, true, false, 1, 1, 1, true},
  };
  for (const Case& k : cases)
  {
    ContextUS c = tradable(k.bid + 1000, k.bid);
    c.setIsBlockCrossOnly(k.blockOnly);
    SEntry b = entry(false, k.bLeaves);
    b.setOrderQuantity(k.bQty);
    b.setIsPrincipal(k.bPrincipal);
    SEntry s = entry(true, k.sQty);
    s.setIsPrincipal(k.sPrincipal);
    quantity_t q = 0;
    price_t p;
    EXPECT_EQ((Rule2BlockCrossUS<10000, 200000>::apply(b, s, c, q, p)), k.passes)
      << k.bid << " " << k.bQty << " " << k.sQty << " " << k.bPrincipal << k.sPrincipal;
  }
}

} // namespace
