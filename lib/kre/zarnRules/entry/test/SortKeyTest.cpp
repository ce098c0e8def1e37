#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace kre::pool::OM;

namespace {

constexpr std::uint64_t AllOnes = ~std::uint64_t(0);

typedef SortingEntry<EntryDataUS> SEntry;

struct EntryShape
{
  std::uint64_t limit;
  band_t band = 0;
  peg_t peg = PegNone;
  quantity_t orderQty = 100;
  quantity_t leaves = 100;
  sequence_t seq = 1;
};

SEntry make(bool isSell, const EntryShape& s)
{
  EntryDataUS d;
  d.setSide(isSell);
  d.setLimitPrice(price_t::literal(s.limit));
  d.setBand(s.band);
  d.setPeg(s.peg);
  d.setOrderQuantity(s.orderQty);
  d.setLeavesQuantity(s.leaves);
  SEntry e(d, nullptr);
  e.setSequenceNumber(s.seq);
  return e;
}

// Bid 9.99000, ask 10.03000, mid 10.01000.
ContextUS quote()
{
  ContextUS c;
  c.setSpread(price_t::literal(1003000), price_t::literal(999000), price_t::literal(1000), price_t::literal(1000));
  return c;
}

struct Order
{
  const char* what;
  bool isSell;
  EntryShape first;   // ranks before
  EntryShape second;  // ranks after
};

TEST(SortKeyPriority, PairwiseOrder)
{
  const ContextUS c = quote();
  const Order cases[] = {
    // Buys.
    {"buys at the mid: band before price", false, {1001000, 0}, {1002000, 1}},
    {"buys at the mid: more aggressive first", false, {1002000, 1}, {1001000, 1}},
    {"buys short of the mid: price before band", false, {1000000, 2}, {999500, 0}},
    {"buy at the mid before any buy short of it", false, {1001000, 2}, {1000990, 0}},
    {"buy at the mid before a better-banded buy short of it", false, {1001000, 2, PegNone, 100}, {1000000, 0, PegNone, 900}},
    {"buy above the ask ranks like the ask", false, {1003000, 0, PegNone, 100, 100, 1}, {1009000, 0, PegNone, 100, 100, 2}},
    {"buys: limit-priced before peg-bound at equal price", false, {1001000, 0, PegNone}, {1002000, 0, PegMid}},
    {"buys short of the mid: limit-priced before peg-bound", false, {999000, 0, PegNone}, {1002000, 0, PegNear}},
    {"buys: larger order quantity first, whatever the leaves", false, {1001000, 0, PegNone, 500, 100}, {1001000, 0, PegNone, 300, 300}},
    {"buys: equal quantities by sequence", false, {1001000, 0, PegNone, 300, 300, 4}, {1001000, 0, PegNone, 300, 300, 5}},
    {"buy market order before a limit at the mid", false, {AllOnes, 0}, {1001000, 0}},
    // Sells.
    {"sells at the mid: band before price", true, {1001000, 0}, {1000000, 1}},
    {"sells at the mid: more aggressive first", true, {999000, 1}, {1000000, 1}},
    {"sells short of the mid: price before band", true, {1002000, 2}, {1002500, 0}},
    {"sell at the mid before any sell short of it", true, {1001000, 2}, {1001010, 0}},
    {"sell market order ranks like the bid", true, {0, 0, PegNone, 100, 100, 1}, {999000, 0, PegNone, 100, 100, 2}},
    {"sells: limit-priced before peg-bound at equal price", true, {1001000, 0, PegNone}, {0, 0, PegMid}},
    {"sells: larger order quantity first", true, {1002000, 0, PegNone, 1000, 1}, {1002000, 0, PegNone, 999, 999}},
    {"sells: equal quantities by sequence", true, {1002000, 0, PegNone, 300, 300, 0}, {1002000, 0, PegNone, 300, 300, 1}},
  };
  for (const Order& k : cases)
  {
    const SEntry a = make(k.isSell, k.first);
    const SEntry b = make(k.isSell, k.second);
    const sort_key_t ka = k.isSell ? a.sortKey<true>(c) : a.sortKey<false>(c);
    const sort_key_t kb = k.isSell ? b.sortKey<true>(c) : b.sortKey<false>(c);
    EXPECT_LT(ka, kb) << k.what;
    EXPECT_EQ(a.sortKey(c), ka) << k.what;
  }
}

TEST(SortKeyPriority, SortedBuysFollowPriority)
{
  const ContextUS c = quote();
  // Listed in expected priority order, booked in reverse.
  const std::vector<EntryShape> expected = {
    {1001000, 0, PegNone, 500, 500, 9},  // at the mid, band 0, larger
    {1001000, 0, PegNone, 200, 200, 3},  // at the mid, band 0, earlier
    {1001000, 0, PegNone, 200, 200, 8},
    {1003000, 1, PegNone, 100, 100, 7},  // at the ask, band 1
    {1001000, 1, PegNone, 100, 100, 1},
    {1001000, 2, PegNone, 100, 100, 2},
    {1000900, 0, PegNone, 100, 100, 6},  // short of the mid: price first
    {1000500, 0, PegNone, 100, 100, 5},
    {1000500, 2, PegNone, 100, 100, 4},
    {999000, 0, PegNone, 100, 100, 10},  // at the bid
  };
  std::vector<std::pair<sort_key_t, std::size_t>> keys;
  for (std::size_t i = expected.size(); i-- > 0;)
    keys.emplace_back(make(false, expected[i]).sortKey<false>(c), i);
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keys[i].second, i);
}

TEST(SortKeyLayout, BitsOfBothGroups)
{
  const ContextUS c = quote();
  {
    // Buy at 10.02 (reaches the mid), band 1, limit-priced, 300 shares, seq 7.
    const SEntry e = make(false, {1002000, 1, PegNone, 300, 300, 7});
    const sort_key_t k = e.sortKey<false>(c);
    const std::uint64_t dist = std::uint32_t(999000 - 1002000 - 1);
    EXPECT_EQ(sortKeyHigh(k), (std::uint64_t(1) << 33) + dist * 2);
    EXPECT_EQ(sortKeyLow(k), (std::uint64_t(~std::uint32_t(300)) << 32) + 7);
  }
  {
    // Sell pegged to the ask (short of the mid), band 2, limit 10.02: peg-bound at 10.03.
    const SEntry e = make(true, {1002000, 2, PegNear, 50, 10, 3});
    const sort_key_t k = e.sortKey<true>(c);
    const std::uint64_t dist = 1003000 - 999000;
    EXPECT_EQ(sortKeyHigh(k), (std::uint64_t(1) << 35) + dist * 8 + 2 * 2 + 1);
    EXPECT_EQ(sortKeyLow(k), (std::uint64_t(~std::uint32_t(50)) << 32) + 3);
  }
  {
    // Buy pegged to the mid under a higher limit is peg-bound; under a lower one it is not.
    const SEntry bound = make(false, {1010000, 0, PegMid});
    const SEntry unbound = make(false, {1000000, 0, PegMid});
    EXPECT_EQ(bound.currentPrice<false>(c).raw(), 1001000u);
    EXPECT_EQ(sortKeyHigh(bound.sortKey<false>(c)) & 1, 1u);
    EXPECT_EQ(unbound.currentPrice<false>(c).raw(), 1000000u);
    EXPECT_EQ(sortKeyHigh(unbound.sortKey<false>(c)) & 1, 0u);
    // A market buy keeps its extreme and is never peg-bound.
    const SEntry market = make(false, {AllOnes, 0, PegNone});
    EXPECT_EQ(market.currentPrice<false>(c).raw(), AllOnes);
    EXPECT_EQ(market.effectivePrice<false>(c).raw(), 1003000u);
    EXPECT_EQ(sortKeyHigh(market.sortKey<false>(c)) & 1, 0u);
  }
}

} // namespace
