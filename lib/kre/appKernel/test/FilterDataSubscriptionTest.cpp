#include <kre/appKernel/FilterCache.h>
#include <kre/appKernel/FilterDataSubscription.h>

#include "FilterTestSupport.h"

#include <app/filter/Manager.h>
#include <toolkit/QVLog.h>

#include <vector>

#include <gtest/gtest.h>

using namespace kre::appKernel::filter;
using kre::app::core::EventDispatcherPtr;
using kre::app::core::EventPtr;

namespace {

using kerneltest::RecordingDispatcher;
const std::string DataDir = std::string(ZV_TEST_DATA_DIR) + "/refdata/";

} // namespace

TEST(FilterKeyTest, KeyIsTheSymbolFollowedByDotOneDotOne)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IBM.US", "IBM.US.1.1"}, {"BRK.A.US", "BRK.A.US.1.1"}, {"IBM.US.1.1", "IBM.US.1.1.1.1"}, {"", ".1.1"},
    };
    for (const auto& [symbol, key] : cases) EXPECT_EQ(filterKey(symbol), key) << symbol;
}

TEST(FilterKeyTest, SubscriptionNameJoinsKeyAndDispatcher)
{
    EXPECT_EQ(subscriptionName("IBM.US.1.1", "handler1"), "IBM.US.1.1_in_dispatcher_handler1");
    EXPECT_EQ(subscriptionName("IBM.US.1.1", ""), "IBM.US.1.1_in_dispatcher_");
}

// The path of filter data from the service to a row: subscription, event on
// the row's dispatcher with the row as misc(), the row's cache updated.
TEST(FilterDataSubscriptionTest, ChangesReachTheRowsDispatcher)
{
    using FilterCache = FilterCacheT<kerneltest::FilterBuffer, kre::app::filter::Manager>;

    kre::app::filter::Manager& mgr = kre::app::filter::Manager::instance();
    mgr.reset();
    ASSERT_TRUE(mgr.addCache("USEQ", DataDir + "filter.txt"));
    ASSERT_TRUE(FilterCache::registerCache("USEQ", mgr));
    // Outside the selection: neither carried nor reported.
    ASSERT_TRUE(mgr.update("USEQ", "IBM.US.1.1", {{"other", "x"}}));

    auto* recording = new RecordingDispatcher("handler1");
    const EventDispatcherPtr dispatcher(recording, QVExplicitInit());
    FilterCache row(mgr);
    const RWCString key = filterKey("IBM.US");
    const DataSubscription::Ptr sub(
        new DataSubscription(subscriptionName(key, dispatcher->name()), key, dispatcher, &row), QVExplicitInit());
    EXPECT_EQ(sub->name(), "IBM.US.1.1_in_dispatcher_handler1");
    ASSERT_TRUE(mgr.subscribe("USEQ", key, sub));
    ASSERT_TRUE(mgr.update("USEQ", key, {{"uipl", "153"}}));
    ASSERT_TRUE(mgr.update("USEQ", key, {{"other", "y"}}));

    ASSERT_EQ(recording->events().size(), 2u);
    for (const EventPtr& e : recording->events()) {
        const auto& event = dynamic_cast<const kre::app::filter::DataEvent&>(*e);
        EXPECT_EQ(event.misc(), &row);
        EXPECT_EQ(event.key(), "IBM.US.1.1");
        EXPECT_FALSE(event.data().has("other"));
        static_cast<FilterCache*>(event.misc())->update(event);
    }
    EXPECT_TRUE(row.hasData());
    EXPECT_DOUBLE_EQ(row.store().get<attribute::UpperBand>(), 153.0);
    EXPECT_DOUBLE_EQ(row.store().get<attribute::LowerBand>(), 148.25);
    mgr.reset();
}

TEST(FilterDataSubscriptionTest, WithoutADispatcherTheChangeIsDropped)
{
    QVScopedLogCapture log(QVLog::Error);
    DataSubscription sub("name", "K.1.1", EventDispatcherPtr(), nullptr);
    sub.handleChange("K.1.1", kre::app::filter::Data(), kre::app::filter::Attributes());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0], "Filter data of {K.1.1} dropped: subscription {name} has no dispatcher");
}
