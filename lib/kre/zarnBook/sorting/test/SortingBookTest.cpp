#include "BookTestUtil.h"

#include <gtest/gtest.h>

#include <set>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

class SortingBookTest : public ::testing::Test, public BookFixture
{
};

TEST_F(SortingBookTest, SideHoldsTenThousandEntriesAndTheOtherSideStillBooks)
{
  std::set<SortingBook::EntryHandle> distinct;
  for (std::size_t i = 0; i < SortingBook::MaxEntriesPerSide; ++i)
  {
    SortingBook::EntryHandle h = add(i, buy(100, 1000000));
    ASSERT_NE(h, nullptr) << "entry " << i;
    distinct.insert(h);
  }
  EXPECT_EQ(distinct.size(), SortingBook::MaxEntriesPerSide);
  EXPECT_EQ(book->size(false), 10000u);

  SortingBook::EntryHandle h = reinterpret_cast<SortingBook::EntryHandle>(&owners);
  sequence_t seq = 77;
  std::string error;
  EXPECT_FALSE(book->addEntry(owners.at(10000), buy(100, 1000000), h, seq, error));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(error, "Internal error");
  EXPECT_EQ(seq, 77u);

  error.clear();
  EXPECT_FALSE(book->recoverEntry(owners.at(10000), buy(100), 5, 100, h, error));
  EXPECT_EQ(error, "Internal error");

  error.clear();
  EXPECT_TRUE(book->addEntry(owners.at(10001), sell(100, 1000000), h, seq, error));
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(seq, 10000u) << "the refused entries took no number";
  EXPECT_EQ(book->size(true), 1u);

  // One cancel makes room for exactly one more.
  ASSERT_TRUE(book->cancelEntry(*distinct.begin()));
  EXPECT_NE(add(10002, buy(100)), nullptr);
  EXPECT_EQ(add(10003, buy(100)), nullptr);
}

TEST_F(SortingBookTest, SequenceNumbersAreSharedAndRecoveryMovesThemOn)
{
  SortingBook::EntryHandle h = nullptr;
  sequence_t seq = 0;
  std::string error;
  for (sequence_t expected = 0; expected < 7; ++expected)
  {
    ASSERT_TRUE(book->addEntry(owners.at(expected), order(expected % 2 == 1, 100), h, seq, error));
    EXPECT_EQ(seq, expected);
    EXPECT_EQ(h->sequenceNumber(), expected);
    EXPECT_EQ(h->order(), owners.at(expected));
  }

  ASSERT_TRUE(book->recoverEntry(owners.at(7), sell(500, 1000000), 41, 300, h, error));
  EXPECT_EQ(h->sequenceNumber(), 41u);
  EXPECT_EQ(h->leavesQuantity(), 300u);
  EXPECT_EQ(h->orderQuantity(), 500u);

  // A lower recovered number does not move the counter back.
  ASSERT_TRUE(book->recoverEntry(owners.at(8), buy(100), 3, 100, h, error));
  ASSERT_TRUE(book->addEntry(owners.at(9), buy(100), h, seq, error));
  EXPECT_EQ(seq, 42u);
}

TEST_F(SortingBookTest, ReplaceKeepsOrRenewsPriorityAndKeepsWhatCrossed)
{
  struct Case
  {
    const char* what;
    quantity_t oldQty, oldLeaves;
    std::uint64_t oldLimit;
    quantity_t newQty;
    std::uint64_t newLimit;
    bool keepsSequence;
    quantity_t newLeaves;
  };
  const Case cases[] = {
    {"lower quantity, same limit", 500, 500, 1001000, 300, 1001000, true, 300},
    {"same quantity, same limit", 500, 500, 1001000, 500, 1001000, true, 500},
    {"higher quantity", 500, 500, 1001000, 600, 1001000, false, 600},
    {"other limit", 500, 500, 1001000, 500, 1002000, false, 500},
    {"lower quantity, other limit", 500, 500, 1001000, 300, 1000000, false, 300},
    {"partly crossed", 500, 400, 1001000, 300, 1001000, true, 200},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    book = std::make_unique<SortingBook>(owners.resolver());
    EntryDataUS old = buy(c.oldQty, c.oldLimit);
    old.setLeavesQuantity(c.oldLeaves);
    SortingBook::EntryHandle h = add(0, old);
    add(1, sell(100, 1010000));
    const sequence_t oldSeq = h->sequenceNumber();

    EntryDataUS next = buy(c.newQty, c.newLimit);
    next.setPeg(PegMid);
    next.setMinQuantity(50);
    sequence_t seq = 99;
    std::string error;
    SortingBook::EntryHandle same = h;
    ASSERT_TRUE(book->replaceEntry(h, next, seq, error));
    EXPECT_EQ(h, same);
    EXPECT_EQ(seq, h->sequenceNumber());
    if (c.keepsSequence)
      EXPECT_EQ(seq, oldSeq);
    else
      EXPECT_EQ(seq, 2u) << "the next number, behind the sell";
    EXPECT_EQ(h->leavesQuantity(), c.newLeaves);
    EXPECT_EQ(h->orderQuantity(), c.newQty);
    EXPECT_EQ(h->limitPrice().raw(), c.newLimit);
    EXPECT_EQ(h->peg(), PegMid);
    EXPECT_EQ(h->minQuantity(), 50u);
    EXPECT_EQ(h->order(), owners.at(0));
    EXPECT_EQ(book->size(false), 1u);
  }
}

TEST_F(SortingBookTest, ReplaceToTheOtherSideIsRefusedAndChangesNothing)
{
  SortingBook::EntryHandle h = add(0, buy(500, 1001000));
  const SortingEntry<EntryDataUS> before = *h;
  sequence_t seq = 99;
  std::string error;
  EXPECT_FALSE(book->replaceEntry(h, sell(300, 1000000), seq, error));
  EXPECT_EQ(error, "Invalid Side");
  EXPECT_EQ(seq, 99u);
  EXPECT_EQ(h->isSell(), false);
  EXPECT_EQ(h->orderQuantity(), before.orderQuantity());
  EXPECT_EQ(h->limitPrice(), before.limitPrice());
  EXPECT_EQ(h->sequenceNumber(), before.sequenceNumber());
}

TEST_F(SortingBookTest, CancelFreesOnceAndRefusesAFreeEntry)
{
  SortingBook::EntryHandle a = add(0, sell(100, 1000000));
  SortingBook::EntryHandle b = add(1, sell(100, 1000000));
  ASSERT_EQ(book->size(true), 2u);

  EXPECT_TRUE(book->cancelEntry(a));
  EXPECT_EQ(a->leavesQuantity(), 0u);
  EXPECT_EQ(book->size(true), 1u);

  EXPECT_FALSE(book->cancelEntry(a)) << "already free";
  EXPECT_FALSE(book->cancelEntry(nullptr));
  EXPECT_EQ(book->size(true), 1u);
  EXPECT_EQ(b->leavesQuantity(), 100u);

  // Had the second cancel gone through, one slot would now be handed out twice.
  SortingBook::EntryHandle c = add(2, sell(100, 1000000));
  SortingBook::EntryHandle d = add(3, sell(100, 1000000));
  EXPECT_NE(c, d);
  EXPECT_NE(c, b);
  EXPECT_NE(d, b);
  EXPECT_EQ(book->size(true), 3u);
  EXPECT_EQ(c, a) << "the freed slot is reused";
}

TEST_F(SortingBookTest, CancelOfAnEntryExhaustedByARoundIsRefused)
{
  const ContextUS ctx = tradable();
  SortingBook::EntryHandle s = add(0, sell(100, 1000000));
  SortingBook::EntryHandle b = add(1, buy(100, 1002000));
  ASSERT_EQ(cross(ctx, b).size(), 1u);
  EXPECT_EQ(book->size(false), 0u);
  EXPECT_EQ(book->size(true), 0u);
  EXPECT_FALSE(book->cancelEntry(b));
  EXPECT_FALSE(book->cancelEntry(s));
  EXPECT_EQ(book->size(false), 0u);
  EXPECT_EQ(book->size(true), 0u);
}

TEST_F(SortingBookTest, SortReferencesOnAnEmptySideGivesTheMostPassivePrice)
{
  const ContextUS ctx = tradable();
  EXPECT_EQ((book->sortReferences<false, false, false>(ctx, px(1))).raw(), 1u);
  EXPECT_EQ((book->sortReferences<false, false, true>(ctx, px(1))).raw(), 1u);
  EXPECT_EQ((book->sortReferences<true, true, false>(ctx, px(AllOnes))).raw(), AllOnes - 1);
  for (side_t side : {false, true})
    EXPECT_EQ(book->referencesBegin(side), book->referencesEnd(side));
  EXPECT_EQ(book->findMostAggressivePrice<true>(ctx).raw(), AllOnes - 1);
}

TEST_F(SortingBookTest, SortReferencesBoundIsInclusiveAndRowIsInKeyOrder)
{
  const ContextUS ctx = tradable(); // 10.00 / 10.04, mid 10.02
  add(0, sell(100, 1001001));       // one unit above the bound
  add(1, sell(100, 1001000));       // at the bound
  add(2, sell(300, 1000000));
  add(3, sell(500, 1000000));       // larger order first at equal price
  book->sortReferences<false, true, false>(ctx, px(1001000));

  std::vector<std::size_t> row;
  for (const auto* r = book->referencesBegin(true); r != book->referencesEnd(true); ++r)
  {
    EXPECT_EQ(r->_key, r->_entry->sortKey<true>(ctx));
    row.push_back(owners.indexOf(r->_entry->order()));
  }
  EXPECT_EQ(row, (std::vector<std::size_t>{3, 2, 1}));
}

TEST_F(SortingBookTest, MostAggressiveBuyCountsEntriesThatFailTheRules)
{
  ContextUS ctx = tradable();
  ctx.setRestriction(RestrictionForPrincipal);
  add(0, buy(100, 1001000));
  EntryDataUS principal = buy(100, 1003000);
  principal.setIsPrincipal(true);
  add(1, principal);
  add(2, buy(100, 990000)); // below the bound, still counted

  const price_t best = book->sortReferences<false, false, true>(ctx, px(1000000));
  EXPECT_EQ(best.raw(), 1003000u);
  ASSERT_EQ(book->referencesEnd(false) - book->referencesBegin(false), 1);
  EXPECT_EQ(book->referencesBegin(false)->_entry->order(), owners.at(0));

  // The logging form names the refused entry and its rule.
  book->diag().log().str("");
  book->sortReferences<true, false, true>(ctx, px(1000000));
  EXPECT_EQ(roundLog(), "O1 can't cross: Rule1RestrictionUS\n");
}

TEST_F(SortingBookTest, MostAggressiveSellIsTheLowestCurrentPriceButNotBelowTheBid)
{
  struct Case
  {
    std::uint64_t limitA, limitB, expected;
  };
  const Case cases[] = {
    {1003000, 1002000, 1002000},
    {1003000, 990000, 1000000}, // below the bid: the bid
    {0, 1003000, 1000000},      // no limit: the bid
  };
  for (const Case& c : cases)
  {
    book = std::make_unique<SortingBook>(owners.resolver());
    add(0, sell(100, c.limitA));
    add(1, sell(100, c.limitB));
    EXPECT_EQ(book->findMostAggressivePrice<true>(tradable()).raw(), c.expected);
  }
}

} // namespace
