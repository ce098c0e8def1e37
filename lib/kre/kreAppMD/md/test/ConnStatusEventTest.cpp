#include <kre/kreAppMD/md/ConnStatusEvent.h>

#include <app/TimerEvent.h>
#include <app/filter/ConnStatusEvent.h>

#include <gtest/gtest.h>

namespace {

// Each feed's status and the timers are event types of their own, so that a
// handler can take each on its own typed handler.
TEST(FeedEvents, StatusAndTimerEventsAreTypesOfTheirOwn)
{
    const kre::md::ConnStatusEvent md("exegy", false);
    const kre::app::proc::ConnStatusEvent& base = md;
    EXPECT_EQ(base.connName(), "exegy");
    EXPECT_FALSE(base.isUp());
    EXPECT_EQ(md.type().asString(), "MarketDataConnStatusEvent");

    const kre::app::filter::ConnStatusEvent filter("filter", true);
    EXPECT_TRUE(filter.isUp());
    EXPECT_NE(md.type().asString(), filter.type().asString());

    const kre::app::timer::TimerEvent timer("MarketOpenTimer");
    EXPECT_EQ(timer.name(), "MarketOpenTimer");
    EXPECT_EQ(timer.type().asString(), "TimerEvent");
}

} // namespace
