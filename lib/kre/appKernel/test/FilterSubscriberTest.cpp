#include <kre/appKernel/subscriber/Filter.h>

#include "FilterTestSupport.h"

#include <app/filter/Manager.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using kre::app::core::EventDispatcherPtr;
using kre::app::core::EventPtr;
using kerneltest::RecordingDispatcher;

namespace {

struct Row {
    int id;
};
using FilterSubscriber = kre::appKernel::subscriber::FilterT<Row>;

class FilterSubscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.reset();
        ASSERT_TRUE(mgr.addCache("USEQ"));
    }
    void TearDown() override { mgr.reset(); }

    kre::app::filter::Manager& mgr = kre::app::filter::Manager::instance();
    RecordingDispatcher* recording = new RecordingDispatcher("handler1");
    const EventDispatcherPtr dispatcher{recording, QVExplicitInit()};
    FilterSubscriber subscriber;
};

TEST_F(FilterSubscriberTest, KeysAndNamesOfTheSubscriptions)
{
    Row ibm{1}, again{2}, brk{3};
    ASSERT_TRUE(subscriber.subscribe("IBM.US", "USEQ", &ibm, dispatcher));
    ASSERT_TRUE(subscriber.subscribe("IBM.US.1.1", "USEQ", &again, dispatcher));  // the suffix comes twice
    ASSERT_TRUE(subscriber.subscribe("BRK.A.US", "USEQ", &brk, dispatcher));
    const std::pair<const char*, const char*> cases[] = {
        {"IBM.US.1.1", "IBM.US.1.1_in_dispatcher_handler1"},
        {"IBM.US.1.1.1.1", "IBM.US.1.1.1.1_in_dispatcher_handler1"},
        {"BRK.A.US.1.1", "BRK.A.US.1.1_in_dispatcher_handler1"},
    };
    for (const auto& [key, name] : cases) {
        const std::vector<RWCString> names = mgr.subscriptionNames("USEQ", key);
        ASSERT_EQ(names.size(), 1u) << key;
        EXPECT_EQ(names[0], name);
    }
    EXPECT_EQ(mgr.subscriptionCount("USEQ", "IBM.US"), 0u);
}

TEST_F(FilterSubscriberTest, ChangesCarryTheRow)
{
    Row ibm{1}, brk{2};
    ASSERT_TRUE(subscriber.subscribe("IBM.US", "USEQ", &ibm, dispatcher));
    ASSERT_TRUE(subscriber.subscribe("BRK.A.US", "USEQ", &brk, dispatcher));
    ASSERT_TRUE(mgr.update("USEQ", "BRK.A.US.1.1", {{"th", "On"}}));
    ASSERT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"ssr", "y"}}));
    ASSERT_TRUE(mgr.update("USEQ", "IBM.US", {{"ssr", "y"}}));  // not a key of a row
    const std::vector<EventPtr> events = recording->events();
    ASSERT_EQ(events.size(), 2u);
    const auto& first = dynamic_cast<const kre::app::filter::DataEvent&>(*events[0]);
    const auto& second = dynamic_cast<const kre::app::filter::DataEvent&>(*events[1]);
    EXPECT_EQ(FilterSubscriber::getContext(first), &brk);
    EXPECT_EQ(FilterSubscriber::getContext(second), &ibm);
    EXPECT_EQ(second.latestData("ssr"), "y");
}

TEST_F(FilterSubscriberTest, RefusalsAreTheServices)
{
    Row row{1};
    QVScopedLogCapture log(QVLog::Error);
    EXPECT_FALSE(subscriber.subscribe("IBM.US", "NOSUCH", &row, dispatcher));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0], "Cannot subscribe to {IBM.US.1.1}: no filter cache {NOSUCH}");
    // Each subscription is a new one: a second row on the key is taken.
    Row other{2};
    EXPECT_TRUE(subscriber.subscribe("IBM.US", "USEQ", &row, dispatcher));
    EXPECT_TRUE(subscriber.subscribe("IBM.US", "USEQ", &other, dispatcher));
    EXPECT_EQ(mgr.subscriptionCount("USEQ", "IBM.US.1.1"), 2u);
}

} // namespace
