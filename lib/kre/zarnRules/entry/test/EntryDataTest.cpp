#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/Entry.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <type_traits>

using namespace kre::pool::OM;

namespace {

constexpr std::uint64_t AllOnes = ~std::uint64_t(0);

price_t px(std::uint64_t raw) { return price_t::literal(raw); }

static_assert(std::is_trivially_copyable_v<SortingEntry<EntryDataUS>>);
static_assert(std::is_trivially_copyable_v<ContextUS>);
static_assert(std::is_base_of_v<EntryDataUS, Entry<EntryDataUS>>);

TEST(EntryDataUSFlags, EachFieldOwnsItsBits)
{
  struct Case
  {
    const char* field;
    flags_t mask;
    std::function<void(EntryDataUS&)> set;
    std::function<bool(const EntryDataUS&)> isSet;
  };
  const Case cases[] = {
    {"noSelfCrossTNID", 0x1, [](EntryDataUS& e) { e.setNoSelfCrossTNID(true); },
     [](const EntryDataUS& e) { return e.noSelfCrossTNID(); }},
    {"noSelfCrossTNLID", 0x2, [](EntryDataUS& e) { e.setNoSelfCrossTNLID(true); },
     [](const EntryDataUS& e) { return e.noSelfCrossTNLID(); }},
    {"side", 0x4, [](EntryDataUS& e) { e.setSide(true); },
     [](const EntryDataUS& e) { return e.isSell() && !e.isBuy() && e.side(); }},
    {"category", 0x38, [](EntryDataUS& e) { e.setCategory(CategoryPrincipal); },
     [](const EntryDataUS& e) { return e.category() == CategoryPrincipal; }},
    {"band", 0x1C0, [](EntryDataUS& e) { e.setBand(7); }, [](const EntryDataUS& e) { return e.band() == 7; }},
    {"executeWith", 0x600, [](EntryDataUS& e) { e.setExecuteWith(execute_with_t(3)); },
     [](const EntryDataUS& e) { return e.executeWith() == execute_with_t(3); }},
    {"isPrincipal", 0x800, [](EntryDataUS& e) { e.setIsPrincipal(true); },
     [](const EntryDataUS& e) { return e.isPrincipal(); }},
    {"domain", 0x3000, [](EntryDataUS& e) { e.setDomain(domain_t(3)); },
     [](const EntryDataUS& e) { return e.domain() == domain_t(3); }},
    {"isShortSell", 0x4000, [](EntryDataUS& e) { e.setIsShortSell(true); },
     [](const EntryDataUS& e) { return e.isShortSell(); }},
    {"isRestrictionOverride", 0x8000, [](EntryDataUS& e) { e.setIsRestrictionOverride(true); },
     [](const EntryDataUS& e) { return e.isRestrictionOverride(); }},
    {"noLockedCross", 0x10000, [](EntryDataUS& e) { e.setNoLockedCross(true); },
     [](const EntryDataUS& e) { return e.noLockedCross(); }},
  };
  for (const Case& k : cases)
  {
    SCOPED_TRACE(k.field);
    EntryDataUS e;
    EXPECT_EQ(e.flags(), 0u);
    EXPECT_FALSE(k.isSet(e));
    k.set(e);
    EXPECT_EQ(e.flags(), k.mask);
    EXPECT_TRUE(k.isSet(e));

    // Setting a field leaves every other bit as it was.
    EntryDataUS all;
    for (const Case& other : cases)
      other.set(all);
    EXPECT_EQ(all.flags(), 0x1FFFFu);
    EXPECT_TRUE(k.isSet(all));
  }
}

TEST(EntryDataUSFlags, FieldWritesReplaceTheOldValue)
{
  EntryDataUS e;
  e.setSide(true);
  e.setIsShortSell(true);
  e.setCategory(CategoryPrincipal);
  e.setCategory(CategoryAgency);
  e.setBand(2);
  e.setBand(1);
  e.setDomain(DomainNoProfessionalTraderCross);
  e.setDomain(DomainProfessionalTrader);
  e.setExecuteWith(ExecuteWithPrincipalOnly);
  e.setExecuteWith(ExecuteWithAgencyOnly);
  EXPECT_EQ(e.category(), CategoryAgency);
  EXPECT_EQ(e.band(), 1u);
  EXPECT_EQ(e.domain(), DomainProfessionalTrader);
  EXPECT_EQ(e.executeWith(), ExecuteWithAgencyOnly);
  EXPECT_TRUE(e.isSell());
  EXPECT_TRUE(e.isShortSell());
  e.setSide(false);
  EXPECT_TRUE(e.isBuy());
  EXPECT_TRUE(e.isShortSell());
  EXPECT_EQ(e.fromFlags<category_t>(EntryDataUS::BitPosCategory, EntryDataUS::BitMaskCategory), CategoryAgency);
  EXPECT_TRUE(e.fromFlags(EntryDataUS::BitPosIsShortSell));
}

TEST(EntryDataCommonFields, PlainFieldsAndSubtraction)
{
  EntryDataUS e;
  EXPECT_EQ(e.leavesQuantity(), 0u);
  EXPECT_EQ(e.peg(), PegNone);
  e.setOrderQuantity(500);
  e.setLeavesQuantity(400);
  e.setMinQuantity(100);
  e.setLimitPrice(px(1001000));
  e.setPeg(PegMid);
  e.setTNID(7);
  e.setTNLID(8);
  e.substractQuantity(150);
  EXPECT_EQ(e.orderQuantity(), 500u);
  EXPECT_EQ(e.leavesQuantity(), 250u);
  EXPECT_EQ(e.minQuantity(), 100u);
  EXPECT_EQ(e.limitPrice().raw(), 1001000u);
  EXPECT_EQ(e.peg(), PegMid);
  EXPECT_EQ(e.tnid(), 7u);
  EXPECT_EQ(e.tnlid(), 8u);
}

struct PriceCase
{
  const char* what;
  bool isSell;
  std::uint64_t limit;
  peg_t peg;
  std::uint64_t current;
  std::uint64_t effective;
};

// Bid 10.00000, ask 10.10000, mid 10.05000, one-cent ticks.
TEST(EntryDataCommonPrices, CurrentAndEffective)
{
  ContextUS c;
  c.setSpread(px(1010000), px(1000000), px(1000), px(1000));
  const PriceCase cases[] = {
    {"buy mid peg under its limit", false, 1010000, PegMid, 1005000, 1005000},
    {"buy mid peg, limit below mid", false, 1000000, PegMid, 1000000, 1000000},
    {"buy market order", false, AllOnes, PegNone, AllOnes, 1010000},
    {"buy limit above the ask", false, 1020000, PegNone, 1020000, 1010000},
    {"buy limit below the bid", false, 990000, PegNone, 990000, 990000},
    {"buy far peg, market", false, AllOnes, PegFar, 1010000, 1010000},
    {"buy near peg, market", false, AllOnes, PegNear, 1000000, 1000000},
    {"buy price improvement, market", false, AllOnes, PegPriceImprovement, 1009000, 1009000},
    {"sell price improvement, no limit", true, 0, PegPriceImprovement, 1001000, 1001000},
    {"sell market order", true, 0, PegNone, 0, 1000000},
    {"sell mid peg above its limit", true, 1000000, PegMid, 1005000, 1005000},
    {"sell mid peg, limit above mid", true, 1008000, PegMid, 1008000, 1008000},
    {"sell limit above the ask", true, 1020000, PegNone, 1020000, 1020000},
    {"sell far peg, market", true, 0, PegFar, 1000000, 1000000},
    {"sell near peg, market", true, 0, PegNear, 1010000, 1010000},
  };
  for (const PriceCase& k : cases)
  {
    SCOPED_TRACE(k.what);
    EntryDataUS e;
    e.setSide(k.isSell);
    e.setLimitPrice(px(k.limit));
    e.setPeg(k.peg);
    EXPECT_EQ(e.currentPrice(c).raw(), k.current);
    EXPECT_EQ(e.effectivePrice(c).raw(), k.effective);
    if (k.isSell)
      EXPECT_EQ(e.effectivePrice<true>(c).raw(), k.effective);
    else
      EXPECT_EQ(e.effectivePrice<false>(c).raw(), k.effective);
  }
}

TEST(SortingEntry, CopiesDataAndOwner)
{
  EntryDataUS data;
  data.setOrderQuantity(300);
  data.setLeavesQuantity(300);
  data.setSide(true);
  int owner = 0;
  SortingEntry<EntryDataUS> e(data, &owner);
  EXPECT_EQ(e.order(), &owner);
  EXPECT_EQ(e.orderQuantity(), 300u);
  EXPECT_TRUE(e.isSell());
  EXPECT_EQ(e.sequenceNumber(), 0u);
  e.setSequenceNumber(41);
  EXPECT_EQ(e.sequenceNumber(), 41u);
  SortingEntry<EntryDataUS> empty;
  EXPECT_EQ(empty.order(), nullptr);
  EXPECT_EQ(empty.leavesQuantity(), 0u);
}

} // namespace
