#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/test-support/ZarnTestUtil.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

using namespace kre::pool::OM;

namespace {

using test::AllOnes;
using test::px;

// Open, unhalted, unrestricted, 10.00 x 10.05, no bands: valid for crossing.
ContextUS tradable() { return test::tradable(1005000, 1000000); }

std::string reasons(const ContextUS& c)
{
  std::ostringstream out;
  c.valid<true>(out);
  return out.str();
}

TEST(ContextUSSpread, PegReferencePrices)
{
  struct Case
  {
    std::uint64_t ask, bid, buyTick, sellTick;
    std::uint64_t mid, buyImprove, sellImprove;
  };
  const Case cases[] = {
    {1005000, 1000000, 1000, 1000, 1002500, 1004000, 1001000},  // spread above the tick
    {1001000, 1000000, 1000, 1000, 1000500, 1000500, 1000500},  // spread equal to the tick: half tick
    {1000500, 1000000, 1000, 1000, 1000250, 1000000, 1000500},  // spread below the tick
    {100000, 99990, 10, 10, 99995, 99995, 99995},               // sub-dollar tick, halved
    {100010, 99990, 10, 10, 100000, 100000, 100000},
    {3, 0, 10, 10, 1, AllOnes - 1, 5},                          // mid truncated
  };
  for (const Case& k : cases)
  {
    ContextUS c;
    c.setSpread(px(k.ask), px(k.bid), px(k.buyTick), px(k.sellTick));
    SCOPED_TRACE(k.ask);
    EXPECT_EQ(c.mid().raw(), k.mid);
    EXPECT_EQ(c.pegPrice(false, PegNone).raw(), AllOnes);
    EXPECT_EQ(c.pegPrice(false, PegFar).raw(), k.ask);
    EXPECT_EQ(c.pegPrice(false, PegPriceImprovement).raw(), k.buyImprove);
    EXPECT_EQ(c.pegPrice(false, PegMid).raw(), k.mid);
    EXPECT_EQ(c.pegPrice(false, PegNear).raw(), k.bid);
    EXPECT_EQ(c.pegPrice(true, PegNone).raw(), 0u);
    EXPECT_EQ(c.pegPrice(true, PegFar).raw(), k.bid);
    EXPECT_EQ(c.pegPrice(true, PegPriceImprovement).raw(), k.sellImprove);
    EXPECT_EQ(c.pegPrice(true, PegMid).raw(), k.mid);
    EXPECT_EQ(c.pegPrice(true, PegNear).raw(), k.ask);
    EXPECT_EQ(c.pegPrice<true>(PegNear).raw(), k.ask);
  }
}

TEST(ContextUSSpread, LeavesOtherFieldsAlone)
{
  ContextUS c = tradable();
  c.setLotSize(100);
  c.setSpread(px(2000000), px(1990000), px(1000), px(1000));
  EXPECT_EQ(c.lotSize(), 100u);
  EXPECT_FALSE(c.suspended());
  EXPECT_TRUE(c.marketOpen());
  EXPECT_EQ(c.ask().raw(), 2000000u);
  EXPECT_EQ(c.bid().raw(), 1990000u);
}

TEST(ContextUSInitial, ClosedHaltedRestrictedAndInvalid)
{
  ContextUS c;
  EXPECT_EQ(c.ask().raw(), 0u);
  EXPECT_EQ(c.bid().raw(), 0u);
  EXPECT_EQ(c.mid().raw(), 0u);
  EXPECT_EQ(c.lotSize(), 1u);
  EXPECT_TRUE(c.suspended());
  EXPECT_FALSE(c.marketOpen());
  EXPECT_TRUE(c.tradeHalted());
  EXPECT_TRUE(c.isSSRestricted());
  EXPECT_TRUE(c.isBlockCrossOnly());
  EXPECT_EQ(c.restriction(), RestrictionForAll);
  EXPECT_EQ(c.upperBand().raw(), 0u);
  EXPECT_EQ(c.lowerBand().raw(), 0u);
  EXPECT_EQ(c.pegPrice(false, PegNone).raw(), AllOnes);
  for (unsigned peg = PegFar; peg < PegSize; ++peg)
    EXPECT_EQ(c.pegPrice(false, peg_t(peg)).raw(), 0u);
  for (unsigned peg = PegNone; peg < PegSize; ++peg)
    EXPECT_EQ(c.pegPrice(true, peg_t(peg)).raw(), 0u);
  EXPECT_FALSE(c.valid());
  EXPECT_EQ(reasons(c), "Book suspended. Market not open. Trade halted. No spread. ");

  c.setSuspended(false);
  EXPECT_EQ(reasons(c), "Market not open. Trade halted. No spread. ");
}

TEST(ContextUSValid, EachFailingConditionAndItsReason)
{
  struct Case
  {
    const char* reason;
    std::function<void(ContextUS&)> spoil;
  };
  const Case cases[] = {
    {"", [](ContextUS&) {}},
    {"Book suspended. ", [](ContextUS& c) { c.setSuspended(true); }},
    {"Market not open. ", [](ContextUS& c) { c.setMarketOpen(false); }},
    {"Trade halted. ", [](ContextUS& c) { c.setTradeHalted(true); }},
    {"Market crossed. ", [](ContextUS& c) { c.setSpread(px(999000), px(1000000), px(1000), px(1000)); }},
    {"", [](ContextUS& c) { c.setSpread(px(1000000), px(1000000), px(1000), px(1000)); }},  // locked is valid
    {"No spread. ", [](ContextUS& c) { c.setSpread(px(3), px(0), px(10), px(10)); }},
    {"No spread. ", [](ContextUS& c) { c.setSpread(px(0), px(0), px(10), px(10)); }},
    {"Price bands crossed. ", [](ContextUS& c) { c.setUpperLowerBands(px(1000000), px(1000001)); }},
    {"", [](ContextUS& c) { c.setUpperLowerBands(px(1010000), px(990000)); }},
    {"Book suspended. Trade halted. Price bands crossed. ",
     [](ContextUS& c) {
       c.setSuspended(true);
       c.setTradeHalted(true);
       c.setUpperLowerBands(px(0), px(1));
     }},
  };
  for (const Case& k : cases)
  {
    ContextUS c = tradable();
    k.spoil(c);
    SCOPED_TRACE(k.reason);
    const bool expected = std::string(k.reason).empty();
    std::ostringstream quiet;
    EXPECT_EQ(c.valid<false>(quiet), expected);
    EXPECT_TRUE(quiet.str().empty());
    EXPECT_EQ(c.valid(), expected);
    std::ostringstream out;
    EXPECT_EQ(c.valid<true>(out), expected);
    EXPECT_EQ(out.str(), k.reason);
  }
}

TEST(ContextUSValid, LockedMarket)
{
  ContextUS c = tradable();
  EXPECT_FALSE(c.isMarketLocked());
  c.setSpread(px(1000000), px(1000000), px(1000), px(1000));
  EXPECT_TRUE(c.isMarketLocked());
  EXPECT_TRUE(c.valid());
}

TEST(ContextCommonValid, SuspensionOnly)
{
  ContextCommon c;
  std::ostringstream out;
  EXPECT_FALSE(c.valid<true>(out));
  EXPECT_EQ(out.str(), "Book suspended. ");
  c.setSuspended(false);
  EXPECT_TRUE(c.valid());  // no quote at all, yet the common part only checks suspension
}

TEST(ContextUSFilter, RestrictionLevelFromTypeText)
{
  struct Case
  {
    bool isRestricted;
    const char* type;
    restriction_t expected;
  };
  const Case cases[] = {
    {true, "1B", RestrictionForPrincipalAndRECF},
    {true, "81", RestrictionForAll},
    {true, "1", RestrictionForPrincipal},
    {true, "4", RestrictionForAll},
    {true, "H", RestrictionForPrincipalAndRECF},
    {true, "2", RestrictionForPrincipalAndRECF},
    {true, "X0", RestrictionForNone},
    {true, "", RestrictionForNone},
    {true, nullptr, RestrictionForNone},
    {true, "b", RestrictionForNone},  // letters are case sensitive
    {false, "4", RestrictionForNone},
    {false, "1B", RestrictionForNone},
  };
  for (const Case& k : cases)
  {
    ContextUS c;
    c.setFilterAttributes(false, k.isRestricted, k.type, 0.0, false, 0.0, 0.0);
    EXPECT_EQ(c.restriction(), k.expected) << (k.type ? k.type : "(null)") << " " << k.isRestricted;
  }
}

TEST(ContextUSFilter, FlagsAndBands)
{
  ContextUS c;
  c.setFilterAttributes(false, false, "", 0.0, false, 10.03, 9.07);
  EXPECT_FALSE(c.isSSRestricted());
  EXPECT_FALSE(c.marketOpen());  // no primary opening price yet
  EXPECT_FALSE(c.tradeHalted());
  EXPECT_EQ(c.upperBand().raw(), 1003000u);
  EXPECT_EQ(c.lowerBand().raw(), 907000u);

  c.setFilterAttributes(true, false, "", 0.01, true, 0.0, 0.0);
  EXPECT_TRUE(c.isSSRestricted());
  EXPECT_TRUE(c.marketOpen());
  EXPECT_TRUE(c.tradeHalted());
  EXPECT_EQ(c.upperBand().raw(), 0u);
  // Filter data leaves quote, lot size, suspension and block-cross flag alone.
  EXPECT_TRUE(c.suspended());
  EXPECT_TRUE(c.isBlockCrossOnly());
  EXPECT_EQ(c.lotSize(), 1u);
}

TEST(ContextUSHas, AnyCharacterOfTheSet)
{
  EXPECT_TRUE(has("48", "8"));
  EXPECT_TRUE(has("48", "x4y"));
  EXPECT_FALSE(has("48", "123"));
  EXPECT_FALSE(has("", "123"));
  EXPECT_FALSE(has("1", ""));
  EXPECT_FALSE(has(nullptr, "1"));
  EXPECT_FALSE(has("1", nullptr));
}

TEST(ContextUSEquality, ComparedAndIgnoredFields)
{
  const ContextUS base = tradable();
  {
    ContextUS other = base;
    other.setSpread(base.ask(), base.bid(), px(10), px(10));  // other peg rows only
    EXPECT_NE(other.pegPrice(false, PegPriceImprovement), base.pegPrice(false, PegPriceImprovement));
    EXPECT_TRUE(other == base);
  }
  struct Case
  {
    const char* field;
    std::function<void(ContextUS&)> change;
  };
  const Case cases[] = {
    {"ask", [](ContextUS& c) { c.setSpread(px(1006000), c.bid(), px(1000), px(1000)); }},
    {"bid", [](ContextUS& c) { c.setSpread(c.ask(), px(999000), px(1000), px(1000)); }},
    {"lot size", [](ContextUS& c) { c.setLotSize(100); }},
    {"suspended", [](ContextUS& c) { c.setSuspended(true); }},
    {"market open", [](ContextUS& c) { c.setMarketOpen(false); }},
    {"trade halted", [](ContextUS& c) { c.setTradeHalted(true); }},
    {"short-sale restricted", [](ContextUS& c) { c.setIsSSRestricted(true); }},
    {"block-cross only", [](ContextUS& c) { c.setIsBlockCrossOnly(true); }},
    {"restriction", [](ContextUS& c) { c.setRestriction(RestrictionForPrincipal); }},
    {"upper band", [](ContextUS& c) { c.setUpperLowerBands(px(1), c.lowerBand()); }},
    {"lower band", [](ContextUS& c) { c.setUpperLowerBands(c.upperBand(), px(1)); }},
  };
  for (const Case& k : cases)
  {
    ContextUS other = base;
    k.change(other);
    EXPECT_FALSE(other == base) << k.field;
    EXPECT_TRUE(other != base) << k.field;
  }
}

} // namespace
