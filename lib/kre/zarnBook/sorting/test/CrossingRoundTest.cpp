#include "BookTestUtil.h"

#include <gtest/gtest.h>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

typedef BookFixture::Pair Pair;
typedef std::vector<Pair> Pairs;

class CrossingRoundTest : public ::testing::Test, public BookFixture
{
protected:
  // Stores ctx as the previous context so that the next crossEntry under
  // it runs one-to-many.
  void settle(const ContextUS& ctx) { unlock(ctx, true); }

  void freshBook(bool logging)
  {
    book = std::make_unique<SortingBook>(owners.resolver());
    book->diag().setLoggingEnabled(logging);
  }

  // No reference row may point at an entry that is back in its pool.
  void expectNoReferenceToAFreeEntry() const
  {
    for (side_t side : {false, true})
      for (const auto* r = book->referencesBegin(side); r != book->referencesEnd(side); ++r)
      {
        if (r->_entry != nullptr)
        {
          EXPECT_NE(r->_entry->leavesQuantity(), 0u) << "side " << side;
        }
      }
  }
};

// The quiet form walks the kept order of the contra side and leaves no
// reference row; the logging form sorts the row as it walks it.
TEST_F(CrossingRoundTest, IncomingBuyCrossesOnlyTheSellsItReaches)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const ContextUS ctx = tradable(1004000, 1000000);
    SortingBook::EntryHandle s1 = add(1, sell(200, 1000000));
    SortingBook::EntryHandle s2 = add(2, sell(200, 1001000));
    SortingBook::EntryHandle s3 = add(3, sell(300, 1002000));
    settle(ctx);

    SortingBook::EntryHandle b = add(0, buy(500, 1001000));
    EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 200, 1001000}, {0, 2, 200, 1001000}}));

    EXPECT_EQ(s1->leavesQuantity(), 0u);
    EXPECT_EQ(s2->leavesQuantity(), 0u);
    EXPECT_EQ(s3->leavesQuantity(), 300u);
    EXPECT_EQ(b->leavesQuantity(), 100u);
    EXPECT_EQ(book->size(true), 1u);
    EXPECT_EQ(book->size(false), 1u);
    // Both crossed sells were cleared and the row's start moved past them.
    EXPECT_EQ(book->referencesBegin(true), book->referencesEnd(true));
    expectNoReferenceToAFreeEntry();
  }
}

TEST_F(CrossingRoundTest, IncomingBuyExhaustsTwoSellsAndItself)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const ContextUS ctx = tradable();
    SortingBook::EntryHandle s1 = add(1, sell(200, 1000000));
    SortingBook::EntryHandle s2 = add(2, sell(200, 1000000));
    SortingBook::EntryHandle s3 = add(3, sell(300, 1000000));
    settle(ctx);

    // Larger orders rank first at equal price: 300, then 200 (O1), 200 (O2).
    SortingBook::EntryHandle b = add(0, buy(500));
    EXPECT_EQ(cross(ctx, b), (Pairs{{0, 3, 300, 1002000}, {0, 1, 200, 1002000}}));
    EXPECT_EQ(s3->leavesQuantity(), 0u);
    EXPECT_EQ(s1->leavesQuantity(), 0u);
    EXPECT_EQ(s2->leavesQuantity(), 200u);
    EXPECT_EQ(book->size(false), 0u) << "the buy went back to its pool";
    EXPECT_EQ(book->size(true), 1u);
    EXPECT_EQ(book->referencesEnd(true) - book->referencesBegin(true), logging ? 1 : 0);
    if (logging)
    {
      EXPECT_EQ(book->referencesBegin(true)->_entry, s2);
    }
    expectNoReferenceToAFreeEntry();
    EXPECT_FALSE(book->cancelEntry(b));
  }
}

TEST_F(CrossingRoundTest, TwoHundredThreeHundredInKeyOrderThenTheRest)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const ContextUS ctx = tradable();
    add(1, sell(200, 1000000));
    add(2, sell(200, 1001000));
    SortingBook::EntryHandle s3 = add(3, sell(300, 1001500));
    settle(ctx);
    SortingBook::EntryHandle b = add(0, buy(500));
    EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 200, 1002000}, {0, 2, 200, 1002000}, {0, 3, 100, 1002000}}));
    EXPECT_EQ(s3->leavesQuantity(), 200u);
    EXPECT_EQ(book->size(false), 0u);
    if (logging)
    {
      EXPECT_EQ(book->referencesBegin(true)->_entry, s3);
    }
  }
}

TEST_F(CrossingRoundTest, LotSizeRoundsDownAndTheRemaindersStay)
{
  ContextUS ctx = tradable();
  ctx.setLotSize(100);
  SortingBook::EntryHandle s = add(1, sell(250, 1000000));
  settle(ctx);
  SortingBook::EntryHandle b = add(0, buy(250, 1002000));
  EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 200, 1002000}}));
  EXPECT_EQ(b->leavesQuantity(), 50u);
  EXPECT_EQ(s->leavesQuantity(), 50u);
  EXPECT_EQ(book->size(false), 1u);
  EXPECT_EQ(book->size(true), 1u);

  // Fifty shares are less than a lot: a later pair with either is refused.
  SortingBook::EntryHandle s2 = add(2, sell(250, 1000000));
  book->diag().setLoggingEnabled(true);
  EXPECT_TRUE(cross(ctx, s2).empty());
  EXPECT_NE(roundLog().find("O0 vs O2: Rule2Quantity\n"), std::string::npos) << roundLog();
  EXPECT_TRUE(unlock(ctx, true).empty());
}

TEST_F(CrossingRoundTest, IncomingSellPutsTheBuyFirst)
{
  const ContextUS ctx = tradable();
  add(1, buy(100, 1003000));
  add(2, buy(100, 1002000));
  settle(ctx);
  SortingBook::EntryHandle s = add(0, sell(150, 1001000));
  book->diag().setLoggingEnabled(true);
  EXPECT_EQ(cross(ctx, s), (Pairs{{1, 0, 100, 1002000}, {2, 0, 50, 1002000}}));
  const std::string log = roundLog();
  EXPECT_NE(log.find("O1 vs O0: 100 @ 10.02000\nO2 vs O0: 50 @ 10.02000\n"), std::string::npos) << log;
}

TEST_F(CrossingRoundTest, QuoteChangeMakesTheNextRoundManyToMany)
{
  // 10.00 / 10.04 (mid 10.02): the mid-pegged buys sit below both sells.
  const ContextUS before = tradable(1004000, 1000000);
  EntryDataUS pegged = buy(300, 1010000);
  pegged.setPeg(PegMid);
  SortingBook::EntryHandle b1 = add(1, pegged);
  pegged.setOrderQuantity(200);
  pegged.setLeavesQuantity(200);
  SortingBook::EntryHandle b2 = add(2, pegged);
  SortingBook::EntryHandle s1 = add(3, sell(100, 1003000));
  SortingBook::EntryHandle s2 = add(4, sell(400, 1003500));
  EXPECT_TRUE(unlock(before).empty());
  SortingBook::EntryHandle passive = add(5, buy(100, 900000));
  EXPECT_TRUE(cross(before, passive).empty()) << "one-to-many, ultra-passive";

  // 10.02 / 10.06 (mid 10.04): a new order's round re-matches the book and
  // crosses the resting orders, not the new one.
  const ContextUS after = tradable(1006000, 1002000);
  book->diag().setLoggingEnabled(true);
  EXPECT_EQ(cross(after, passive),
            (Pairs{{1, 3, 100, 1004000}, {1, 4, 200, 1004000}, {2, 4, 200, 1004000}}));
  EXPECT_NE(roundLog().find("Context changed. Match many-to-many:\n\n"), std::string::npos);
  for (SortingBook::EntryHandle h : {b1, b2, s1, s2})
    EXPECT_EQ(h->leavesQuantity(), 0u);
  EXPECT_EQ(passive->leavesQuantity(), 100u);
  EXPECT_EQ(book->size(false), 1u);
  EXPECT_EQ(book->size(true), 0u);
  expectNoReferenceToAFreeEntry();

  // Same quote again: one-to-many, and nothing is left to cross.
  EXPECT_TRUE(cross(after, passive).empty());
  EXPECT_NE(roundLog().find("Context not changed. Match one-to-many:\n\n"), std::string::npos);
}

TEST_F(CrossingRoundTest, UnreachableContraInsideTheMidIsSkipped)
{
  const ContextUS ctx = tradable(); // mid 10.02
  add(1, buy(100, 1003000));
  add(2, buy(100, 1001000));
  add(3, sell(200, 1002000, 0));    // at the mid, band 0: first
  add(4, sell(100, 1000000, 1));    // band 1: behind it
  // The 10.01 buy cannot reach the 10.02 sell but goes on to the band-1 one.
  EXPECT_EQ(unlock(ctx), (Pairs{{1, 3, 100, 1002000}, {2, 4, 100, 1001000}}));
  EXPECT_EQ(book->size(true), 1u);
  expectNoReferenceToAFreeEntry();
}

TEST_F(CrossingRoundTest, OneToManyPassesOverTheRestOfABandThatItCannotReach)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const ContextUS ctx = tradable(); // mid 10.02
    add(1, sell(100, 1001500, 0));
    add(2, sell(100, 1002000, 0));
    add(3, sell(100, 1000000, 1));
    add(4, sell(100, 1003000, 0)); // beyond the mid: the end of the walk
    add(5, sell(100, 1000000, 1));
    settle(ctx);
    // The band-0 sells are out of reach of 10.01, the band-1 ones are not.
    SortingBook::EntryHandle b = add(0, buy(300, 1001000));
    EXPECT_EQ(cross(ctx, b), (Pairs{{0, 3, 100, 1001000}, {0, 5, 100, 1001000}}));
    EXPECT_EQ(b->leavesQuantity(), 100u);
  }
}

// Further than 32 bits of price from the bid the distance in the key wraps:
// 4294969296 above the bid ranks as if it were 2000 above it.
TEST_F(CrossingRoundTest, AQuoteWiderThanTheKeyDistanceStillCrossesInKeyOrder)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const std::uint64_t bid = 1000000;
    const ContextUS ctx = tradable(bid + 5000000000ull, bid);
    add(1, sell(100, bid + 3000000000ull));
    add(2, sell(100, bid + 4294969296ull));
    settle(ctx);
    SortingBook::EntryHandle b = add(0, buy(200, bid + 4294968296ull));
    EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 100, bid + 3000000000ull}}));
  }
}

TEST_F(CrossingRoundTest, EqualEffectivePricesAreReachable)
{
  const ContextUS ctx = tradable();
  add(1, sell(100, 1001000));
  settle(ctx);
  SortingBook::EntryHandle b = add(0, buy(100, 1001000));
  EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 100, 1001000}}));
}

TEST_F(CrossingRoundTest, InvalidContextCrossesNothingButIsRemembered)
{
  const ContextUS ctx = tradable();
  add(1, sell(100, 1000000));
  settle(ctx);
  ContextUS suspended = ctx;
  suspended.setSuspended(true);
  SortingBook::EntryHandle b = add(0, buy(100));
  book->diag().setLoggingEnabled(true);
  EXPECT_TRUE(cross(suspended, b).empty());
  EXPECT_TRUE(book->previousContext() == suspended);
  EXPECT_NE(roundLog().find("Context not valid for crossing, done.\n"), std::string::npos);

  // Valid again: the context differs from the stored one.
  EXPECT_EQ(cross(ctx, b), (Pairs{{0, 1, 100, 1002000}}));
  EXPECT_NE(roundLog().find("Context changed. Match many-to-many:\n\n"), std::string::npos);
}

TEST_F(CrossingRoundTest, UltraPassiveAndRefusedIncomingEntriesEndTheRound)
{
  struct Case
  {
    const char* what;
    EntryDataUS incoming;
    bool crosses;
    const char* line;
  };
  EntryDataUS locked = buy(100, 1002000);
  locked.setNoLockedCross(true);
  const Case cases[] = {
    {"buy below the bid", buy(100, 999990), false, "Incoming entry is ultra-passive, done.\n"},
    {"buy at the bid", buy(100, 1000000), true, "O0 vs O1: 100 @ 10.00000\n"},
    {"sell above the ask", sell(100, 1004010), false, "Incoming entry is ultra-passive, done.\n"},
    {"no locked cross in a locked market", locked, false, "O0 can't cross: Rule1LockedCrossUS\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    book = std::make_unique<SortingBook>(owners.resolver());
    const bool lockedCase = c.incoming.noLockedCross();
    const ContextUS ctx = lockedCase ? tradable(1002000, 1002000) : tradable();
    add(1, order(!c.incoming.isSell(), 100, c.incoming.isSell() ? 1004010 : 1000000));
    settle(ctx);
    book->diag().setLoggingEnabled(true);
    SortingBook::EntryHandle h = add(0, c.incoming);
    EXPECT_EQ(!cross(ctx, h).empty(), c.crosses);
    EXPECT_NE(roundLog().find(std::string("Context not changed. Match one-to-many:\n\n") + c.line),
              std::string::npos)
      << roundLog();
    EXPECT_TRUE(book->previousContext() == ctx);
  }
}

TEST_F(CrossingRoundTest, ContraThatFailsTheEntryRulesIsLeftOutWithItsReason)
{
  ContextUS ctx = tradable();
  ctx.setRestriction(RestrictionForPrincipal);
  EntryDataUS principal = sell(100, 1000000);
  principal.setIsPrincipal(true);
  principal.setCategory(CategoryPrincipal);
  add(1, principal);
  add(2, sell(100, 1004000)); // out of reach: not even considered
  settle(ctx);
  book->diag().setLoggingEnabled(true);
  SortingBook::EntryHandle b = add(0, buy(100, 1002000));
  EXPECT_TRUE(cross(ctx, b).empty());
  const std::string log = roundLog();
  const std::string tail = "Context not changed. Match one-to-many:\n\nO1 can't cross: Rule1RestrictionUS\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(CrossingRoundTest, AFreeIncomingEntryCrossesNothing)
{
  const ContextUS ctx = tradable();
  add(1, sell(100, 1000000));
  settle(ctx);
  SortingBook::EntryHandle b = add(0, buy(100));
  ASSERT_TRUE(book->cancelEntry(b));
  EXPECT_TRUE(cross(ctx, b).empty());
  EXPECT_TRUE(cross(ctx, nullptr).empty());
  EXPECT_EQ(book->size(true), 1u);
  EXPECT_EQ(book->size(false), 0u);
}

TEST_F(CrossingRoundTest, EachRoundStartsWithAnEmptyOutput)
{
  const ContextUS ctx = tradable();
  add(1, sell(100, 1000000));
  add(2, buy(100, 1002000));
  EXPECT_EQ(unlock(ctx).size(), 1u);
  SortingBook::EntryHandle b = add(3, buy(100, 1002000));
  EXPECT_TRUE(cross(ctx, b).empty());
}

} // namespace

namespace {

TEST_F(CrossingRoundTest, ExhaustedIncomingEntryLeavesNoReferenceInItsOwnRow)
{
  const ContextUS ctx = tradable();
  EntryDataUS own = sell(100, 1002000);
  own.setTNID(7);
  own.setNoSelfCrossTNID(true);
  add(1, own);
  EntryDataUS b = buy(100, 1002000);
  b.setTNID(7);
  SortingBook::EntryHandle h = add(0, b);
  // The self-cross keeps the buy in the book, and in the buy row.
  EXPECT_TRUE(unlock(ctx).empty());
  ASSERT_EQ(book->referencesEnd(false) - book->referencesBegin(false), 1);
  ASSERT_EQ(book->referencesBegin(false)->_entry, h);

  // Replaced and crossed again, it meets a new sell and is exhausted.
  add(2, sell(100, 1002000));
  sequence_t seq = 0;
  std::string error;
  ASSERT_TRUE(book->replaceEntry(h, b, seq, error));
  EXPECT_EQ(cross(ctx, h), (Pairs{{0, 2, 100, 1002000}}));
  EXPECT_EQ(h->leavesQuantity(), 0u);
  expectNoReferenceToAFreeEntry();
}

// The newest entry of a side kept in key order joins that order late: a
// cancel or a replace before then, or its own round filling it, must leave
// nothing of it there.
TEST_F(CrossingRoundTest, TheNewestEntryOfAKeptSideCountsOnceWhateverComesFirst)
{
  for (bool logging : {false, true})
  {
    SCOPED_TRACE(logging ? "logging" : "quiet");
    freshBook(logging);
    const ContextUS ctx = tradable(1004000, 1000000);
    settle(ctx);
    // A round over the sells puts that side in key order.
    SortingBook::EntryHandle b0 = add(0, buy(100, 1000000));
    EXPECT_TRUE(cross(ctx, b0).empty());

    SortingBook::EntryHandle s1 = add(1, sell(100, 1001000));
    EXPECT_TRUE(book->cancelEntry(s1));
    SortingBook::EntryHandle s2 = add(2, sell(100, 1003000));
    sequence_t seq = 0;
    std::string error;
    ASSERT_TRUE(book->replaceEntry(s2, sell(300, 1001000), seq, error));
    SortingBook::EntryHandle s3 = add(3, sell(100, 1001000));
    EXPECT_TRUE(book->cancelEntry(s3));

    SortingBook::EntryHandle b4 = add(4, buy(500, 1002000));
    EXPECT_EQ(cross(ctx, b4), (Pairs{{4, 2, 300, 1002000}}));
    EXPECT_EQ(book->size(true), 0u);

    // A sell that its own round fills, against buys now kept in order too.
    SortingBook::EntryHandle s5 = add(5, sell(200, 1000000));
    EXPECT_EQ(cross(ctx, s5), (Pairs{{4, 5, 200, 1002000}}));
    SortingBook::EntryHandle s6 = add(6, sell(100, 1000000));
    EXPECT_EQ(cross(ctx, s6), (Pairs{{0, 6, 100, 1000000}}));
    EXPECT_EQ(book->size(true), 0u);
    EXPECT_EQ(book->size(false), 0u);
    for (side_t side : {false, true})
      EXPECT_TRUE(book->order(side).consistent()) << "side " << side;
  }
}

TEST_F(CrossingRoundTest, FullBookRoundFillsEveryOutputSlot)
{
  // Buys 1, 2, 2, ... and sells 2, 2, ... in price order: every pair
  // exhausts exactly one entry, so 2 x 10000 entries give 19999 pairs.
  const ContextUS ctx = tradable(1100000, 900000); // mid 10.00
  const std::size_t n = SortingBook::MaxEntriesPerSide;
  for (std::size_t i = 0; i < n; ++i)
  {
    ASSERT_NE(add(i, buy(i == 0 ? 1 : 2, 1100000 - 10 * i)), nullptr);
    ASSERT_NE(add(n + i, sell(2, 900000 + 10 * i)), nullptr);
  }
  CrossPair* b = nullptr;
  CrossPair* e = nullptr;
  book->unlock(ctx, b, e, true);
  ASSERT_EQ(static_cast<std::size_t>(e - b), SortingBook::MaxCrossPairs);
  for (const CrossPair* p = b; p != e; ++p)
  {
    ASSERT_EQ(p->crossQuantity(), 1u);
    ASSERT_EQ(p->crossPrice().raw(), 1000000u);
  }
  EXPECT_EQ(owners.indexOf(b->buyOrder()), 0u);
  EXPECT_EQ(owners.indexOf((e - 1)->sellOrder()), 2 * n - 1);
  EXPECT_EQ(book->size(false), 0u);
  EXPECT_EQ(book->size(true), 1u);
  expectNoReferenceToAFreeEntry();
}

} // namespace
