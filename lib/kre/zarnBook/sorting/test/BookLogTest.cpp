#include "BookTestUtil.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

// ContextUS::log of tradable().
const std::string TradableContext = "Ask:                         10.04000\n"
                                    "Mid:                         10.02000\n"
                                    "Bid:                         10.00000\n"
                                    "Lot size:                    1\n"
                                    "Book suspended (admin):      false\n"
                                    "Market open (pop):           true\n"
                                    "Trade halted (th):           false\n"
                                    "Short sell restricted (ssr): false\n"
                                    "Block cross only:            false\n"
                                    "Restricted for (r, rt):      none\n"
                                    "Bands (uipl, lipl):          0.00000,0.00000\n";

const std::string ActiveHeader =
  "Active ID SeqNo Side OrdQty LeavesQty MinQty  LimitPx Peg CurrentPx    EffPx Band Cat TNID nscTNID TNLID "
  "nscTNLID ExecW Domain SS RestrOverrd NoLockdX\n"
  "------ -- ----- ---- ------ --------- ------ -------- --- --------- -------- ---- --- ---- ------- ----- "
  "-------- ----- ------ -- ----------- --------\n";

class BookLogTest : public ::testing::Test, public BookFixture
{
protected:
  std::string logBook(const ContextUS& ctx, const SortingEntry<EntryDataUS>* active = nullptr) const
  {
    std::ostringstream out;
    book->logBook(ctx, out, active);
    return out.str();
  }
};

TEST_F(BookLogTest, EmptyBookPrintsContextAndNoEntries)
{
  EXPECT_EQ(logBook(tradable()), TradableContext + "\n" + "No entries.\n" + "\n");
}

TEST_F(BookLogTest, OneRowPerEntryBuysFirstWithTheActiveEntryMarked)
{
  add(1, sell(200, 1001000));
  SortingBook::EntryHandle b = add(0, buy(100));
  EXPECT_EQ(logBook(tradable(), b),
            TradableContext + "\n" + ActiveHeader +
              "     * O0     1    B    100       100      0      mkt n/a       mkt 10.04000    0   A    0       N "
              "    0        N     E    n/a  N           N        N\n"
              "       O1     0    S    200       200      0 10.01000 n/a  10.01000 10.01000    0   A    0       N "
              "    0        N     E    n/a  N           N        N\n"
              "\n");
}

TEST_F(BookLogTest, WithoutAnActiveEntryThereIsNoActiveColumn)
{
  add(0, buy(100, 1001000));
  const std::string text = logBook(tradable());
  EXPECT_EQ(text.find("Active"), std::string::npos);
  EXPECT_NE(text.find("\nID SeqNo Side"), std::string::npos) << text;
}

TEST_F(BookLogTest, MarketOrdersPrintMktAndTheirEffectivePrice)
{
  struct Case
  {
    const char* what;
    EntryDataUS data;
    std::uint64_t bid;
    const char* cells; // LimitPx Peg CurrentPx EffPx
  };
  EntryDataUS pegged = sell(100, 0);
  pegged.setPeg(PegPriceImprovement);
  const Case cases[] = {
    {"buy", buy(100), 1000000, "mkt n/a mkt 10.04000"},
    {"sell", sell(100, 0), 1000000, "mkt n/a mkt 10.00000"},
    {"sell, no bid", sell(100, 0), 0, "mkt n/a mkt mkt"},
    {"pegged sell", pegged, 1000000, "mkt px+ 10.01000 10.01000"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    book = std::make_unique<SortingBook>(owners.resolver());
    add(0, c.data);
    std::istringstream in(logBook(tradable(1004000, c.bid)));
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty())
        last = line;
    // Collapse the padding to compare cells.
    std::istringstream cells(last);
    std::vector<std::string> v;
    for (std::string cell; cells >> cell;)
      v.push_back(cell);
    ASSERT_EQ(v.size(), 21u) << last;
    EXPECT_EQ(v[6] + " " + v[7] + " " + v[8] + " " + v[9], c.cells);
  }
}

TEST_F(BookLogTest, RoundLogOfAOneToManyCross)
{
  const ContextUS ctx = tradable();
  add(1, sell(200, 1001000));
  unlock(ctx, true);
  book->diag().setLoggingEnabled(true);
  SortingBook::EntryHandle b = add(0, buy(100));
  ASSERT_EQ(cross(ctx, b).size(), 1u);
  // The book is printed before the round, with the incoming entry marked.
  EXPECT_EQ(roundLog(),
            TradableContext + "\n" + ActiveHeader +
              "     * O0     1    B    100       100      0      mkt n/a       mkt 10.04000    0   A    0       N "
              "    0        N     E    n/a  N           N        N\n"
              "       O1     0    S    200       200      0 10.01000 n/a  10.01000 10.01000    0   A    0       N "
              "    0        N     E    n/a  N           N        N\n"
              "\n"
              "Context not changed. Match one-to-many:\n\n"
              "O0 vs O1: 100 @ 10.02000\n");
}

TEST_F(BookLogTest, RoundLogOfAManyToManyRoundWithRefusals)
{
  ContextUS ctx = tradable();
  ctx.setRestriction(RestrictionForPrincipal);
  EntryDataUS principalBuy = buy(100, 1003000);
  principalBuy.setIsPrincipal(true);
  add(0, principalBuy);
  add(1, buy(100, 1002000));
  EntryDataUS selfSell = sell(100, 1001000);
  selfSell.setTNID(7);
  selfSell.setNoSelfCrossTNID(true);
  add(2, selfSell);
  EntryDataUS principalSell = sell(100, 1000000);
  principalSell.setIsPrincipal(true);
  add(3, principalSell);
  EntryDataUS selfBuy = buy(100, 1001500);
  selfBuy.setTNID(7);
  add(4, selfBuy);
  book->diag().setLoggingEnabled(true);
  EXPECT_EQ(unlock(ctx), (std::vector<BookFixture::Pair>{{1, 2, 100, 1002000}}));

  const std::string log = roundLog();
  const std::string tail = "Match many-to-many:\n\n"
                           "O0 can't cross: Rule1RestrictionUS\n"
                           "O3 can't cross: Rule1RestrictionUS\n"
                           "O1 vs O2: 100 @ 10.02000\n";
  // O1 crossed O2 first; O4 (same trading name) then has nothing left.
  ASSERT_GE(log.size(), tail.size()) << log;
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  EXPECT_EQ(log.find(std::string("\n") + "Active"), std::string::npos);
}

TEST_F(BookLogTest, RoundLogNamesTheRefusingPairRule)
{
  const ContextUS ctx = tradable();
  EntryDataUS s = sell(100, 1001000);
  s.setTNID(7);
  s.setNoSelfCrossTNID(true);
  add(1, s);
  unlock(ctx, true);
  book->diag().setLoggingEnabled(true);
  EntryDataUS b = buy(100, 1002000);
  b.setTNID(7);
  EXPECT_TRUE(cross(ctx, add(0, b)).empty());
  const std::string tail = "Context not changed. Match one-to-many:\n\nO0 vs O1: Rule2SelfCross\n";
  const std::string log = roundLog();
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(BookLogTest, QuietRoundLeavesTheEarlierLogInPlace)
{
  const ContextUS ctx = tradable();
  book->diag().setLoggingEnabled(true);
  unlock(ctx, true);
  const std::string before = roundLog();
  ASSERT_FALSE(before.empty());
  book->diag().setLoggingEnabled(false);
  add(0, sell(100, 1000000));
  add(1, buy(100));
  EXPECT_EQ(unlock(ctx, true).size(), 1u);
  EXPECT_EQ(roundLog(), before);
}

// Unlock: the whole-book round without an incoming entry.

TEST_F(BookLogTest, UnlockHeadings)
{
  struct Case
  {
    const char* what;
    bool suspendSecond;
    bool force;
    const char* heading;
  };
  const Case cases[] = {
    {"unchanged", false, false, "Context not changed, done.\n"},
    {"unchanged, forced", false, true, "Match many-to-many:\n\n"},
    {"suspended", true, true, "Context not valid for crossing, done.\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    book = std::make_unique<SortingBook>(owners.resolver());
    const ContextUS ctx = tradable();
    EXPECT_TRUE(unlock(ctx).empty());
    ContextUS second = ctx;
    second.setSuspended(c.suspendSecond);
    book->diag().setLoggingEnabled(true);
    EXPECT_TRUE(unlock(second, c.force).empty());
    EXPECT_EQ(roundLog(), TradableContext.substr(0, TradableContext.find("Book suspended")) +
                            (c.suspendSecond ? "Book suspended (admin):      true\n"
                                             : "Book suspended (admin):      false\n") +
                            TradableContext.substr(TradableContext.find("Market open")) +
                            (c.suspendSecond ? "NOT VALID FOR CROSSING: Book suspended. \n" : "") + "\n" +
                            "No entries.\n\n" + c.heading);
    EXPECT_TRUE(book->previousContext() == second);
  }
}

TEST_F(BookLogTest, UnlockAfterAQuoteChangeCrossesRestingOrders)
{
  const ContextUS before = tradable(1004000, 1000000);
  EntryDataUS pegged = buy(100, 1010000);
  pegged.setPeg(PegMid);
  add(1, pegged);
  add(2, sell(100, 1003000));
  EXPECT_TRUE(unlock(before).empty());
  EXPECT_TRUE(unlock(before).empty()) << "unchanged";
  // A booking in between does not make an unchanged context run.
  add(3, sell(100, 1003000));
  EXPECT_TRUE(unlock(before).empty());

  const ContextUS after = tradable(1006000, 1002000);
  EXPECT_EQ(unlock(after), (std::vector<BookFixture::Pair>{{1, 2, 100, 1004000}}));
}

TEST_F(BookLogTest, HaltThenResumeRunsManyToMany)
{
  ContextUS ctx = tradable();
  add(1, sell(100, 1000000));
  unlock(ctx);
  ContextUS halted = ctx;
  halted.setTradeHalted(true);
  add(2, buy(100, 1002000));
  EXPECT_TRUE(unlock(halted).empty());
  EXPECT_TRUE(book->previousContext() == halted);
  EXPECT_EQ(unlock(ctx), (std::vector<BookFixture::Pair>{{2, 1, 100, 1002000}}));
}

TEST_F(BookLogTest, SuspensionWithoutARoundLeavesTheContextUnchanged)
{
  const ContextUS ctx = tradable();
  add(1, sell(100, 1000000));
  unlock(ctx);
  add(2, buy(100, 1002000)); // booked without a round
  EXPECT_TRUE(unlock(ctx).empty());
  EXPECT_EQ(book->size(false), 1u);
}

} // namespace
