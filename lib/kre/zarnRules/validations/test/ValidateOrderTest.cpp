// Application, side, price, peg, quantity and execution instructions.
#include "ValidationTestUtil.h"

#include <ZV/fixMessage/fixBinMessage/TagValuePair.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(ValidateApplication, OnlyTwoApplicationsSendImmediateOrCancel)
{
  expectAll({
    {{{59, "3"}, {7203, "TRVN"}}, true, ""},
    {{{59, "3"}, {7203, "QLMX"}}, true, ""},
    {{{59, "3"}, {7203, "trvn"}}, false, "Invalid TimeInForce"},
    {{{59, "3"}, {7203, "TRVNX"}}, false, "Invalid TimeInForce"},
    {{{59, "3"}, {7203, "TRV"}}, false, "Invalid TimeInForce"},
    {{{59, "3"}}, false, "Invalid TimeInForce"},
    {{{59, "0"}, {7203, "ABCD"}}, true, ""},
    {{{59, "33"}}, true, ""}, // not "3"
    {{{59, Erase}}, true, ""},
  });
}

TEST(ValidateSide, SidesAndShortSales)
{
  struct SideCase
  {
    std::vector<Field> changes;
    bool isSell;
    bool isShortSell;
  };
  const SideCase cases[] = {
    {{{54, "1"}}, false, false},
    {{{54, "2"}}, true, false},
    {{{54, "5"}}, true, true},
    {{{54, "6"}}, true, false},
    {{{54, "6"}, {1688, "1"}}, true, false},
    {{{54, "6"}, {1688, "22"}}, true, false},
    {{{54, "6"}, {1688, "2"}, {59, "3"}, {7203, "QLMX"}}, true, false},
  };
  for (const SideCase& c : cases)
  {
    Entry<EntryDataUS> stale;
    stale.setSide(!c.isSell);
    stale.setIsShortSell(!c.isShortSell);
    const Outcome out = run(c.changes, lot(), stale);
    ASSERT_TRUE(out.passed) << out.reason;
    EXPECT_EQ(out.entry.isSell(), c.isSell);
    EXPECT_EQ(out.entry.isShortSell(), c.isShortSell);
  }
  expectAll({
    {{{54, "6"}, {1688, "2"}}, false, "Invalid ShortSaleExemptionReason"},
    {{{54, "3"}}, false, "Invalid Side"},
    {{{54, "12"}}, false, "Invalid Side"},
    {{{54, ""}}, false, "Invalid Side"},
    {{{54, Erase}}, false, "Invalid Side"},
  });
}

TEST(ValidateSide, ABinaryCharacterIsReadAsItsByte)
{
  Order order;
  order.message().setPair(54, '2');
  const Outcome out = validate(order);
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_TRUE(out.entry.isSell());
}

price_t limitOf(const std::vector<Field>& changes)
{
  const Outcome out = run(changes);
  EXPECT_TRUE(out.passed) << describe(changes) << out.reason;
  return out.entry.limitPrice();
}

TEST(ValidatePrice, LimitsAndTheSubPennyRule)
{
  EXPECT_EQ(limitOf({{44, "10.01"}}), price_t::literal(1001000));
  EXPECT_EQ(limitOf({{44, "10.03"}}), price_t::literal(1003000)) << "rounded, not truncated";
  EXPECT_EQ(limitOf({{44, "0.9999"}}), price_t::literal(99990));
  EXPECT_EQ(limitOf({{44, "1"}}), price_t::literal(100000));
  EXPECT_EQ(limitOf({{44, "0.0001"}}), price_t::literal(10));
  expectAll({
    {{{44, "10.015"}}, false, "Invalid Price: Too many decimal places"},
    {{{44, "0.99995"}}, false, "Invalid Price: Too many decimal places"},
    {{{44, "1.0001"}}, false, "Invalid Price: Too many decimal places"},
    {{{44, "0.000005"}}, false, "Invalid Price: Too many decimal places"}, // rounds to one unit
    {{{44, "0.000004"}}, false, "Invalid Price"},                          // rounds to nothing
    {{{44, "0"}}, false, "Invalid Price"},
    {{{44, "-10.01"}}, false, "Invalid Price"},
    {{{44, "ten"}}, false, "Invalid Price"},
    {{{44, Erase}}, false, "Invalid Price"},
    {{{40, "P"}}, false, "Invalid OrdType"},
    {{{40, "22"}}, false, "Invalid OrdType"},
    {{{40, Erase}}, false, "Invalid OrdType"},
  });
}

TEST(ValidatePrice, APriceSentAsTextIsKeptAsANumber)
{
  Order order({{44, "10.01"}});
  ASSERT_TRUE(validate(order).passed);
  const kre::fix::bin::TagValuePair* p = order.message().getTVPairPointer(44);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->type(), kre::fix::bin::TagValuePair::Double);
  EXPECT_TRUE(validate(order).passed);
}

TEST(ValidatePrice, MarketOrdersTakeTheirSideExtremeWithoutAPrice)
{
  EXPECT_EQ(limitOf({{40, "1"}, {44, Erase}}), price_t::literal(~std::uint64_t(0)));
  EXPECT_EQ(limitOf({{40, "1"}, {44, "ten"}, {54, "2"}}), price_t::zero());
}

// The scaled price must stay below 2^53 units: beyond that the conversion to
// 64 bits was undefined and values near the top met the no-limit markers.
TEST(ValidatePrice, PricesBeyondTheRangeAreRefused)
{
  EXPECT_EQ(limitOf({{44, "68719476736"}}), price_t::literal(6871947673600000)) << "2^36, exact";
  Order top;
  top.set(44, 184467440737095.51615);
  EXPECT_EQ(validate(top).reason, "Invalid Price");
  expectAll({
    {{{44, "90071992547.41"}}, false, "Invalid Price"},
    {{{44, "1e11"}}, false, "Invalid Price"},
    {{{44, "1.8e14"}}, false, "Invalid Price"},
    {{{44, "184467440737095.51615"}}, false, "Invalid Price"},
    {{{44, "1e300"}}, false, "Invalid Price"},
    {{{44, "inf"}}, false, "Invalid Price"},
    {{{44, "nan"}}, false, "Invalid Price"},
    {{{54, "2"}, {44, "2e14"}}, false, "Invalid Price"},
  });
}

TEST(ValidatePeg, EveryAcceptedValueOnBothSides)
{
  struct Group
  {
    std::vector<const char*> texts;
    peg_t buy;
    peg_t sell;
  };
  const Group groups[] = {
    {{"mp", "mp:0", "mp:0.0:spr", "mp:0:spr", "mp:0:tks", "near:0.5:spr", "bp:0.5:spr"}, PegMid, PegMid},
    {{"near", "near:0", "near:0:spr", "near:0.0:spr", "near:0:tks"}, PegNear, PegNear},
    {{"far", "far:0", "far:0:spr", "far:0.0:spr", "far:0:tks"}, PegFar, PegFar},
    {{"far:-0.1:spr"}, PegPriceImprovement, PegPriceImprovement},
    // The ask is the far side of a buy, the bid the far side of a sell.
    {{"ap", "ap:0", "ap:0.0:spr", "ap:0:spr", "ap:0:tks"}, PegFar, PegNear},
    {{"bp", "bp:0", "bp:0.0:spr", "bp:0:spr", "bp:0:tks"}, PegNear, PegFar},
  };
  std::size_t accepted = 0;
  for (const Group& g : groups)
    for (const char* text : g.texts)
    {
      const Outcome b = run({{15030, text}});
      const Outcome s = run({{15030, text}, {54, "2"}});
      ASSERT_TRUE(b.passed && s.passed) << text << b.reason << s.reason;
      EXPECT_EQ(b.entry.peg(), g.buy) << text;
      EXPECT_EQ(s.entry.peg(), g.sell) << text;
      ++accepted;
    }
  EXPECT_EQ(accepted, 28u);
}

TEST(ValidatePeg, OtherValuesAndNone)
{
  expectAll({
    {{{15030, "MP"}}, false, "Invalid TRVNPegPrice"},
    {{{15030, "mp "}}, false, "Invalid TRVNPegPrice"},
    {{{15030, "m"}}, false, "Invalid TRVNPegPrice"},
    {{{15030, "far:-0.1"}}, false, "Invalid TRVNPegPrice"},
    {{{15030, "bp:0.5:sprx"}}, false, "Invalid TRVNPegPrice"},
    {{{15030, ""}}, false, "Invalid TRVNPegPrice"},
  });
  Entry<EntryDataUS> pegged;
  pegged.setPeg(PegNear);
  EXPECT_EQ(run({}, lot(), pegged).entry.peg(), PegNone);
}

TEST(ValidateQuantity, WholePositiveQuantitiesAndOddLots)
{
  const Outcome out = run({{38, "100.0"}});
  ASSERT_TRUE(out.passed);
  EXPECT_EQ(out.entry.orderQuantity(), 100u);
  EXPECT_EQ(out.entry.leavesQuantity(), 100u);

  expectAll({
    {{{38, "100.5"}}, false, "Invalid OrderQty"},
    {{{38, "0"}}, false, "Invalid OrderQty"},
    {{{38, "-100"}}, false, "Invalid OrderQty"},
    {{{38, "0.5"}}, false, "Invalid OrderQty"},
    {{{38, "lots"}}, false, "Invalid OrderQty"},
    {{{38, Erase}}, false, "Invalid OrderQty"},
  });
  expectAll(
    {
      {{{38, "99"}}, false, "Invalid OrderQty (odd lot)"},
      {{{38, "1"}}, false, "Invalid OrderQty (odd lot)"},
      {{{38, "100"}}, true, ""},
      {{{38, "150"}}, true, ""},
    },
    lot(100));
}

// A quantity is range-checked before it becomes 32 bits: out-of-range
// doubles have no defined conversion.
TEST(ValidateQuantity, QuantitiesBeyondThirtyOneBitsAreRefused)
{
  const Outcome out = run({{38, "2147483647"}});
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_EQ(out.entry.orderQuantity(), 2147483647u);
  expectAll({
    {{{38, "2147483648"}}, false, "Invalid OrderQty"},
    {{{38, "4294967396"}}, false, "Invalid OrderQty"},
    {{{38, "1e19"}}, false, "Invalid OrderQty"},
    {{{38, "-1e19"}}, false, "Invalid OrderQty"},
    {{{38, "inf"}}, false, "Invalid OrderQty"},
    {{{38, "nan"}}, false, "Invalid OrderQty"},
  });
}

TEST(ValidateExecInst, TokensAndThePegInstruction)
{
  const Outcome out = run({{18, "1 M"}});
  ASSERT_TRUE(out.passed) << out.reason;
  EXPECT_EQ(out.entry.peg(), PegMid);

  expectAll({
    {{{18, "1"}}, true, ""},
    {{{18, "1 2 3 4 6 B C E F G H I J K Q X Y Z"}}, true, ""},
    {{{18, "U UCR UIO"}}, true, ""},
    {{{15030, "mp"}, {18, "M"}}, true, ""},
    {{{18, "M M"}}, true, ""},
    {{{18, "5"}, {59, "3"}, {7203, "TRVN"}}, true, ""},
    {{{18, "5"}}, false, "Invalid ExecInst"},
    {{{15030, "near"}, {18, "M"}}, false, "Inconsistent pegging instructions"},
    {{{15030, "ap"}, {18, "1 M"}}, false, "Inconsistent pegging instructions"},
    {{{18, "P"}}, false, "Invalid ExecInst"},
    {{{18, "1  M"}}, false, "Invalid ExecInst"},
    {{{18, "M "}}, false, "Invalid ExecInst"},
    {{{18, " 1"}}, false, "Invalid ExecInst"},
    {{{18, ""}}, false, "Invalid ExecInst"},
    {{{18, "11"}}, false, "Invalid ExecInst"},
    {{{18, "MX"}}, false, "Invalid ExecInst"},
    {{{18, "UC"}}, false, "Invalid ExecInst"},
    {{{18, "55"}, {59, "3"}, {7203, "TRVN"}}, false, "Invalid ExecInst"},
    {{{18, "P M"}, {15030, "near"}}, false, "Invalid ExecInst"}, // the first refused token decides
    {{{18, "M P"}, {15030, "near"}}, false, "Inconsistent pegging instructions"},
  });
}

TEST(ValidateExecInst, ARefusedListLeavesThePegAlone)
{
  const Outcome out = run({{18, "M P"}});
  EXPECT_EQ(out.reason, "Invalid ExecInst");
  EXPECT_EQ(out.entry.peg(), PegNone);
}

} // namespace
