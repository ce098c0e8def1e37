#include <kre/zarnBook/util/BookIdentifier.h>
#include <kre/zarnBook/util/Diagnostics.h>
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/SortingEntry.h>
#include <kre/zarnRules/util/Table.h>
#include <kre/zarnRules/util/TypeNames.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <type_traits>

using namespace kre::pool::OM;

namespace {

std::string print(const Table& t)
{
  std::ostringstream out;
  out << t;
  return out.str();
}

TEST(BookTable, FirstRowDefinesColumnsAndCellsWidenThem)
{
  Table t(" | ");
  t.startRow();
  t.addCell("A", "x");
  t.addCell("Name", std::string("longer text"));
  t.addCell("N", 12345u);
  t.startRow();
  t.addCell("ignored", 'c');
  t.addCell("ignored", true);
  t.addCell("ignored", 7u);
  EXPECT_EQ(t.names(), (Table::Row{"A", "Name", "N"}));
  EXPECT_EQ(print(t), "A |        Name |     N\n"
                      "- | ----------- | -----\n"
                      "x | longer text | 12345\n"
                      "c |           1 |     7\n");
}

TEST(BookTable, EmptyTableAndEmptyRows)
{
  Table t(" ");
  EXPECT_EQ(print(t), "");
  t.startRow();
  EXPECT_EQ(print(t), "\n\n") << "no columns: an empty header and rule line";
  t.addCell("Col", "v");
  t.startRow();
  EXPECT_EQ(print(t), "Col\n---\n  v\n") << "a row without cells is not written";
}

TEST(BookTable, ARowWiderThanTheFirstThrows)
{
  Table t(" ");
  t.startRow();
  t.addCell("A", "1");
  t.startRow();
  t.addCell("A", "2");
  EXPECT_THROW(t.addCell("B", "3"), std::out_of_range);
}

TEST(BookTable, RestoresTheBlankFill)
{
  Table t(" ");
  t.startRow();
  t.addCell("Col", "v");
  std::ostringstream out;
  out << t;
  EXPECT_EQ(out.fill(), ' ');
}

TEST(BookTypeNames, PegAndRestriction)
{
  const std::pair<peg_t, const char*> pegs[] = {{PegNone, "n/a"}, {PegFar, "far"}, {PegPriceImprovement, "px+"},
                                                {PegMid, "mid"},  {PegNear, "near"}, {PegSize, "?"}};
  for (const auto& [peg, name] : pegs)
    EXPECT_EQ(pegToString(peg), name);
  const std::pair<restriction_t, const char*> restrictions[] = {{RestrictionForNone, "none"},
                                                                {RestrictionForPrincipal, "P,R"},
                                                                {RestrictionForPrincipalAndRECF, "P,R,C"},
                                                                {RestrictionForAll, "all"},
                                                                {RestrictionSize, "?"}};
  for (const auto& [r, name] : restrictions)
    EXPECT_EQ(restrictionToString(r), name);
}

TEST(BookContextLog, NewContextWithZeroBidIsNotValid)
{
  ContextUS c;
  c.setSuspended(false);
  std::ostringstream out;
  c.log(out);
  EXPECT_EQ(out.str(), "Ask:                         0.00000\n"
                       "Mid:                         0.00000\n"
                       "Bid:                         0.00000\n"
                       "Lot size:                    1\n"
                       "Book suspended (admin):      false\n"
                       "Market open (pop):           false\n"
                       "Trade halted (th):           true\n"
                       "Short sell restricted (ssr): true\n"
                       "Block cross only:            true\n"
                       "Restricted for (r, rt):      all\n"
                       "Bands (uipl, lipl):          0.00000,0.00000\n"
                       "NOT VALID FOR CROSSING: Market not open. Trade halted. No spread. \n");
}

TEST(BookContextLog, ValidContextHasNoVerdictLine)
{
  ContextUS c;
  c.setSuspended(false);
  c.setFilterAttributes(true, true, "1", 10.0, false, 10.5, 9.5);
  c.setIsBlockCrossOnly(false);
  c.setLotSize(100);
  c.setSpread(price_t::literal(1005000), price_t::literal(1000000), price_t::literal(1000),
              price_t::literal(1000));
  std::ostringstream out;
  c.log(out);
  const std::string text = out.str();
  EXPECT_EQ(text.find("NOT VALID"), std::string::npos);
  EXPECT_NE(text.find("Mid:                         10.02500\n"), std::string::npos);
  EXPECT_NE(text.find("Lot size:                    100\n"), std::string::npos);
  EXPECT_NE(text.find("Short sell restricted (ssr): true\n"), std::string::npos);
  EXPECT_NE(text.find("Restricted for (r, rt):      P,R\n"), std::string::npos);
  EXPECT_NE(text.find("Bands (uipl, lipl):          10.50000,9.50000\n"), std::string::npos);
}

TEST(BookEntryLog, FlagColumns)
{
  EntryDataUS d;
  d.setSide(true);
  d.setOrderQuantity(500);
  d.setLeavesQuantity(300);
  d.setMinQuantity(100);
  d.setLimitPrice(price_t::literal(1001000));
  d.setPeg(PegNear);
  d.setBand(2);
  d.setCategory(CategoryRetail);
  d.setTNID(11);
  d.setNoSelfCrossTNID(true);
  d.setTNLID(22);
  d.setExecuteWith(ExecuteWithPrincipalOnly);
  d.setDomain(DomainNoProfessionalTraderCross);
  d.setIsShortSell(true);
  d.setIsRestrictionOverride(true);
  d.setNoLockedCross(false);
  ContextCommon c;
  c.setSpread(price_t::literal(1004000), price_t::literal(1000000), price_t::literal(1000), price_t::literal(1000));

  Table t(" ");
  t.startRow();
  d.log(c, t);
  EXPECT_EQ(t.names(), (Table::Row{"Side", "OrdQty", "LeavesQty", "MinQty", "LimitPx", "Peg", "CurrentPx", "EffPx",
                                   "Band", "Cat", "TNID", "nscTNID", "TNLID", "nscTNLID", "ExecW", "Domain", "SS",
                                   "RestrOverrd", "NoLockdX"}));
  EXPECT_EQ(t.rows()[0], (Table::Row{"S", "500", "300", "100", "10.01000", "near", "10.04000", "10.04000", "2", "T",
                                     "11", "Y", "22", "N", "P", "NoPT", "Y", "Y", "N"}));
}

TEST(BookEntryLog, CategoryExecuteWithAndDomainLetters)
{
  const char cats[] = {'0', 'C', 'R', 'A', 'F', 'S', 'T', 'P'};
  const char* execs[] = {"E", "A", "P", "?"};
  const char* domains[] = {"n/a", "PT", "NoPT", "?"};
  ContextCommon c;
  for (unsigned i = 0; i < 8; ++i)
  {
    EntryDataUS d;
    d.setCategory(static_cast<category_t>(i));
    d.setExecuteWith(static_cast<execute_with_t>(i % 4));
    d.setDomain(static_cast<domain_t>(i % 4));
    Table t(" ");
    t.startRow();
    d.log(c, t);
    EXPECT_EQ(t.rows()[0][9], std::string(1, cats[i]));
    EXPECT_EQ(t.rows()[0][14], execs[i % 4]);
    EXPECT_EQ(t.rows()[0][15], domains[i % 4]);
  }
}

TEST(BookIdentifierTest, SecondaryKeyNamesSymbolAndSide)
{
  using kre::pool::OM::alert::BookIdentifier;
  const BookIdentifier buy("zarnEngine", "BookSizeThreshold", "side exceeds safety threshold",
                           kre::app::proc::Constants::NO_DOC_LINK, "IBM", false);
  const BookIdentifier sell("zarnEngine", "BookSizeThreshold", "side exceeds safety threshold",
                            kre::app::proc::Constants::NO_DOC_LINK, "IBM", true);
  EXPECT_EQ(buy.secondaryKey(), "IBM_Buy");
  EXPECT_EQ(sell.secondaryKey(), "IBM_Sell");
  EXPECT_EQ(buy.componentName(), "zarnEngine");
  EXPECT_EQ(buy.issueName(), "BookSizeThreshold");
  EXPECT_EQ(buy.monDesc(), "side exceeds safety threshold");
  EXPECT_EQ(buy.docLink(), kre::app::proc::Constants::NO_DOC_LINK);
  EXPECT_EQ(sell.mdSymbol(), "IBM");
  EXPECT_TRUE(sell.bookSide());
  EXPECT_FALSE(buy.bookSide());
  static_assert(std::has_virtual_destructor_v<BookIdentifier>);
}

TEST(BookDiagnosticsTest, OnlyTheSwitchAndTheLogWork)
{
  BookDiagnostics d;
  EXPECT_FALSE(d.loggingEnabled());
  d.setLoggingEnabled(true);
  EXPECT_TRUE(d.loggingEnabled());
  d.probeTotal.start();
  d.probeSort[1].stopStart();
  d.matchSuccessCount.increment();
  EXPECT_EQ(d.matchSuccessCount.value(), 0u);
  EXPECT_EQ(d.entryCount[0].value(), 0u);
  EXPECT_EQ(d.probeTotal.usecs(), 0.0);
  EXPECT_EQ(d.probeTotal.str(), "");
  d.log() << "x";
  EXPECT_EQ(d.log().str(), "x");
  static_assert(std::is_empty_v<Probe<false>>);
}

} // namespace
