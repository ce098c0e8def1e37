#include "MDTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace mdtest;
using kre::md::ConflatedDataSubscription;
using rtmd::MDI;
using rtmd::Price;
namespace fields = rtmd::fields;

namespace {

// Fields the interface does not have.
struct Unknown1 : fields::MDIField<Price, 64, false, false> {
    static constexpr const char* name() noexcept { return "u1"; }
};
struct Unknown2 : fields::MDIField<rtmd::HiresTime, 99, false, false> {
    static constexpr const char* name() noexcept { return "u2"; }
};

class MarketDataSubscription : public ::testing::Test {
protected:
    void SetUp() override
    {
        kre::app::core::Event::enableDispatch();
        manager(); // configured before any thread asks for it
    }

    static ConflatedDataSubscription::Ptr subscription(Handler& h, void* row)
    {
        return ConflatedDataSubscription::Ptr(new ConflatedDataSubscription(h.dispatcher, row), QVExplicitInit());
    }
    static void quote(const char* tick, std::int32_t ask, std::int32_t bid)
    {
        ASSERT_EQ(manager().getMDI().update(
                      tick, "N", {{fields::AskPrice::id, Price(ask, 2)}, {fields::BidPrice::id, Price(bid, 2)}}),
                  0u);
    }
};

TEST_F(MarketDataSubscription, SubscribedBufferSnapsTheLatestQuote)
{
    Manager& m = manager();
    Handler h("md.basic");
    Row row{"IBM", {}};
    auto sub = subscription(h, &row);
    ASSERT_TRUE(m.subscribe(RWCString("IBMB"), RWCString("N"), row.md, *sub));
    EXPECT_EQ(row.md.subscriptionDetails.mdTick(), "IBMB");
    EXPECT_EQ(row.md.subscriptionDetails.mdExch(), "N");
    EXPECT_EQ(row.md.subscriptionDetails.symbol(), "IBMB.N");
    EXPECT_NE(row.md.subscriptionDetails.handle(), 0u);
    EXPECT_EQ(sub->handle(), row.md.subscriptionDetails.handle());

    quote("IBMB", 10125, 10120);
    m.getMDI().drain();
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_TRUE(h.snapped[0].ok);
    EXPECT_EQ(h.snapped[0].row, &row);
    EXPECT_EQ(h.snapped[0].ask, 10125);
    EXPECT_EQ(h.snapped[0].bid, 10120);
    EXPECT_NE(h.snapped[0].rcvt, 0u);
    EXPECT_TRUE(h.errors.empty());
    EXPECT_TRUE(m.unsubscribe(*sub));
    EXPECT_EQ(sub->handle(), 0u);
    EXPECT_TRUE(m.unsubscribe(*sub)) << "nothing to end";
}

TEST_F(MarketDataSubscription, RefusalsAreLoggedAsGiven)
{
    Manager& m = manager();
    Handler h("md.refusals");
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::vector<std::string> lines;
    };
    Row plain{"plain", {}};
    auto plainSub = subscription(h, &plain);
    kre::md::Buffer<kre::md::FieldList<fields::AskPrice, Unknown1, fields::BidPrice, Unknown2>> odd;
    auto oddSub = subscription(h, &odd);
    Row quiet{"quiet", {}};
    auto quietSub = subscription(h, &quiet);
    ASSERT_TRUE(m.subscribe(RWCString("QUIET"), RWCString("N"), quiet.md, *quietSub));
    const std::string quietHandle = std::to_string(quiet.md.subscriptionDetails.handle());
    Row lost{"lost", {}};
    ConflatedDataSubscription lostSub(kre::app::core::EventDispatcherPtr(), &lost);

    const Case cases[] = {
        {"empty ticker",
         [&] { return m.subscribe(RWCString(""), RWCString("N"), plain.md, *plainSub); },
         {"Unable to subscribe for symbol '.N'. Return Code: 2, Reason: empty ticker"}},
        {"same subscription twice",
         [&] { return m.subscribe(RWCString("QUIET"), RWCString("N"), quiet.md, *quietSub); },
         {"Unable to subscribe for symbol 'QUIET.N'. Return Code: 1, Reason: already subscribed to QUIET.N"}},
        {"two fields refused",
         [&] { return m.subscribe(RWCString("ODD"), RWCString("N"), odd, *oddSub); },
         {"Unable to tie field 'u1' for symbol 'ODD.N'. Return Code: 6, Reason: no field 64",
          "Unable to tie field 'u2' for symbol 'ODD.N'. Return Code: 6, Reason: no field 99"}},
        {"no dispatcher for its notices",
         [&] { return m.subscribe(RWCString("LOST"), RWCString("N"), lost.md, lostSub); },
         {"Unable to subscribe for symbol 'LOST.N': no dispatcher"}},
        {"snap of a buffer never subscribed", [&] { return m.snap(plain.md); },
         {"Unable to snap symbol '.'. Return Code: 5, Reason: no subscription 0"}},
        {"snap before any quote", [&] { return m.snap(quiet.md); },
         {"Unable to snap symbol 'QUIET.N'. Return Code: 6, Reason: no quote yet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScopedLogCapture capture;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(capture.texts(), c.lines);
        for (const auto& r : capture.records()) EXPECT_EQ(r.priority, QVLog::Error);
    }
    EXPECT_EQ(plain.md.subscriptionDetails.handle(), 0u) << "a refused subscription records nothing";
    EXPECT_EQ(odd.subscriptionDetails.handle(), 0u);
    EXPECT_EQ(odd.subscriptionDetails.symbol(), ".");
    EXPECT_EQ(oddSub->handle(), 0u) << "an untied subscription is ended again";
    EXPECT_EQ(quiet.md.subscriptionDetails.symbol(), "QUIET.N") << "the second try left the first in place";
    EXPECT_EQ(quiet.md.get<fields::AskPrice>(), Price()) << "a failed snap leaves the values";
    EXPECT_EQ(lostSub.handle(), 0u);
    EXPECT_EQ(lost.md.subscriptionDetails.handle(), 0u);

    // The ended subscription gets no notice; its buffer keeps its values.
    // No notice is handed to a subscription without a dispatcher.
    ASSERT_EQ(m.getMDI().update("ODD", "N", {{fields::AskPrice::id, Price(5, 0)}}), 0u);
    ASSERT_EQ(m.getMDI().update("LOST", "N", {{fields::AskPrice::id, Price(5, 0)}}), 0u);
    m.getMDI().drain();
    EXPECT_EQ(h.queue().size(), 0u);
    EXPECT_EQ(odd.get<fields::AskPrice>(), Price());
    m.unsubscribe(*quietSub);
}

TEST_F(MarketDataSubscription, AnErrorNoticeReachesEveryHandlerThatTakesErrors)
{
    Manager& m = manager();
    Handler owner("md.err.owner"), other("md.err.other");
    Row row{"ERR", {}};
    auto sub = subscription(owner, &row);
    ASSERT_TRUE(m.subscribe(RWCString("ERR"), RWCString("N"), row.md, *sub));
    {
        QVScopedLogCapture capture(QVLog::Warning);
        ASSERT_EQ(m.getMDI().reportError("ERR", "N", MDI::SESSION_DISCONNECTED), 0u);
        m.getMDI().drain();
        owner.queue().runAll();
        other.queue().runAll();
        EXPECT_TRUE(capture.texts().empty()) << "an error notice is not logged by the manager";
    }
    EXPECT_EQ(kre::md::ErrorEvent::eventType().asString(), "MarketDataErrorEvent");
    EXPECT_EQ(kre::md::UpdateEvent::eventType().asString(), "MarketDataUpdateEvent");
    EXPECT_EQ(owner.errors, std::vector<std::uint32_t>{MDI::SESSION_DISCONNECTED});
    EXPECT_EQ(other.errors, std::vector<std::uint32_t>{MDI::SESSION_DISCONNECTED});
    EXPECT_TRUE(owner.snapped.empty()) << "no update event for an error";
    EXPECT_FALSE(sub->policy().updateEvent()->isOnQueue());
    m.unsubscribe(*sub);
}

// The feed's connection status reaches every handler that takes it, with
// or without a subscription of its own.
TEST_F(MarketDataSubscription, TheFeedsConnectionStatusReachesEveryHandlerThatTakesIt)
{
    Manager& m = manager();
    Handler owner("md.conn.owner"), other("md.conn.other");
    Row row{"CONN", {}};
    auto sub = subscription(owner, &row);
    ASSERT_TRUE(m.subscribe(RWCString("CONN"), RWCString("N"), row.md, *sub));
    ASSERT_EQ(m.getMDI().reportConnStatus("md-feed", false), 0u);
    ASSERT_EQ(m.getMDI().reportConnStatus("md-feed", true), 0u);
    m.getMDI().drain();
    owner.queue().runAll();
    other.queue().runAll();
    const std::vector<std::string> expected{"md-feed down", "md-feed up"};
    EXPECT_EQ(owner.connStatus, expected);
    EXPECT_EQ(other.connStatus, expected);
    EXPECT_TRUE(owner.errors.empty());
    EXPECT_TRUE(owner.snapped.empty());
    m.unsubscribe(*sub);
}

TEST_F(MarketDataSubscription, ABurstQueuesOneUpdateThatSnapsTheLatest)
{
    Manager& m = manager();
    Handler h("md.burst");
    Row row{"BURST", {}};
    auto sub = subscription(h, &row);
    ASSERT_TRUE(m.subscribe(RWCString("BURST"), RWCString("N"), row.md, *sub));
    for (int i = 1; i <= 500; ++i) quote("BURST", 1000 + i, 900 + i);
    m.getMDI().drain();
    EXPECT_EQ(h.queue().size(), 1u);
    EXPECT_TRUE(sub->policy().updateEvent()->isOnQueue());
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_EQ(h.snapped[0].ask, 1500);
    EXPECT_EQ(h.snapped[0].bid, 1400);

    // The mark cleared by the handler: the next change queues the event again.
    quote("BURST", 7, 6);
    m.getMDI().drain();
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 2u);
    EXPECT_EQ(h.snapped[1].ask, 7);
    m.unsubscribe(*sub);
}

// The interface may deliver as soon as it has the subscription, before the
// buffer's details name it: that notice waits until they do.
TEST_F(MarketDataSubscription, ANoticeBeforeTheDetailsAreRecordedWaitsForThem)
{
    Manager& m = manager();
    Handler h("md.early");
    Row row{"EARLY", {}};
    auto sub = subscription(h, &row);
    quote("EARLY", 2005, 2001);
    const rtmd::MDIEvent early(1, 1);
    sub->handleMarketDataEvent(&early);
    sub->handleMarketDataEvent(&early);
    EXPECT_EQ(h.queue().size(), 0u) << "nothing reaches the handler before the subscription is made";

    ASSERT_TRUE(m.subscribe(RWCString("EARLY"), RWCString("N"), row.md, *sub));
    EXPECT_EQ(h.queue().size(), 1u) << "the waiting notice, once";
    m.getMDI().drain();
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_TRUE(h.snapped[0].ok);
    EXPECT_EQ(h.snapped[0].ask, 2005);
    EXPECT_EQ(h.snapped[0].bid, 2001);

    EXPECT_TRUE(m.unsubscribe(*sub));
    sub->handleMarketDataEvent(&early);
    EXPECT_EQ(h.queue().size(), 0u) << "an ended subscription waits again";
}

// The handler's thread snaps each row's first notice while the main thread
// is still subscribing the others, as at the engine's start.
TEST_F(MarketDataSubscription, ConcurrencyFirstNoticesSnapWhileRowsAreSubscribed)
{
    Manager& m = manager();
    Handler h("md.start.threads");
    constexpr int Rows = 16;
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<ConflatedDataSubscription::Ptr> subs;
    for (int i = 0; i < Rows; ++i) {
        rows.push_back(std::unique_ptr<Row>(new Row{"R" + std::to_string(i), {}}));
        subs.push_back(subscription(h, rows.back().get()));
        quote(rows.back()->name.c_str(), 100 + i, 50 + i);
    }
    std::thread handler([&] { h.queue().runUntil([&] { return h.snapped.size() == Rows; }); });
    for (int i = 0; i < Rows; ++i)
        EXPECT_TRUE(m.subscribe(RWCString(rows[i]->name.c_str()), RWCString("N"), rows[i]->md, *subs[i]));
    handler.join();
    ASSERT_EQ(h.snapped.size(), static_cast<std::size_t>(Rows));
    for (const Snapped& s : h.snapped) {
        EXPECT_TRUE(s.ok) << s.row->name;
        EXPECT_EQ(s.ask, s.bid + 50) << s.row->name;
    }
    for (auto& s : subs) m.unsubscribe(*s);
}

TEST_F(MarketDataSubscription, BufferAndDetails)
{
    kre::md::Buffer<kre::md::FieldList<fields::BidPrice, fields::AskPrice, fields::BidPrice>> b;
    static_assert(std::is_same_v<decltype(b)::Fields, kre::md::FieldList<fields::BidPrice, fields::AskPrice>>,
                  "duplicates go, list order stays");
    b.get<fields::AskPrice>() = Price(3, 0);
    EXPECT_EQ(static_cast<const decltype(b)&>(b).get<fields::AskPrice>(), Price(3, 0));
    EXPECT_EQ(b.get<fields::BidPrice>(), Price());
    EXPECT_EQ(b.subscriptionDetails.symbol(), ".");
    b.subscriptionDetails.setMdTick("IBM");
    b.subscriptionDetails.setMdExch("N");
    b.subscriptionDetails.setHandle(4);
    EXPECT_EQ(b.subscriptionDetails.symbol(), "IBM.N");
    b.subscriptionDetails.reset();
    EXPECT_EQ(b.subscriptionDetails.symbol(), ".");
    EXPECT_EQ(b.subscriptionDetails.handle(), 0u);
}

// The handler drains its queue on its own thread while the feed changes
// the quote; the last snap reads the last change.
TEST_F(MarketDataSubscription, ConcurrencyHandlerThreadSnapsWhileTheFeedRuns)
{
    Manager& m = manager();
    Handler h("md.threads");
    Row row{"THR", {}};
    auto sub = subscription(h, &row);
    ASSERT_TRUE(m.subscribe(RWCString("THR"), RWCString("N"), row.md, *sub));
    std::atomic<bool> fed{false};
    std::thread handler([&] {
        while (!fed.load()) h.queue().runAll();
        m.getMDI().drain();
        h.queue().runAll();
    });
    for (int i = 1; i <= 2000; ++i) quote("THR", i, i - 1);
    fed.store(true);
    handler.join();
    ASSERT_FALSE(h.snapped.empty());
    EXPECT_LE(h.snapped.size(), 2000u);
    EXPECT_EQ(h.snapped.back().ask, 2000);
    EXPECT_EQ(h.snapped.back().bid, 1999);
    for (const Snapped& s : h.snapped) EXPECT_EQ(s.ask, s.bid + 1) << "one whole change per snap";
    m.unsubscribe(*sub);
}

} // namespace
