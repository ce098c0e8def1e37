#include <rtmd/Fields.h>
#include <rtmd/MDI.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using rtmd::HiresTime;
using rtmd::MDI;
using rtmd::MDIEvent;
using rtmd::Price;
namespace fields = rtmd::fields;

namespace {

// What one subscriber's callback saw. Tests declare it before the
// interface, which thus ends (finis) before it goes.
struct Seen {
    std::mutex mutex;
    std::vector<std::uint32_t> statuses;
    std::vector<std::uint64_t> handles;
    std::thread::id thread;
    std::atomic<int> running{0};
    std::atomic<bool> ended{false};
    std::atomic<int> afterEnd{0};
    MDI* mdi = nullptr;
    std::uint32_t unsubscribeOnCallback = 0;
    int sleepMs = 0;

    static void callback(const MDIEvent& ev, std::uint64_t corrId, std::uint32_t status)
    {
        auto* self = reinterpret_cast<Seen*>(static_cast<std::uintptr_t>(corrId));
        if (self->ended.load()) self->afterEnd.fetch_add(1);
        self->running.fetch_add(1);
        if (self->sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(self->sleepMs));
        if (self->mdi) self->unsubscribeOnCallback = self->mdi->unsubscribe(ev.handle());
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->statuses.push_back(status);
            self->handles.push_back(ev.handle());
            self->thread = std::this_thread::get_id();
        }
        self->running.fetch_sub(1);
    }
    std::vector<std::uint32_t> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return statuses;
    }
    std::uint64_t id() { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)); }
};

std::uint64_t subscribed(MDI& mdi, const char* tick, const char* exch, Seen& seen)
{
    std::uint64_t h = 0;
    EXPECT_EQ(mdi.subscribe(tick, exch, seen.id(), &Seen::callback, &h), MDI::SUCCESS);
    EXPECT_NE(h, 0u);
    return h;
}

std::string quotesFile() { return std::string(ZV_TEST_DATA_DIR) + "/quotes.txt"; }

TEST(MarketDataPrice, ValuesAndNormalisation)
{
    EXPECT_EQ(Price().rawPrice(), Price::MissingHigh) << "a default price is missing";
    struct Case {
        Price price;
        double value;
        std::uint8_t decimals;
        std::int64_t normalized;
    };
    const Case cases[] = {
        {Price(10125, 2), 101.25, 5, 10125000},
        {Price(10125, 2), 101.25, 0, 101},
        {Price(-10125, 2), -101.25, 1, -1012},
        {Price(7, 0), 7.0, 2, 700},
        {Price(Price::MissingHigh, 0), 2147483647.0, 18, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price.rawPrice());
        EXPECT_DOUBLE_EQ(c.price.asDouble(), c.value);
        EXPECT_EQ(c.price.normalize(c.decimals), c.normalized);
    }
    EXPECT_GT(HiresTime::now().asUInt(), 1600000000000000000u);
}

TEST(MarketDataInterface, RefusedCallsGiveTheirCodeAndAReason)
{
    Seen seen;
    MDI mdi;
    const std::uint64_t h = subscribed(mdi, "IBM", "N", seen);
    Price value;
    std::uint64_t other = 0;
    struct Case {
        const char* what;
        std::uint32_t rc;
    };
    const Case cases[] = {
        {"empty ticker", mdi.subscribe("", "N", 1, &Seen::callback, &other)},
        {"empty exchange", mdi.subscribe("IBM", "", 1, &Seen::callback, &other)},
        {"same symbol, same id", mdi.subscribe("IBM", "N", seen.id(), &Seen::callback, &other)},
        {"tie of handle 0", mdi.tie(0, fields::AskPrice::id, &value, 1)},
        {"tie of an unknown handle", mdi.tie(h + 1, fields::AskPrice::id, &value, 1)},
        {"tie of field 64", mdi.tie(h, 64, &value, 1)},
        {"tie of two values", mdi.tie(h, fields::AskPrice::id, &value, 2)},
        {"tie to null", mdi.tie(h, fields::AskPrice::id, nullptr, 1)},
        {"snap of handle 0", mdi.snap(0)},
        {"snap without a quote", mdi.snap(h)},
        {"error notice with status 0", mdi.reportError("IBM", "N", 0)},
        {"error notice for a symbol nobody takes", mdi.reportError("MSFT", "Q", MDI::SLOW_CONSUMER)},
    };
    const std::uint32_t expected[] = {MDI::BAD_SYMBOL,     MDI::BAD_SYMBOL,     MDI::ALREADY_SUBSCRIBED,
                                      MDI::INVALID_HANDLE, MDI::INVALID_HANDLE, MDI::NO_DATA,
                                      MDI::INTERNAL_ERROR, MDI::INTERNAL_ERROR, MDI::INVALID_HANDLE,
                                      MDI::NO_DATA,        MDI::INTERNAL_ERROR, MDI::NOT_SUBSCRIBED};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].rc, expected[i]) << cases[i].what;
    EXPECT_EQ(other, 0u) << "a refused subscription sets no handle";
    ASSERT_NE(mdi.lastError(), nullptr);
    EXPECT_STREQ(mdi.lastError(), "no subscription to MSFT.Q");

    mdi.denyField(fields::BidPrice::id, "bid not entitled");
    EXPECT_EQ(mdi.tie(h, fields::BidPrice::id, &value, 1), MDI::PERMISSION_DENIED);
    EXPECT_STREQ(mdi.lastError(), "bid not entitled");

    MDI fresh;
    EXPECT_EQ(fresh.lastError(), nullptr) << "another object's refusals are not its own";

    EXPECT_EQ(mdi.unsubscribe(h), MDI::SUCCESS);
    EXPECT_EQ(mdi.unsubscribe(h), MDI::NOT_SUBSCRIBED);
    EXPECT_EQ(mdi.snap(h), MDI::NOT_SUBSCRIBED);
    EXPECT_EQ(mdi.tie(h, fields::AskPrice::id, &value, 1), MDI::NOT_SUBSCRIBED);

    EXPECT_EQ(mdi.finis(), MDI::SUCCESS);
    EXPECT_EQ(mdi.subscribe("IBM", "N", 7, &Seen::callback, &other), MDI::SESSION_DISCONNECTED);
    EXPECT_EQ(mdi.snap(h), MDI::SESSION_DISCONNECTED);
    EXPECT_EQ(mdi.unsubscribe(h), MDI::SUCCESS) << "finis has ended every subscription";
    EXPECT_EQ(mdi.finis(), MDI::SUCCESS);
}

TEST(MarketDataInterface, SnapWritesTiedFieldsOnly)
{
    Seen seen;
    MDI mdi;
    const std::uint64_t h = subscribed(mdi, "IBM", "N", seen);
    Price ask, bid(1, 0);
    HiresTime rcvt;
    ASSERT_EQ(mdi.tie(h, fields::AskPrice::id, &ask, 1), MDI::SUCCESS);
    ASSERT_EQ(mdi.tie(h, fields::ReceiveTime::id, &rcvt, 1), MDI::SUCCESS);
    const std::uint64_t before = HiresTime::now().asUInt();
    ASSERT_EQ(mdi.update("IBM", "N", {{fields::AskPrice::id, Price(10125, 2)}, {fields::BidPrice::id, Price(9, 0)}}),
              MDI::SUCCESS);
    EXPECT_EQ(ask, Price()) << "nothing is written before the snap";
    ASSERT_EQ(mdi.snap(h), MDI::SUCCESS);
    EXPECT_EQ(ask, Price(10125, 2));
    EXPECT_EQ(bid, Price(1, 0)) << "not tied";
    EXPECT_GE(rcvt.asUInt(), before) << "the receive time is the change's";

    // A change that carries the receive time keeps it; a second tie moves the field.
    Price moved;
    ASSERT_EQ(mdi.tie(h, fields::AskPrice::id, &moved, 1), MDI::SUCCESS);
    ASSERT_EQ(mdi.update("IBM", "N", {{fields::AskPrice::id, Price(1, 1)}, {fields::ReceiveTime::id, HiresTime(42)}}),
              MDI::SUCCESS);
    ASSERT_EQ(mdi.snap(h), MDI::SUCCESS);
    EXPECT_EQ(moved, Price(1, 1));
    EXPECT_EQ(ask, Price(10125, 2));
    EXPECT_EQ(rcvt.asUInt(), 42u);
}

TEST(MarketDataInterface, LoadsTheSectionOfItsKey)
{
    struct Case {
        const char* key;
        const char* tick;
        const char* exch;
        Price ask;
        Price bid;
        std::uint64_t rcvt; // 0: the time of the load
    };
    const Case cases[] = {
        {"US", "IBM", "N", Price(10125, 2), Price(10120, 2), 0},
        {"US", "MSFT", "Q", Price(3105, 1), Price(3104, 1), 1700000000000000000u},
        {"TEST", "IBM", "N", Price(99, 0), Price(9899, 2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.tick);
        Seen seen;
        MDI mdi;
        const std::uint64_t before = HiresTime::now().asUInt();
        ASSERT_EQ(mdi.load(quotesFile(), c.key), MDI::SUCCESS);
        const std::uint64_t h = subscribed(mdi, c.tick, c.exch, seen);
        Price ask, bid;
        HiresTime rcvt;
        mdi.tie(h, fields::AskPrice::id, &ask, 1);
        mdi.tie(h, fields::BidPrice::id, &bid, 1);
        mdi.tie(h, fields::ReceiveTime::id, &rcvt, 1);
        ASSERT_EQ(mdi.snap(h), MDI::SUCCESS);
        EXPECT_EQ(ask, c.ask);
        EXPECT_EQ(bid, c.bid);
        if (c.rcvt)
            EXPECT_EQ(rcvt.asUInt(), c.rcvt);
        else
            EXPECT_GE(rcvt.asUInt(), before);
        mdi.drain();
        EXPECT_EQ(seen.seen(), std::vector<std::uint32_t>{0}) << "a quoted symbol's first notice comes at once";
    }
}

TEST(MarketDataInterface, RefusedLoadsChangeNoQuote)
{
    const std::string bad = ::testing::TempDir() + "/rtmd_bad_quotes.txt";
    {
        std::ofstream out(bad);
        out << "[US]\nIBM N ap=1\nMSFT Q ap=12x\n";
    }
    struct Case {
        std::string path;
        const char* key;
        std::uint32_t rc;
        std::string reason;
    };
    const Case cases[] = {
        {quotesFile(), "EU", MDI::NO_DATA, "no section [EU] in '" + quotesFile() + "'"},
        {bad + ".none", "US", MDI::INTERNAL_ERROR, "cannot open '" + bad + ".none'"},
        {bad, "US", MDI::INTERNAL_ERROR, bad + ":3: bad field 'ap=12x'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Seen seen;
        MDI mdi;
        EXPECT_EQ(mdi.load(c.path, c.key), c.rc);
        ASSERT_NE(mdi.lastError(), nullptr);
        EXPECT_EQ(mdi.lastError(), c.reason);
        EXPECT_EQ(mdi.snap(subscribed(mdi, "IBM", "N", seen)), MDI::NO_DATA);
    }
    std::remove(bad.c_str());
}

TEST(MarketDataInterface, NoticesComeOnTheInterfaceThread)
{
    Seen a, b;
    MDI mdi;
    const std::uint64_t ha = subscribed(mdi, "IBM", "N", a);
    subscribed(mdi, "IBM", "N", b);
    ASSERT_EQ(mdi.update("IBM", "N", {{fields::AskPrice::id, Price(1, 0)}}), MDI::SUCCESS);
    ASSERT_EQ(mdi.reportError("IBM", "N", MDI::SLOW_CONSUMER), MDI::SUCCESS);
    mdi.drain();
    EXPECT_EQ(a.seen(), (std::vector<std::uint32_t>{0, MDI::SLOW_CONSUMER}));
    EXPECT_EQ(b.seen(), (std::vector<std::uint32_t>{0, MDI::SLOW_CONSUMER}));
    EXPECT_EQ(a.handles[0], ha);
    EXPECT_NE(a.thread, std::this_thread::get_id());

    a.mdi = &mdi; // the next callback tries to end its own subscription
    ASSERT_EQ(mdi.update("IBM", "N", {{fields::AskPrice::id, Price(2, 0)}}), MDI::SUCCESS);
    mdi.drain();
    EXPECT_EQ(a.unsubscribeOnCallback, MDI::ILLEGAL_ON_CALLBACK);
}

// Connection notices go to the connection callback only, in turn with the
// quote notices, on the notice thread, also before any subscription.
TEST(MarketDataInterface, ConnectionStatusReachesTheConnectionCallback)
{
    struct Conn {
        std::mutex mutex;
        std::vector<std::string> seen;
        std::thread::id thread;
        static void callback(const std::string& name, bool up, void* data)
        {
            auto* self = static_cast<Conn*>(data);
            std::lock_guard<std::mutex> lock(self->mutex);
            self->seen.push_back(name + (up ? " up" : " down"));
            self->thread = std::this_thread::get_id();
        }
    } conn;
    Seen quotes;
    MDI mdi;
    EXPECT_EQ(mdi.reportConnStatus("feed-a", false), MDI::SUCCESS) << "no callback yet: told to no one";
    mdi.drain();
    mdi.setConnCallback(&Conn::callback, &conn);
    ASSERT_EQ(mdi.reportConnStatus("feed-a", false), MDI::SUCCESS);
    mdi.drain();
    EXPECT_EQ(conn.seen, (std::vector<std::string>{"feed-a down"}));
    EXPECT_NE(conn.thread, std::this_thread::get_id());
    subscribed(mdi, "IBM", "N", quotes);
    ASSERT_EQ(mdi.update("IBM", "N", {{fields::AskPrice::id, Price(1, 0)}}), MDI::SUCCESS);
    ASSERT_EQ(mdi.reportConnStatus("feed-a", true), MDI::SUCCESS);
    mdi.drain();
    EXPECT_EQ(conn.seen, (std::vector<std::string>{"feed-a down", "feed-a up"}));
    EXPECT_EQ(quotes.seen(), (std::vector<std::uint32_t>{0})) << "quote subscribers get no connection notice";
    mdi.finis();
    EXPECT_EQ(mdi.reportConnStatus("feed-a", false), MDI::SESSION_DISCONNECTED);
}

TEST(MarketDataInterfaceConcurrency, UnsubscribeWaitsForTheRunningCallback)
{
    Seen seen;
    MDI mdi;
    seen.sleepMs = 20;
    const std::uint64_t h = subscribed(mdi, "IBM", "N", seen);
    for (int i = 0; i < 5; ++i) mdi.update("IBM", "N", {{fields::AskPrice::id, Price(i, 0)}});
    while (seen.running.load() == 0) std::this_thread::yield();
    ASSERT_EQ(mdi.unsubscribe(h), MDI::SUCCESS);
    EXPECT_EQ(seen.running.load(), 0) << "the callback under way has ended";
    seen.ended.store(true);
    mdi.update("IBM", "N", {{fields::AskPrice::id, Price(9, 0)}});
    mdi.drain();
    EXPECT_EQ(seen.afterEnd.load(), 0);
    EXPECT_LT(seen.seen().size(), 5u) << "undelivered notices of an ended subscription are dropped";
}

TEST(MarketDataInterfaceConcurrency, SnapsAndChangesFromManyThreads)
{
    Seen seen;
    MDI mdi;
    const std::uint64_t h = subscribed(mdi, "IBM", "N", seen);
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        for (int i = 1; i <= 2000; ++i)
            mdi.update("IBM", "N", {{fields::AskPrice::id, Price(i, 0)}, {fields::BidPrice::id, Price(i, 0)}});
        stop.store(true);
    });
    std::vector<std::thread> readers;
    std::atomic<int> torn{0};
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            // Each reader snaps into values of its own, as each handler does.
            Seen mine;
            std::uint64_t own = 0;
            if (mdi.subscribe("IBM", "N", mine.id(), &Seen::callback, &own) != MDI::SUCCESS) return;
            Price ask, bid;
            mdi.tie(own, fields::AskPrice::id, &ask, 1);
            mdi.tie(own, fields::BidPrice::id, &bid, 1);
            while (!stop.load()) {
                if (mdi.snap(own) == MDI::SUCCESS && !(ask == bid)) torn.fetch_add(1);
            }
            mdi.unsubscribe(own);
        });
    }
    feed.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0) << "a snap sees one whole change";
    EXPECT_EQ(mdi.unsubscribe(h), MDI::SUCCESS);
}

// Snaps take no lock: a reader that overlaps a change must read again. The
// feed sets sixteen fields to one number per change, so a torn snap shows
// two numbers; one reader ties its fields while it snaps, and subscriptions
// keep coming, so the table of handles grows under the readers.
TEST(MarketDataInterfaceConcurrency, ASnapNeverSeesPartOfAChange)
{
    constexpr int Changes = 20000;
    constexpr std::uint32_t Fields = 16;
    Seen seen;
    MDI mdi;
    subscribed(mdi, "IBM", "N", seen);
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        for (int i = 1; i <= Changes; ++i) {
            const Price p(i, 0);
            mdi.update("IBM", "N",
                       {{20, p}, {21, p}, {22, p}, {23, p}, {24, p}, {25, p}, {26, p}, {27, p}, {28, p}, {29, p},
                        {30, p}, {31, p}, {32, p}, {33, p}, {34, p}, {35, p}});
        }
        stop.store(true);
    });
    std::vector<Seen> others(300);
    std::thread subscriber([&] {
        for (Seen& o : others) {
            std::uint64_t h = 0;
            mdi.subscribe("MSFT", "Q", o.id(), &Seen::callback, &h);
        }
    });
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    std::atomic<long> snaps{0};
    auto reader = [&](bool tieWhileSnapping) {
        Seen mine;
        std::uint64_t own = 0;
        if (mdi.subscribe("IBM", "N", mine.id(), &Seen::callback, &own) != MDI::SUCCESS) return;
        Price values[Fields];
        Price spare;
        for (std::uint32_t f = 0; f < Fields; ++f) mdi.tie(own, 20 + f, &values[f], 1);
        std::int32_t last = 0;
        for (std::uint32_t round = 0; !stop.load(); ++round) {
            // Moving a tie to a spare value and back changes what a snap reads.
            if (tieWhileSnapping) mdi.tie(own, 20 + Fields, round % 2 ? &spare : &values[round % Fields], 1);
            if (mdi.snap(own) != MDI::SUCCESS) continue;
            snaps.fetch_add(1);
            for (std::uint32_t f = 1; f < Fields; ++f) {
                if (!(values[f] == values[0])) {
                    torn.fetch_add(1);
                    break;
                }
            }
            if (values[0].rawPrice() < last) backwards.fetch_add(1);
            last = values[0].rawPrice();
        }
        mdi.unsubscribe(own);
    };
    std::thread quiet(reader, false);
    std::thread tying(reader, true);
    feed.join();
    subscriber.join();
    quiet.join();
    tying.join();
    EXPECT_GT(snaps.load(), 0);
    EXPECT_EQ(torn.load(), 0) << "a snap sees one whole change";
    EXPECT_EQ(backwards.load(), 0) << "a later snap never sees an earlier change";
    mdi.finis();
}

} // namespace
