#include <kre/appKernel/subscriber/MarketData.h>
#include <kre/kreAppMD/md/test/MDTestSupport.h>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

using kre::appKernel::subscriber::MarketDataT;
using mdtest::Handler;
using mdtest::Row;
using rtmd::Price;
namespace fields = rtmd::fields;

namespace {

class MarketDataSubscriber : public ::testing::Test {
protected:
    void SetUp() override
    {
        kre::app::core::Event::enableDispatch();
        mdtest::manager(); // configured before any thread asks for it
    }
    static rtmd::MDI& mdi() { return mdtest::manager().getMDI(); }
    static void quote(const char* tick, std::int32_t ask)
    {
        ASSERT_EQ(mdi().update(tick, "N", {{fields::AskPrice::id, Price(ask, 0)}, {fields::BidPrice::id, Price(ask - 1, 0)}}), 0u);
    }
};

TEST_F(MarketDataSubscriber, EventsFindTheirRowAndFailuresStayListed)
{
    Handler h("mdt.rows");
    Row a{"A", {}}, b{"B", {}};
    MarketDataT<Row> subscriber;
    EXPECT_TRUE(subscriber.subscribe(RWCString("MDTA"), RWCString("N"), &a, a.md, h.dispatcher));
    {
        QVScopedLogCapture capture;
        EXPECT_FALSE(subscriber.subscribe(RWCString(""), RWCString("N"), &b, b.md, h.dispatcher));
        EXPECT_EQ(capture.size(), 1u);
    }
    ASSERT_EQ(subscriber.subscriptions().size(), 2u) << "a failed subscription stays in the list";
    EXPECT_NE(subscriber.subscriptions().front()->handle(), 0u);
    EXPECT_EQ(subscriber.subscriptions().back()->handle(), 0u);

    quote("MDTA", 50);
    mdi().drain();
    const auto& ev = *subscriber.subscriptions().front()->policy().updateEvent();
    EXPECT_EQ(MarketDataT<Row>::getContext(ev), &a);
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_EQ(h.snapped[0].row, &a);
    EXPECT_EQ(h.snapped[0].ask, 50);
}

TEST_F(MarketDataSubscriber, ReleasedSubscriptionsAreEndedFirst)
{
    Handler h("mdt.release");
    Row a{"A", {}};
    {
        MarketDataT<Row> subscriber;
        ASSERT_TRUE(subscriber.subscribe(RWCString("MDTR"), RWCString("N"), &a, a.md, h.dispatcher));
    }
    quote("MDTR", 9);
    mdi().drain();
    EXPECT_EQ(h.queue().size(), 0u) << "no notice reaches a released subscription";
    EXPECT_EQ(mdi().snap(a.md.subscriptionDetails.handle()), rtmd::MDI::NOT_SUBSCRIBED);
}

// The subscriber goes while the feed keeps changing its symbols: every
// notice either arrives before the end of its subscription or not at all
// (ASan and TSan runs catch a late one).
TEST_F(MarketDataSubscriber, ConcurrencyReleaseWhileTheFeedRuns)
{
    Handler h("mdt.race");
    // Stopped and joined however the test ends.
    std::jthread feed([](std::stop_token stop) {
        for (int i = 1; !stop.stop_requested(); ++i) {
            mdi().update("MDTX", "N", {{fields::AskPrice::id, Price(i, 0)}});
            mdi().update("MDTY", "N", {{fields::AskPrice::id, Price(i, 0)}});
        }
    });
    for (int round = 0; round < 50; ++round) {
        auto rows = std::make_unique<Row[]>(2);
        auto subscriber = std::make_unique<MarketDataT<Row>>();
        ASSERT_TRUE(subscriber->subscribe(RWCString("MDTX"), RWCString("N"), &rows[0], rows[0].md, h.dispatcher));
        ASSERT_TRUE(subscriber->subscribe(RWCString("MDTY"), RWCString("N"), &rows[1], rows[1].md, h.dispatcher));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        subscriber.reset();
        // Events queued before the end still name the rows: the owner
        // drains them before it lets its rows go. Their snaps are refused
        // (the subscriptions have ended) and logged.
        QVScopedLogCapture refusals;
        h.queue().runAll();
        h.snapped.clear();
    }
}

} // namespace
