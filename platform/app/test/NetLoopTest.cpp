#include <app/NetLoop.h>
#include <app/ProcEvents.h>
#include <app/Statistic.h>
#include <app/base/App.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using kre::app::core::App;
using kre::app::core::QVNetLoop;
using kre::app::core::QVNetTimer;

TEST(NetLoop, TimersRunOnceWhenDueInDueOrder)
{
    QVNetLoop loop;
    loop.useManualClock();
    std::vector<std::string> ran;
    loop.callbackAfterDelay(20, [&](const QVNetTimer&) { ran.push_back("b"); });
    loop.callbackAfterDelay(10, [&](const QVNetTimer&) { ran.push_back("a"); });
    loop.callbackAfterDelay(20, [&](const QVNetTimer&) {
        ran.push_back("c");
        // Scheduled from a callback: runs at its own time.
        loop.callbackAfterDelay(5, [&](const QVNetTimer&) { ran.push_back("d"); });
    });
    EXPECT_EQ(loop.advance(9), 0u);
    EXPECT_EQ(loop.advance(11), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loop.pending(), 1u);
    EXPECT_EQ(loop.advance(5), 1u);
    EXPECT_EQ(loop.advance(100), 0u);
    EXPECT_EQ(ran.back(), "d");
}

TEST(NetLoop, NotLoopingUntilSetAndResetDropsTimers)
{
    QVNetLoop loop;
    EXPECT_FALSE(loop.isLooping());
    loop.setLooping(true);
    EXPECT_TRUE(loop.isLooping());
    loop.callbackAfterDelay(0, [](const QVNetTimer&) {});
    loop.reset();
    EXPECT_EQ(loop.pending(), 0u);
    EXPECT_FALSE(loop.isLooping());
}

TEST(ProcEvents, MarkDownSetsAvailabilityAndTellsTheRegisteredFunction)
{
    using kre::app::proc::MarkDown;
    std::vector<std::string> calls;
    MarkDown::clientNotificationCB([&](bool transientOnly, const RWCString& name, RWCString& report) {
        calls.push_back(std::string(transientOnly ? "t:" : "a:") + name.std());
        report = RWCString(kre::app::proc::Manager::instance().isAvailable() ? "up" : "down");
        return true;
    });
    RWCString report;
    EXPECT_TRUE(MarkDown::markDown(true, "L", report));
    EXPECT_EQ(report, "down");
    EXPECT_TRUE(MarkDown::markUp(false, "", report));
    EXPECT_EQ(report, "up");
    EXPECT_EQ(calls, (std::vector<std::string>{"t:L", "a:"}));
    MarkDown::clientNotificationCB(MarkDown::Function());
}

TEST(ProcEvents, MemoryLimitEventCarriesUsedAndLimit)
{
    const kre::app::proc::MemoryLimitEvent e(81.5, "820", "1000");
    EXPECT_DOUBLE_EQ(e.percentage(), 81.5);
    EXPECT_EQ(e.userData("used"), "820");
    EXPECT_EQ(e.userData("limit"), "1000");
    EXPECT_EQ(e.userData("other"), "");
}

TEST(ProcEvents, HeartbeatPostsEveryIntervalUntilStopped)
{
    App::netLoop().reset();
    App::netLoop().useManualClock();
    kre::app::proc::Heartbeat::start(1000);
    EXPECT_EQ(App::netLoop().advance(1000), 1u);
    EXPECT_EQ(App::netLoop().advance(1000), 1u);
    kre::app::proc::Heartbeat::stop();
    EXPECT_EQ(App::netLoop().advance(1000), 1u) << "the pending beat ends without posting";
    EXPECT_EQ(App::netLoop().pending(), 0u);
    App::netLoop().reset();
}

TEST(Statistic, MeasuresOnlyWhileTheIntervalIsSet)
{
    kre::utility::Statistic stat("test");
    EXPECT_FALSE(kre::utility::Statistic::on());
    stat._doStop();
    EXPECT_EQ(stat.count(), 0u);
    stat._doStart();
    stat._doStop();
    stat._doStop();
    EXPECT_EQ(stat.count(), 1u);
}

} // namespace
