#include "BookTestUtil.h"
#include <ZV/utility/core/test-support/AllocationCount.h>

#include <gtest/gtest.h>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

TEST(BookNoAllocation, EveryQuietPathAfterConstruction)
{
  BookFixture f;
  SortingBook& book = *f.book;
  const ContextUS ctx = tradable();
  const ContextUS moved = tradable(1006000, 1002000);
  EntryDataUS pegged = buy(300, 1010000);
  pegged.setPeg(PegMid);

  std::vector<SortingBook::EntryHandle> handles;
  handles.reserve(2 * SortingBook::MaxEntriesPerSide + 16);
  SortingBook::EntryHandle h = nullptr;
  sequence_t seq = 0;
  std::string error;
  CrossPair* b = nullptr;
  CrossPair* e = nullptr;
  std::size_t pairs = 0;
  long allocations = 0;
  {
    const kre::utility::testsupport::AllocationScope scope;
    for (int pass = 0; pass < 3; ++pass)
    {
      handles.clear();
      // A full buy side, then the refusal with its text.
      for (std::size_t i = 0; i <= SortingBook::MaxEntriesPerSide; ++i)
        if (book.addEntry(f.owners.at(i), buy(100, 990000 - i), h, seq, error))
          handles.push_back(h);
      // Cancel, and the refused second cancel.
      book.cancelEntry(handles.back());
      book.cancelEntry(handles.back());
      handles.pop_back();
      // Recover and replace, with the refused change of side.
      book.recoverEntry(f.owners.at(10001), sell(100, 1001000), 20000, 100, h, error);
      handles.push_back(h);
      book.replaceEntry(h, sell(200, 1000000), seq, error);
      book.replaceEntry(h, buy(200, 1000000), seq, error);
      // Rounds of every kind: many-to-many, one-to-many, unchanged and
      // changed unlocks.
      book.unlock(ctx, b, e, true);
      pairs += static_cast<std::size_t>(e - b);
      book.addEntry(f.owners.at(10002), pegged, h, seq, error);
      handles.push_back(h);
      book.crossEntry(ctx, h, b, e);
      pairs += static_cast<std::size_t>(e - b);
      book.addEntry(f.owners.at(10003), sell(500, 1003500), h, seq, error);
      handles.push_back(h);
      book.crossEntry(moved, h, b, e);
      pairs += static_cast<std::size_t>(e - b);
      book.unlock(moved, b, e, false);
      book.unlock(ctx, b, e, false);
      pairs += static_cast<std::size_t>(e - b);
      // Empty the book; handles of exhausted entries are refused.
      for (SortingBook::EntryHandle x : handles)
        book.cancelEntry(x);
    }
    allocations = scope.count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(pairs, 0u) << "the rounds crossed";
  EXPECT_EQ(book.size(false) + book.size(true), 0u);
  EXPECT_EQ(error, "Invalid Side") << "the texts fit without an allocation";
}

TEST(BookNoAllocation, TheCounterSeesAllocations)
{
  if (!kre::utility::testsupport::allocationsCounted())
    GTEST_SKIP() << "allocations are counted only without sanitizers";
  EXPECT_TRUE(kre::utility::testsupport::countsAnAllocation());
}

} // namespace
