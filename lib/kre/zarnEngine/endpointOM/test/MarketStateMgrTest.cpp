// The instance's suspension levels over a handler's real books: which
// steps lock and unlock them, that an unlock crosses at once, and a row that
// cannot be resumed.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;
namespace is = kre::pool::OM::instanceState;

TEST(MarketStateMgr, LockAndUnlockSequences)
{
    EngineHandler e({"IBM.N", "MSFT.O"}, MatcherLogMode(MatcherLogModeTrait::LogAllEvents));
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    MarketStateMgrUS& m = e.handler.marketStateMgr();
    EXPECT_FALSE(e.locked(0));
    m.initialize();
    // A crossable buy and sell on IBM.N, booked while locked.
    e.order(0, "1");
    e.order(0, "2");
    EXPECT_EQ(line.sent().size(), 2u) << "two acknowledgements";

    struct Step {
        const char* what;
        std::function<bool()> op;
        bool result;
        unsigned long bits;
        bool locked;
        size_t fills;  // reports of fills sent so far
    };
    const Step steps[] = {
        {"start", [] { return true; }, true, 0x3, true, 0},
        {"MarketCloseTimer while closed", [&] { return m.suspendInstance<is::mkt_closed>(); }, false, 0x3, true, 0},
        {"UnsuspendTimer", [&] { return m.unsuspendInstance<is::suspended>(); }, true, 0x2, true, 0},
        {"UnsuspendTimer again", [&] { return m.unsuspendInstance<is::suspended>(); }, false, 0x2, true, 0},
        {"MarketOpenTimer", [&] { return m.unsuspendInstance<is::mkt_closed>(); }, true, 0x0, false, 2},
        {"send failure", [&] { return m.suspendInstance<is::msg_send_failed>(); }, true, 0x10, true, 2},
        {"second send failure", [&] { return m.suspendInstance<is::msg_send_failed>(); }, false, 0x10, true, 2},
        {"market-data error", [&] { return m.suspendInstance<is::exegy_conn>(); }, true, 0x18, true, 2},
        {"MarketOpenTimer while open", [&] { return m.unsuspendInstance<is::mkt_closed>(); }, false, 0x18, true, 2},
    };
    for (const Step& s : steps) {
        QVScopedLogCapture log;
        EXPECT_EQ(s.op(), s.result) << s.what;
        EXPECT_EQ(m.instanceSuspended().to_ulong(), s.bits) << s.what;
        EXPECT_EQ(e.locked(0), s.locked) << s.what;
        EXPECT_EQ(e.locked(1), s.locked) << s.what;
        EXPECT_EQ(fills(line), s.fills) << s.what;  // the fills leave before the step returns
        if (std::string(s.what) == "MarketOpenTimer") {
            bool reason = false;
            for (const std::string& t : log.texts())
                reason = reason || t.find("Matching IBM.N because of mkt_state_resume") != std::string::npos;
            EXPECT_TRUE(reason) << "the unlock's round";
        }
    }
    EXPECT_EQ(m.instanceSuspended().to_string(), "exegy_conn msg_send_failed");
}

TEST(MarketStateMgr, SuspendedSymbolStaysLocked)
{
    EngineHandler e({"IBM.N", "MSFT.O"});
    MarketStateMgrUS& m = e.handler.marketStateMgr();
    m.initialize();
    const kre::product::Data& msft = *e.row(1).productPtr();
    EXPECT_TRUE(m.suspendSymbol(msft));
    EXPECT_FALSE(m.suspendSymbol(msft));
    m.unsuspendInstance<is::suspended>();
    EXPECT_TRUE(m.unsuspendInstance<is::mkt_closed>());
    EXPECT_FALSE(e.locked(0));
    EXPECT_TRUE(e.locked(1));
    EXPECT_FALSE(m.isAvailable(msft));
    EXPECT_TRUE(m.isAvailable(*e.row(0).productPtr()));
}

// The resume walk goes past a row without product data: the later rows
// unlock and cross, the row stays locked and an alert names it.
TEST(MarketStateMgr, RowWithoutProductStaysLockedAndIsReported)
{
    Manager::instance().reset();
    EngineHandler e({"AAA.N", "IBM.N"});
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    MarketStateMgrUS& m = e.handler.marketStateMgr();
    m.initialize();
    e.order(1, "1");
    e.order(1, "2");
    m.unsuspendInstance<is::suspended>();
    e.row(0).productPtr() = kre::product::ProductPtr();
    EXPECT_FALSE(m.unsuspendInstance<is::mkt_closed>()) << "a row could not be resumed";
    EXPECT_TRUE(e.locked(0));
    EXPECT_FALSE(e.locked(1));
    EXPECT_EQ(fills(line), 2u);
    const auto alerts = Manager::instance().records("MarketStateResumeFailed");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].raised);
    EXPECT_EQ(alerts[0].severity, kre::app::proc::Message::Major);
    EXPECT_EQ(alerts[0].description, "No product data for mdSymbol {AAA.N}: its book stays suspended");
    EXPECT_EQ(m.resumeFailedSymbols(), (std::set<std::string>{"AAA.N"}));
    EXPECT_TRUE(m.instanceSuspended().none());
}

}
