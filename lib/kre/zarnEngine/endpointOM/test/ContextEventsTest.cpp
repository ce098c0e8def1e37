// The engine handler's context and status events through its event entry:
// the market state they move (levels set and cleared, symbols locked), the
// crossing rounds they run, and the log lines and alerts they leave.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminMgrImpl.h>
#include <app/base/ProcAlert.h>
#include <app/filter/Manager.h>
#include <bmgr/BucketsMgr.h>
#include <kre/appKernel/test/FilterTestSupport.h>
#include <kre/kreApp/core/Component.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;
using kre::app::proc::Message;
using kre::product::ProductChangeEvent;
using kre::product::ProductPtr;
namespace is = kre::pool::OM::instanceState;

bool logged(const QVScopedLogCapture& log, const std::string& text)
{
    for (const std::string& t : log.texts())
        if (t == text) return true;
    return false;
}

ProductPtr product(const std::string& record)
{
    kre::product::Data d;
    std::string error;
    EXPECT_TRUE(kre::product::Data::parse(record, d, error)) << error;
    return kre::product::Data::make(d);
}

// The handler's record with the given filter cache and buckets.
void configure(EngineHandler& e, const std::string& filterCache, const cfg::Buckets& buckets = {})
{
    USHandlerConfig config = e.handler.handlerConfig();
    config.get<cfg::ak::filterCache>() = filterCache;
    config.get<cfg::buckets>() = buckets;
    e.component.setKernelHandlerConfig(e.handler.instanceID(), config);
}

// The alerts of one issue, as "severity:key:text".
std::vector<std::string> alerts(const std::string& issue)
{
    std::vector<std::string> out;
    for (const auto& r : Manager::instance().records(issue))
        out.push_back(std::to_string(r.severity) + ":" + r.secondaryKey + ":" + r.description);
    return out;
}

// The market-data, filter-connection and timer events, one after another
// on a started handler (suspended, market closed) with a crossable pair
// booked on IBM.N.
TEST(ContextEvents, StatusEventsMoveTheMarketState)
{
    Manager::instance().reset();
    EngineHandler e({"IBM.N", "MSFT.O"});
    configure(e, "US_FILTER");
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    USPoolHandler& h = e.handler;
    MarketStateMgrUS& m = h.marketStateMgr();
    m.initialize();
    e.order(0, "1");
    e.order(0, "2");
    const std::string id = std::to_string(h.instanceID());
    const std::string md7 = "Received MarketDataErrorEvent, errorCode = 7 Suspending instance.";
    const std::string mdDown = "connection to MD [exegy-1] is down. Suspending instance.";

    struct Step {
        const char* what;
        std::function<void()> fire;
        unsigned long bits;  // the levels afterwards
        size_t fills;        // fill reports sent so far
        const char* issue;   // the alert the step raises, if any
        std::string alert;   // "severity:key:text"
        std::string log;     // a line it logs, if any
    };
    const auto timer = [&](const char* name) { return [&h, name] { h.handleSpecificEvent(kre::app::timer::TimerEvent(name)); }; };
    const auto filterConn = [&](const char* name, bool up) {
        return [&h, name, up] { h.handleSpecificEvent(KREAppFilterConnStatusEvent(name, up)); };
    };
    const std::string filterDown = "5:" + id + ":connection to filter [";
    const Step steps[] = {
        {"UnsuspendTimer", timer("UnsuspendTimer"), 0x2, 0, nullptr, "", "received UnsuspendTimer timer event"},
        {"a close timer in other letters", timer("marketclosetimer"), 0x2, 0, nullptr, "",
         "PoolHandler did not handle marketclosetimer timer event"},
        {"MarketOpenTimer: the books unlock and cross", timer("MarketOpenTimer"), 0x0, 2, nullptr, "",
         "received MarketOpenTimer timer event"},
        {"filter connection of the own cache", filterConn("US_FILTER", false), 0x0, 2, "FilterDisconnect",
         filterDown + "US_FILTER] is down.", ""},
        {"cache name inside", filterConn("feed.US_FILTER.primary", false), 0x0, 2, "FilterDisconnect",
         filterDown + "feed.US_FILTER.primary] is down.", ""},
        {"cache name at the end", filterConn("primary-US_FILTER", false), 0x0, 2, "FilterDisconnect",
         filterDown + "primary-US_FILTER] is down.", ""},
        {"another filter connection", filterConn("EU_FILTER", false), 0x0, 2, nullptr, "", ""},
        {"own filter connection up", filterConn("US_FILTER", true), 0x0, 2, nullptr, "", ""},
        {"market-data connection up", [&] { h.handleSpecificEvent(KREAppMDConnStatusEvent("exegy-1", true)); }, 0x0,
         2, nullptr, "", ""},
        {"market-data error", [&] { h.handleSpecificEvent(KREAppMDErrorEvent(7)); }, 0x8, 2,
         "UnexpectedAppMDErrorEvent", "4:" + id + ":" + md7, ""},
        {"market-data error again", [&] { h.handleSpecificEvent(KREAppMDErrorEvent(7)); }, 0x8, 2,
         "UnexpectedAppMDErrorEvent", "4:" + id + ":" + md7, ""},
        {"market-data connection down", [&] { h.handleSpecificEvent(KREAppMDConnStatusEvent("exegy-1", false)); },
         0x8, 2, "MarketDataDisconnect", "5:" + id + ":" + mdDown, ""},
        {"market-data connection back up", [&] { h.handleSpecificEvent(KREAppMDConnStatusEvent("exegy-1", true)); },
         0x8, 2, nullptr, "", ""},
        {"MarketCloseTimer", timer("MarketCloseTimer"), 0xA, 2, nullptr, "", "received MarketCloseTimer timer event"},
        {"MarketOpenTimer: exegy_conn stays", timer("MarketOpenTimer"), 0x8, 2, nullptr, "", ""},
    };
    for (const Step& s : steps) {
        Manager::instance().reset();
        QVScopedLogCapture log(QVLog::Info);
        s.fire();
        EXPECT_EQ(m.instanceSuspended().to_ulong(), s.bits) << s.what;
        EXPECT_EQ(e.locked(0), s.bits != 0) << s.what;
        EXPECT_EQ(e.locked(1), s.bits != 0) << s.what;
        EXPECT_EQ(fills(line), s.fills) << s.what;
        const auto all = Manager::instance().records();
        if (s.issue == nullptr) {
            EXPECT_TRUE(all.empty()) << s.what;
        } else {
            ASSERT_EQ(all.size(), 1u) << s.what;
            EXPECT_EQ(alerts(s.issue), std::vector<std::string>{s.alert}) << s.what;
            EXPECT_EQ(all[0].componentName, "zarnEngine") << s.what;
            EXPECT_EQ(all[0].docLink, kre::app::proc::Constants::NO_DOC_LINK) << s.what;
        }
        if (!s.log.empty()) {
            EXPECT_TRUE(logged(log, s.log)) << s.what;
        }
        if (s.issue != nullptr) {
            EXPECT_TRUE(log.texts().empty()) << s.what << ": alerted, not logged";
        }
    }
}

TEST(ContextEvents, AnEmptyFilterCacheNameMatchesEveryConnection)
{
    Manager::instance().reset();
    EngineHandler e({"IBM.N"});
    configure(e, "");
    e.handler.handleSpecificEvent(KREAppFilterConnStatusEvent("anything", false));
    EXPECT_EQ(alerts("FilterDisconnect").size(), 1u);
}

// A deleted product locks its symbol whatever the levels do; only the
// market state's symbol resume opens it again.
TEST(ContextEvents, ADeletedProductStaysLockedUntilItsSymbolResumes)
{
    Manager::instance().reset();
    EngineHandler e({"IBM.N", "MSFT.O"});
    USPoolHandler& h = e.handler;
    MarketStateMgrUS& m = h.marketStateMgr();
    m.initialize();
    const ProductPtr msft = e.row(1).productPtr();
    ASSERT_TRUE(h.productSubscriber().subscribe(RWCString("MSFT.O"), &e.row(1), kre::app::core::EventDispatcherPtr()));
    for (int i = 0; i < 2; ++i)
        h.handleSpecificEvent(ProductChangeEvent(ProductPtr(), msft, kre::product::Manager::DELETE));
    EXPECT_EQ(alerts("ProductUpdate"), (std::vector<std::string>{"4:MSFT.O:product deleted, suspending symbol",
                                                                 "4:MSFT.O:product deleted, suspending symbol"}));
    h.handleSpecificEvent(kre::app::timer::TimerEvent("UnsuspendTimer"));
    h.handleSpecificEvent(kre::app::timer::TimerEvent("MarketOpenTimer"));
    EXPECT_TRUE(m.instanceSuspended().none());
    EXPECT_FALSE(e.locked(0));
    EXPECT_TRUE(e.locked(1)) << "the deleted product's symbol";
    EXPECT_EQ(h.contextMgr().contextRows().size(), 2u) << "the row stays";
    m.suspendedSymbols().erase(std::string("MSFT.O"));
    EXPECT_TRUE(m.resume(e.row(1)));
    EXPECT_FALSE(e.locked(1));
}

// An update refreshes the row's lot size and re-crosses; log mode 6
// decides whether the update is logged.
TEST(ContextEvents, AProductUpdateRefreshesTheRowAndCrosses)
{
    Manager::instance().reset();
    auto& modes = *kre::app::core::Component::sharedLogModeMgr();
    for (bool logOn : {true, false}) {
        SCOPED_TRACE(logOn ? "log mode 6 on" : "log mode 6 off");
        EngineHandler e({"IBM.N"});
        USPoolHandler& h = e.handler;
        auto& line = replyLine();
        line.clear();
        line.setFail(false);
        ASSERT_TRUE(h.productSubscriber().subscribe(RWCString("IBM.N"), &e.row(0), kre::app::core::EventDispatcherPtr()));
        const ProductPtr before = product("IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=100");
        const ProductPtr after = product("IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=200");
        // Booked while the lot size is 1; they cross on the update's round.
        e.row(0).matcher().context().setSuspended(true);
        e.order(0, "1", "200");
        e.order(0, "2", "200");
        e.row(0).matcher().context().setSuspended(false);
        modes.setLogMode("LogOutgoingFix", logOn);
        ASSERT_EQ(e.component.logMode(6), logOn);
        QVScopedLogCapture log(QVLog::Info);
        h.handleSpecificEvent(ProductChangeEvent(after, before, kre::product::Manager::UPDATE));
        EXPECT_EQ(e.row(0).product().get<kre::appKernel::product::attribute::LotSize>(), 200);
        EXPECT_EQ(fills(line), 2u) << "the round crossed";
        EXPECT_EQ(logged(log, "Received product update event for IBM.N"), logOn);
        EXPECT_EQ(logged(log, " Updated value of lotSize=200"), logOn);
        EXPECT_FALSE(logged(log, " No change in lotSize."));

        log.clear();
        h.handleSpecificEvent(ProductChangeEvent(after, after, kre::product::Manager::UPDATE));
        EXPECT_EQ(logged(log, " No change in lotSize."), logOn);

        log.clear();
        const ProductPtr stranger = product("ZZZ.N issueID=ZZZ marketID=ZZZ.N marketPrimaryFlag=Y");
        h.handleSpecificEvent(ProductChangeEvent(stranger, stranger, kre::product::Manager::UPDATE));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Context Row not found"});
    }
    modes.setLogMode("LogOutgoingFix", true);
}

// New listings: which handler adopts them, as a row or a mapping, and the
// alerts of what fails.
TEST(ContextEvents, AnInsertedProductJoinsTheHandlerWhoseBucketTakesIt)
{
    Manager::instance().reset();
    kre::app::filter::Manager::instance().reset();
    ASSERT_TRUE(kre::app::filter::Manager::instance().addCache(RWCString("US_FILTER")));
    auto& buckets = kre::bmgr::BucketsMgr::instance();
    buckets.reset();
    ASSERT_TRUE(buckets.addBucket("AtoM", 'A', 'M'));
    ASSERT_TRUE(buckets.addBucket("NtoS", 'N', 'S'));
    EngineHandler e({"IBM.N"});
    configure(e, "US_FILTER", {"AtoM"});
    USPoolHandler& h = e.handler;
    h.marketStateMgr().initialize();
    ASSERT_TRUE(h.setUpLiteDirectedDispatcher(
        kre::app::core::EventDispatcherPtr(new kerneltest::RecordingDispatcher("h"), QVExplicitInit())));
    auto& products = kre::product::Manager::instance();
    const auto insert = [&](const std::string& record) {
        const ProductPtr p = product(record);
        products.insertProduct(p);
        h.handleSpecificEvent(ProductChangeEvent(p, ProductPtr(), kre::product::Manager::INSERT));
        return p;
    };
    const auto rows = [&] { return h.contextMgr().contextRows().size(); };

    // A further listing of IBM maps onto IBM.N's row.
    const ProductPtr ibmQ = insert("IBM.Q issueID=IBM marketID=IBM.Q marketPrimaryFlag=N");
    EXPECT_EQ(h.contextMgr().findContextRow(*ibmQ), &e.row(0));
    // A listing whose issue has no primary listing, one of another handler's
    // bucket, one no bucket takes.
    insert("HPQ.Q issueID=HPQ marketID=HPQ.Q marketPrimaryFlag=N");
    insert("ORCL.N issueID=ORCL marketID=ORCL.N marketPrimaryFlag=Y consolidatedMdTick=ORCL consolidatedMdExch=N");
    EXPECT_EQ(rows(), 1u);
    EXPECT_TRUE(Manager::instance().records().empty());
    insert("zzz.N issueID=zzz marketID=zzz.N marketPrimaryFlag=Y");
    EXPECT_EQ(alerts("ProductInsertionFailed"), std::vector<std::string>{"4:zzz.N:Bucket does not exist"});

    // A primary listing of the handler's bucket: a row, subscribed.
    Manager::instance().reset();
    kre::app::core::Component::sharedLogModeMgr()->setLogMode("LogOutgoingFix", true);
    {
        QVScopedLogCapture log(QVLog::Info);
        insert("AAPL.O issueID=AAPL marketID=AAPL.O marketPrimaryFlag=Y consolidatedMdTick=AAPL consolidatedMdExch=O");
        EXPECT_TRUE(logged(log, "New product AAPL.O  is added to handler{" + std::to_string(h.instanceID()) + "}"));
    }
    ASSERT_EQ(rows(), 2u);
    EXPECT_EQ(e.row(1).mdSymbol(), "AAPL.O");
    EXPECT_TRUE(Manager::instance().records().empty());
    EXPECT_EQ(kre::app::filter::Manager::instance().subscriptionCount(RWCString("US_FILTER"), RWCString("AAPL.O.1.1")),
              1u);
    EXPECT_EQ(h.productSubscriber().size(), 1u);
    EXPECT_EQ(h.marketDataSubscriber().subscriptions().size(), 1u);

    // One that cannot be subscribed (no consolidated symbol): its row
    // stays, its symbol is suspended.
    insert("DELL.N issueID=DELL marketID=DELL.N marketPrimaryFlag=Y");
    ASSERT_EQ(rows(), 3u);
    EXPECT_EQ(alerts("ProductInsertionFailed"),
              std::vector<std::string>{"4:DELL.N:event subscription failed, suspending symbol"});
    EXPECT_FALSE(h.marketStateMgr().isAvailable(*e.row(2).productPtr()));
    EXPECT_EQ(h.marketStateMgr().suspendedSymbols().count(std::string("DELL.N")), 1u);

    // A second primary listing of a symbol that has its row: the context
    // manager's reason.
    Manager::instance().reset();
    insert("AAPL.O issueID=AAPL marketID=AAPL.O marketPrimaryFlag=Y consolidatedMdTick=AAPL consolidatedMdExch=O");
    const auto failed = alerts("ProductInsertionFailed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("4:AAPL.O:", 0), 0u) << failed[0];
    EXPECT_EQ(rows(), 3u);

    buckets.reset();
    kre::app::filter::Manager::instance().reset();
}

// Market-data and filter updates re-cross their row; during the start-up
// wait filter data go to recovery instead.
TEST(ContextEvents, DataUpdatesCrossOrFeedTheStartUpWait)
{
    Manager::instance().reset();
    EngineHandler e({"IBM.N", "MSFT.O"});
    USPoolHandler& h = e.handler;
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    const auto book = [&](size_t row) {
        e.row(row).matcher().context().setSuspended(true);
        e.order(row, "1");
        e.order(row, "2");
        e.row(row).matcher().context().setSuspended(false);
    };
    const auto filterEvent = [&](size_t row, std::initializer_list<std::pair<const char*, const char*>> values) {
        kre::app::filter::DataEvent ev = kerneltest::changedEvent(values);
        return kre::app::filter::DataEvent(ev.key(), ev.data(), ev.changedAttributes(), &e.row(row));
    };

    // Bands only: no log line, the bands taken, a cross.
    book(0);
    {
        QVScopedLogCapture log(QVLog::Info);
        h.handleSpecificEvent(filterEvent(0, {{"uipl", "11.5"}, {"lipl", "9.5"}}));
        for (const std::string& t : log.texts()) EXPECT_EQ(t.find("Received filter event [ "), std::string::npos) << t;
    }
    EXPECT_EQ(e.row(0).filterCache().store().at<5>(), 11.5);
    EXPECT_EQ(fills(line), 2u);
    {
        QVScopedLogCapture log(QVLog::Info);
        h.handleSpecificEvent(filterEvent(0, {{"uipl", "11.6"}, {"ssr", "Y"}}));
        EXPECT_TRUE(logged(log, "Received filter event [ ssr=Y uipl=11.6 ]"));
    }

    // A market-data update crosses the row of its event.
    book(1);
    {
        kre::md::UpdateEvent ev(&e.row(1));
        h.handleSpecificEvent(ev);
    }
    EXPECT_EQ(fills(line), 4u);

    // While another symbol waits for its start-up data: to recovery, no cross.
    book(0);
    e.component.setAdminMgr(kre::app::core::AdminMgrPtr(new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)),
                                                        QVExplicitInit()));
    ASSERT_TRUE(h.recoveryMgr().initialize());
    ASSERT_FALSE(h.recoveryMgr().waitingSymbols().empty());
    h.handleSpecificEvent(filterEvent(0, {{"uipl", "11.7"}}));
    EXPECT_EQ(fills(line), 4u) << "no round during the wait";
    EXPECT_EQ(e.row(0).filterCache().store().at<5>(), 11.7) << "the row is refreshed";

    // Without a row.
    QVScopedLogCapture log(QVLog::Info);
    h.handleSpecificEvent(kre::app::filter::DataEvent("X.1.1", {}, {}, nullptr));
    h.handleSpecificEvent(kre::md::UpdateEvent(nullptr));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Context Row is not found", "Context Row is not found"}));
}

}
