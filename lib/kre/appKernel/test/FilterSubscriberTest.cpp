#include <kre/appKernel/subscriber/Filter.h>

#include "FilterTestSupport.h"

#include <app/DirectedDispatcher.h>
#include <app/filter/Manager.h>
#include <toolkit/QVLog.h>

#include <memory>

#include <gtest/gtest.h>

using kre::app::core::EventDispatcherPtr;
using kre::app::core::EventPtr;
using kerneltest::RecordingDispatcher;

namespace {

struct Row {
    int id;
};
using FilterSubscriber = kre::appKernel::subscriber::FilterT<Row>;

// A handler as the engine builds it: it owns its row, its subscriber and
// its dispatcher, which delivers on the thread that makes the change.
class RowHandler : public kre::app::core::SpecificEventHandler<kre::app::filter::DataEvent> {
public:
    explicit RowHandler(int id)
        : row{id},
          dispatcher(new kre::app::core::DirectedDispatcher(
                         "handler1", kre::app::core::ThreadEnvironmentPtr(new kre::app::core::TrivialThreadEnvironment,
                                                                         QVExplicitInit())),
                     QVExplicitInit())
    {
        setSpecificEventHandling(true);
        static_cast<kre::app::core::DirectedDispatcher&>(*dispatcher).addHandler(*this, 1);
    }
    void handleSpecificEvent(const kre::app::filter::DataEvent& event) override
    {
        seen.push_back(FilterSubscriber::getContext(event)->id);
    }

    Row row;
    std::vector<int> seen;
    EventDispatcherPtr dispatcher;
    FilterSubscriber subscriber;
};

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

// A handler made again after the first one went: only the new one is
// subscribed, and a change after the first one's end reaches it alone
// (under ASan, a change handed to the gone one is a use after free).
TEST_F(FilterSubscriberTest, SubscriptionsEndWithTheSubscriber)
{
    kre::app::core::Event::enableDispatch();
    auto first = std::make_unique<RowHandler>(1);
    ASSERT_TRUE(first->subscriber.subscribe("IBM.US", "USEQ", &first->row, first->dispatcher));
    ASSERT_TRUE(first->subscriber.subscribe("BRK.A.US", "USEQ", &first->row, first->dispatcher));
    ASSERT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"th", "On"}}));
    EXPECT_EQ(first->seen, std::vector<int>{1});
    first.reset();
    EXPECT_EQ(mgr.subscriptionCount("USEQ", "IBM.US.1.1"), 0u);
    EXPECT_EQ(mgr.subscriptionCount("USEQ", "BRK.A.US.1.1"), 0u);

    RowHandler second(2);
    ASSERT_TRUE(second.subscriber.subscribe("IBM.US", "USEQ", &second.row, second.dispatcher));
    EXPECT_EQ(mgr.subscriptionNames("USEQ", "IBM.US.1.1"),
              std::vector<RWCString>{RWCString("IBM.US.1.1_in_dispatcher_handler1")});
    ASSERT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"th", "Off"}}));
    ASSERT_TRUE(mgr.update("USEQ", "BRK.A.US.1.1", {{"th", "On"}}));
    // The key's data at the subscription, then its change.
    EXPECT_EQ(second.seen, (std::vector<int>{2, 2}));
}

} // namespace
