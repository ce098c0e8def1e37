// Context rows: one per configured symbol, in ascending order, found by any
// market identifier of the symbol's issue.
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/matcher/Matcher.h>
#include <kre/zarnEngine/matcher/test/MatcherTestUtil.h>
#include <kre/zarnRules/context/USAdapter.h>

#include <product/Manager.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace kre::pool::OM;

namespace {

using RowMatcher = Matcher<ConfigUS, ContextRow, test::TestOrder>;
using Manager = ContextMgr<RowMatcher>;
using Row = Manager::ContextRowT;

const MatcherLogMode Quiet(MatcherLogModeTrait::LogNoEvents);

// Products of the reference data for one test, in the text form of a product.
struct Products {
    explicit Products(std::initializer_list<const char*> lines)
    {
        kre::product::Manager::instance().reset();
        for (const char* line : lines) {
            kre::product::Data d;
            std::string error;
            EXPECT_TRUE(kre::product::Data::parse(line, d, error)) << error;
            EXPECT_TRUE(kre::product::Manager::instance().insertProduct(kre::product::Data::make(d))) << line;
        }
    }
    ~Products() { kre::product::Manager::instance().reset(); }
};

const char* const IBM_N = "IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=100";
const char* const IBM_P = "IBM.P issueID=IBM marketID=IBM.P marketPrimaryFlag=N lotSize=100";
const char* const IBM_X = "IBM.X issueID=IBM marketID=IBM.X marketPrimaryFlag=N lotSize=100";
const char* const MSFT_O = "MSFT.O issueID=MSFT marketID=MSFT.O marketPrimaryFlag=Y lotSize=100";
const char* const BRK_N = "BRK.A.N issueID=BRK.A marketID=BRK.A.N marketPrimaryFlag=Y lotSize=1";

std::vector<std::string> symbolsOf(const Manager& mgr)
{
    std::vector<std::string> out;
    for (const auto& row : mgr.contextRows()) out.push_back(row->productPtr()->mdSymbol().std());
    return out;
}

Row* rowOf(Manager& mgr, const std::string& marketID)
{
    const auto it = mgr.contextTable().find(marketID);
    return it == mgr.contextTable().end() ? nullptr : it->second;
}

} // namespace

TEST(ContextMgrTest, RowsAreCreatedInAscendingSymbolOrder)
{
    Products products{MSFT_O, IBM_N, IBM_P, IBM_X, BRK_N};
    Manager mgr;
    ASSERT_TRUE(mgr.initialize({"MSFT.O", "IBM.N", "BRK.A.N"}, Quiet));
    EXPECT_EQ(symbolsOf(mgr), (std::vector<std::string>{"BRK.A.N", "IBM.N", "MSFT.O"}));

    // One row and three keys for the issue listed on three markets.
    EXPECT_EQ(mgr.contextTable().size(), 5u);
    Row* ibm = rowOf(mgr, "IBM.N");
    ASSERT_NE(ibm, nullptr);
    EXPECT_EQ(rowOf(mgr, "IBM.P"), ibm);
    EXPECT_EQ(rowOf(mgr, "IBM.X"), ibm);
    EXPECT_EQ(&ibm->matcher().contextRow(), ibm);
    EXPECT_EQ(ibm->product().get<kre::appKernel::product::attribute::LotSize>(), 100);
    EXPECT_NE(rowOf(mgr, "MSFT.O"), ibm);
}

TEST(ContextMgrTest, InitialisationFailuresAreLoggedAndStopTheWalk)
{
    struct Case {
        Manager::SymbolSet symbols;
        const char* text;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {{"IBM.P"}, "Initialization failed for mdSymbol {IBM.P}. Reason {Non primary Market product }", {}},
        {{"NONE.N", "MSFT.O"}, "Initialization failed for mdSymbol {NONE.N}. Reason {Null Product Ptr }", {"MSFT.O"}},
        {{"AAA.N", "IBM.P", "MSFT.O"},
         "Initialization failed for mdSymbol {IBM.P}. Reason {Non primary Market product }",
         {"AAA.N"}},
        {{"NOISS.N"}, " Could not find a product for IssueID:", {}},
        // Two primary listings of one issue: the second finds the first's key taken.
        {{"IBM.N", "IBM.Z"}, "Duplicate Market ID = IBM.N", {"IBM.N"}},
    };
    for (const Case& c : cases) {
        Products products{IBM_N, IBM_P, MSFT_O, "AAA.N issueID=AAA marketID=AAA.N marketPrimaryFlag=Y",
                          "NOISS.N marketID=NOISS.N marketPrimaryFlag=Y",
                          "IBM.Z issueID=IBM marketID=IBM.Z marketPrimaryFlag=Y"};
        QVScopedLogCapture capture;
        Manager mgr;
        EXPECT_FALSE(mgr.initialize(c.symbols, Quiet)) << c.text;
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u) << c.text;
        EXPECT_EQ(records[0].priority, QVLog::Error);
        EXPECT_EQ(records[0].text, c.text);
        EXPECT_EQ(symbolsOf(mgr), c.rows) << c.text;
    }
}

TEST(ContextRowInitResultTest, Names)
{
    const char* const names[] = {"Product not found", "Non primary Market product",
                                 "Product Buffer initialization failed", "More than one product found",
                                 "Null Product Ptr", "Success"};
    for (int v = 0; v < 6; ++v) EXPECT_EQ(ContextRowInitResult(v).asString(), names[v]) << v;
    EXPECT_EQ(ContextRowInitResult::cardinality(), 6);
}

// A row that fails on a taken key leaves no key of its own behind.
TEST(ContextMgrTest, AFailedRowTakesItsKeysBackOut)
{
    Products products{"AAA.N issueID=AAA marketID=AAA.N marketPrimaryFlag=Y",
                      "AAA.P issueID=AAA marketID=AAA.P marketPrimaryFlag=N",
                      "BBB.N issueID=BBB marketID=BBB.N marketPrimaryFlag=Y",
                      "BBB.Q issueID=BBB marketID=BBB.Q marketPrimaryFlag=N",
                      "BBB.X issueID=BBB marketID=AAA.P marketPrimaryFlag=N"};
    Manager mgr;
    std::string error;
    Row* aaa = mgr.addContextRow("AAA.N", Quiet, error, false);
    ASSERT_NE(aaa, nullptr) << error;
    EXPECT_EQ(mgr.addContextRow("BBB.N", Quiet, error, false), nullptr);
    EXPECT_EQ(error, "Duplicate Market ID = AAA.P");
    EXPECT_EQ(mgr.contextTable().size(), 2u);
    EXPECT_EQ(rowOf(mgr, "BBB.N"), nullptr);
    EXPECT_EQ(rowOf(mgr, "BBB.Q"), nullptr);
    EXPECT_EQ(rowOf(mgr, "AAA.P"), aaa);
    EXPECT_EQ(mgr.contextRows().size(), 1u);
}

TEST(ContextMgrTest, MappingsNameThePrimaryListingsRow)
{
    Products products{IBM_N, IBM_P, MSFT_O};
    Manager mgr;
    ASSERT_TRUE(mgr.initialize({"IBM.N"}, Quiet));
    kre::product::Data primary, listing, other, taken;
    std::string error;
    kre::product::Data::parse(IBM_N, primary, error);
    kre::product::Data::parse("IBM.Y issueID=IBM marketID=IBM.Y", listing, error);
    kre::product::Data::parse(MSFT_O, other, error);
    kre::product::Data::parse("MSFT.Y issueID=MSFT marketID=MSFT.Y", taken, error);

    Row* ibm = mgr.findContextRow(primary);
    ASSERT_NE(ibm, nullptr);
    EXPECT_EQ(mgr.addContextRowMapping(primary, listing), ibm);
    EXPECT_EQ(rowOf(mgr, "IBM.Y"), ibm);
    EXPECT_EQ(mgr.findContextRow(listing), ibm);

    // No row for the primary: nothing changes.
    const auto size = mgr.contextTable().size();
    EXPECT_EQ(mgr.addContextRowMapping(other, taken), nullptr);
    EXPECT_EQ(mgr.contextTable().size(), size);

    // A key in the table keeps its row.
    ASSERT_NE(mgr.addContextRow("MSFT.O", Quiet, error, false), nullptr);
    EXPECT_EQ(mgr.addContextRowMapping(other, primary), rowOf(mgr, "MSFT.O"));
    EXPECT_EQ(rowOf(mgr, "IBM.N"), ibm);
}

TEST(ContextMgrTest, ForEachVisitsInCreationOrderAndStopsAtFalse)
{
    Products products{IBM_N, MSFT_O, BRK_N};
    Manager empty;
    int calls = 0;
    EXPECT_TRUE(empty.forEachContextRow([&](Row&) { return ++calls, false; }));
    EXPECT_EQ(calls, 0);

    Manager mgr;
    ASSERT_TRUE(mgr.initialize({"IBM.N", "MSFT.O", "BRK.A.N"}, Quiet));
    std::vector<std::string> seen;
    EXPECT_FALSE(mgr.forEachContextRow([&](Row& row) {
        seen.push_back(row.productPtr()->mdSymbol().std());
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"BRK.A.N", "IBM.N"}));

    seen.clear();
    EXPECT_TRUE(mgr.forEachContextRow(
        [&](Row& row) {
            seen.push_back(row.productPtr()->mdSymbol().std());
            return true;
        },
        [](const Row& row) { return row.productPtr()->mdSymbol() != "IBM.N"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"BRK.A.N", "MSFT.O"}));
}

TEST(ContextMgrTest, StartupStateAndTheWaitingSymbolsCommand)
{
    StartupMgr startup;
    EXPECT_FALSE(startup.readyToCross());
    startup.set(StartupEvent::Filter);
    EXPECT_TRUE(startup.readyToCross());

    EXPECT_EQ(WaitingSymbolsAdminCommand, "disp_symbols_awaiting_data");
    EXPECT_EQ(WaitingSymbolsAdminUsage,
              "Usage: disp_symbols_awaiting_data [--format (table, csv, xml, terse, pretty, perl)]");
}

// The row's quote as the matcher's context sees it: prices normalised to
// five decimals, missing prices as 0, which leaves the context unable to cross.
TEST(ContextRowTest, MarketDataPricesReachTheContext)
{
    Products products{IBM_N};
    Manager mgr;
    ASSERT_TRUE(mgr.initialize({"IBM.N"}, Quiet));
    Row& row = *mgr.contextRows().front();
    const rtmd::Price empty;
    EXPECT_EQ(row.md().get<Row::AskPrice>(), empty);
    EXPECT_EQ(USAdapter::convert(row.md().get<Row::AskPrice>()).raw(), 0u);

    struct Case {
        rtmd::Price ask, bid;
        std::uint64_t askOut, bidOut;
    } const cases[] = {
        {rtmd::Price(10125, 2), rtmd::Price(10120, 2), 10125000, 10120000},
        {rtmd::Price(rtmd::Price::MissingHigh, 2), rtmd::Price(10120, 2), 0, 10120000},
        {rtmd::Price(10125, 2), rtmd::Price(rtmd::Price::MissingLow, 2), 10125000, 0},
        {rtmd::Price(99990, 5), rtmd::Price(9999, 4), 99990, 99990},
    };
    for (const Case& c : cases) {
        row.md().get<Row::AskPrice>() = c.ask;
        row.md().get<Row::BidPrice>() = c.bid;
        row.matcher().contextRowIsReady();
        EXPECT_EQ(row.matcher().context().ask().raw(), c.askOut);
        EXPECT_EQ(row.matcher().context().bid().raw(), c.bidOut);
    }
    EXPECT_EQ(row.matcher().context().lotSize(), 100u);
}
