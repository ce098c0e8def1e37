// Pooled event bodies of a receiving line over real bus messages: a context
// and a receiver of the bus stand-in, messages injected on the context thread.
#include <ZV/fr/ump/UMPObjectPoolUtil.h>

#include <ZV/utility/core/test-support/AllocationCount.h>

#include <lbm/lbm.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kre::router::vumo;
using kre::utility::testsupport::AllocationScope;
using kre::utility::testsupport::allocationsCounted;

namespace {

constexpr nanotime_t Sec = 1000000000ULL;

size_t count(const QVScopedLogCapture& capture, QVLog::Priority p, const std::string& text)
{
    size_t n = 0;
    for (const auto& r : capture.records())
        if (r.priority == p && r.text.find(text) != std::string::npos) ++n;
    return n;
}

// One receiving line's worth: the bus receiver and the line's pool slot. The
// receive callback retains each message and builds its event, as the line's
// does; what happens to the event is the test's sink.
class PoolLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        _topic = std::string("pool.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(0, lbm_context_create(&_ctx, nullptr)) << lbm_errmsg();
        lbm_topic_t* t = nullptr;
        ASSERT_EQ(0, lbm_rcv_topic_lookup(&t, _ctx, _topic.c_str(), nullptr));
        ASSERT_EQ(0, lbm_rcv_create(&_rcv, _ctx, t, &PoolLine::onMessage, this, nullptr)) << lbm_errmsg();
        ASSERT_TRUE(UMPObjectPoolUtil::AddLine(RWCString(_topic), _line));
        _sample.setPair(35, "D");
    }

    void TearDown() override
    {
        _events.clear();
        if (_rcv) {
            EXPECT_EQ(0, lbm_rcv_delete(_rcv));
        }
        if (_ctx) {
            EXPECT_EQ(0, lbm_context_delete(_ctx));
        }
        UMPObjectPoolUtil::RemoveLine(RWCString(_topic), _line);
    }

    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<PoolLine*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        lbm_msg_retain(msg);
        const AllocationScope scope;
        FixMsgEvent* e = self->_line.createEvent(msg, self, self->_recvTS);
        e->body()->setTimeOfReceiving(self->_recvTS);
        self->sink(e);
        self->_lineAllocs += scope.count();
        return 0;
    }

    virtual void sink(FixMsgEvent* e) { _events.emplace_back(e); }

    void inject(const std::string& payload, lbm_uint_t seq = 1)
    {
        lbm_test_msg_t m{};
        m.type = LBM_MSG_DATA;
        m.sequence_number = seq;
        m.data = payload.data();
        m.len = payload.size();
        ASSERT_EQ(0, lbm_test_rcv_msg(_rcv, &m));
    }

    bool registerPool(size_t capacity) { return UMPObjectPoolUtil::RegisterObjectPool(RWCString(_topic), capacity, _sample); }
    size_t freeBodies() const { return _line.pool()->size(); }
    static FixMsgEventUMPImpl* ump(const FixMsgEvent& e) { return static_cast<FixMsgEventUMPImpl*>(e.body()); }
    // The pool holds that many bodies, each once; they are put back.
    void expectEachBodyOnceInPool(size_t capacity)
    {
        std::set<FixMsgEventImpl*> bodies;
        FixMsgEventImpl* b = nullptr;
        while (bodies.size() < capacity && UMPObjectPoolUtil::GetFromPool(_line.pool(), b)) bodies.insert(b);
        EXPECT_EQ(bodies.size(), capacity);
        for (FixMsgEventImpl* body : bodies) {
            FixMsgEventImplPtr p(body, QVExplicitInit{});
            FixMsgEvent back(p);
            p.unset();
        }
        EXPECT_EQ(freeBodies(), capacity);
    }

    std::string _topic;
    lbm_context_t* _ctx = nullptr;
    lbm_rcv_t* _rcv = nullptr;
    kre::fix::bin::Message _sample;
    nanotime_t _recvTS = 61 * Sec;
    // Allocations of the receive callbacks from event to sink, included.
    long _lineAllocs = 0;
    std::vector<std::unique_ptr<FixMsgEvent>> _events;
    UMPLinePool _line; // goes before the context: no event may outlive it here
};

struct RefusedCapacity {
    size_t capacity;
    const char* text;
};

TEST_F(PoolLine, RefusesCapacitiesTheRingCannotHold)
{
    const RefusedCapacity cases[] = {
        {12, "Object Pool capacity has to be a power of two. capacity passed: 12"},
        {3, "Object Pool capacity has to be a power of two. capacity passed: 3"},
        {0, "Object Pool capacity has to be at least 8. capacity passed: 0"},
        {1, "Object Pool capacity has to be at least 8. capacity passed: 1"},
        {2, "Object Pool capacity has to be at least 8. capacity passed: 2"},
        {4, "Object Pool capacity has to be at least 8. capacity passed: 4"},
    };
    for (const auto& c : cases) {
        QVScopedLogCapture capture;
        EXPECT_FALSE(registerPool(c.capacity)) << c.capacity;
        EXPECT_EQ(count(capture, QVLog::Error, c.text), 1u) << c.capacity;
        EXPECT_EQ(_line.pool(), nullptr);
        EXPECT_EQ(_line.sample(), nullptr);
    }
}

TEST_F(PoolLine, ALineMustBeKnownAndGetsOnePoolOnly)
{
    QVScopedLogCapture capture;
    EXPECT_FALSE(UMPObjectPoolUtil::RegisterObjectPool(RWCString("pool.none"), 8, _sample));
    EXPECT_EQ(count(capture, QVLog::Error, "Failed to find a matching context for topic pool.none"), 1u);
    UMPLinePool other;
    EXPECT_FALSE(UMPObjectPoolUtil::AddLine(RWCString(_topic), other));

    ASSERT_TRUE(registerPool(8));
    ObjPool* first = _line.pool();
    inject("8=FIX.4.2\x01" "35=D\x01");
    EXPECT_FALSE(registerPool(16));
    EXPECT_EQ(count(capture, QVLog::Error, "Object pool already registered for line " + _topic), 1u);
    EXPECT_EQ(_line.pool(), first);
    EXPECT_EQ(ump(*_events[0])->pool(), first);
    _events.clear();
    EXPECT_EQ(freeBodies(), 8u);
}

TEST_F(PoolLine, OverflowTakesHeapBodiesWithAWarningPerInterval)
{
    QVScopedLogCapture capture;
    ASSERT_TRUE(registerPool(1024));
    EXPECT_EQ(count(capture, QVLog::Info, "Registered Objectpool to line " + _topic + " of capacity: 1024"), 1u);
    const std::string payload = "8=FIX.4.2\x01" "35=D\x01";
    for (int i = 0; i < 1024; ++i) inject(payload, i + 1);
    std::set<const FixMsgEventImpl*> bodies;
    for (const auto& e : _events) {
        EXPECT_EQ(ump(*e)->pool(), _line.pool());
        EXPECT_EQ(e->encoding(), kre::fix::bin::TagValueGroup::ASCII);
        bodies.insert(e->body());
    }
    EXPECT_EQ(bodies.size(), 1024u);

    const std::string warning = "Cannot get a free FixMsgEvent from the object pool";
    EXPECT_EQ(count(capture, QVLog::Warning, warning), 0u);
    const nanotime_t times[] = {61 * Sec, 62 * Sec, 121 * Sec, 122 * Sec};
    const size_t warned[] = {1, 1, 1, 2}; // exactly the interval is not more than it
    for (int i = 0; i < 4; ++i) {
        _recvTS = times[i];
        inject(payload, 1025 + i);
        FixMsgEventUMPImpl* heap = ump(*_events.back());
        EXPECT_EQ(heap->pool(), nullptr);
        ASSERT_TRUE(heap->bFixMessage().isValid()); // a clone of the sample until parsed
        EXPECT_EQ(count(capture, QVLog::Warning, warning), warned[i]) << i;
    }
    EXPECT_EQ(count(capture, QVLog::Warning, "printed once for every 60 seconds"), 2u);
    _events.clear();
    EXPECT_EQ(freeBodies(), 1024u);
}

// A lasting backlog: the bodies made beyond the pool come back as spares
// (as many as the pool holds), and the next overflow takes them without
// the heap. The warning and the missing-body report count as before.
TEST_F(PoolLine, BodiesBeyondThePoolAreKeptForTheNextOverflow)
{
    QVScopedLogCapture capture;
    ASSERT_TRUE(registerPool(8));
    _events.reserve(64);
    const std::string payload = "8=FIX.4.2\x01" "35=D\x01";
    lbm_uint_t seq = 1;
    for (int i = 0; i < 20; ++i) inject(payload, seq++);
    std::set<const FixMsgEventImpl*> beyond;
    for (size_t i = 8; i < 20; ++i) {
        EXPECT_EQ(ump(*_events[i])->pool(), nullptr);
        EXPECT_EQ(ump(*_events[i])->spareOf(), _line.pool());
        beyond.insert(_events[i]->body());
    }
    _events.clear();
    EXPECT_EQ(freeBodies(), 8u);
    EXPECT_EQ(_line.pool()->spares(), 8u) << "no more spares than the pool holds";

    _lineAllocs = 0;
    for (int i = 0; i < 16; ++i) inject(payload, seq++);
    if (allocationsCounted()) {
        EXPECT_EQ(_lineAllocs, 0);
    }
    for (size_t i = 8; i < 16; ++i) {
        EXPECT_EQ(beyond.count(_events[i]->body()), 1u) << i;
        EXPECT_EQ(ump(*_events[i])->pool(), nullptr);
        EXPECT_EQ(std::string(_events[i]->msgStr(), _events[i]->msgLen()), payload);
        EXPECT_EQ(_events[i]->seqNo(), 20u + static_cast<lbm_uint_t>(i) + 1);
    }
    EXPECT_EQ(_line.pool()->spares(), 0u);
    EXPECT_EQ(count(capture, QVLog::Warning, "Cannot get a free FixMsgEvent"), 1u);
    _events.erase(_events.begin(), _events.begin() + 7);
    // One pooled body and the spares out at the end: only the pooled one is
    // reported; everything still out is deleted when it comes back.
    _line.destroy();
    EXPECT_EQ(count(capture, QVLog::Error, "All Events are not returned"), 1u);
    EXPECT_EQ(count(capture, QVLog::Error,
                    "All Events are not returned back to Object Pool. Pool Capacity: 8 Returned Events: 7"),
              1u);
    _events.clear();
}

TEST_F(PoolLine, ALineWithoutPoolBuildsPlainHeapBodiesQuietly)
{
    QVScopedLogCapture capture;
    inject("x");
    ASSERT_EQ(_events.size(), 1u);
    EXPECT_EQ(ump(*_events[0])->pool(), nullptr);
    EXPECT_EQ(_events[0]->encoding(), kre::fix::bin::TagValueGroup::ASCII);
    EXPECT_EQ(count(capture, QVLog::Warning, "Cannot get a free FixMsgEvent"), 0u);
}

TEST_F(PoolLine, TheBusMessageGoesWithTheLastEventSharingTheBody)
{
    ASSERT_TRUE(registerPool(8));
    inject("8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01");
    ASSERT_EQ(_events.size(), 1u);
    auto copy = std::make_unique<FixMsgEvent>(*_events[0]);
    FixMsgEventUMPImpl* body = ump(*copy);
    EXPECT_EQ(freeBodies(), 7u);

    _events.clear(); // the original dies first
    ASSERT_NE(body->lbmMsg(), nullptr);
    EXPECT_EQ(std::string(body->msgStr(), body->msgLen()), "8=FIX.4.2\x01" "35=D\x01" "55=IBM\x01");
    EXPECT_EQ(freeBodies(), 7u);

    // A handle on the body (as the engine keeps for a resting order) holds
    // the body, not the bus message: what it reads then is the message parsed
    // into the body's own buffer while handling, never the released bytes.
    ASSERT_TRUE(copy->bFixMessage().isValid());
    FixMsgEventImplPtr handle = copy->impl();
    copy.reset();
    EXPECT_EQ(body->lbmMsg(), nullptr);
    EXPECT_EQ(body->msgStr(), nullptr);
    EXPECT_EQ(body->msgLen(), 0u);
    std::string symbol;
    ASSERT_TRUE(handle->bFixMessage().isValid());
    EXPECT_TRUE(handle->bFixMessage()->getPair(55, symbol));
    EXPECT_EQ(symbol, "IBM");
    EXPECT_EQ(freeBodies(), 7u);
    {
        FixMsgEvent again(handle);
        handle.unset();
    }
    EXPECT_EQ(freeBodies(), 8u);
}

// A message takes the body given back last, still in the cache, not the
// one that has waited longest; bodies given back together come out latest
// first, ahead of those that were free already.
TEST_F(PoolLine, TheBodyGivenBackLastIsTakenFirst)
{
    ASSERT_TRUE(registerPool(8));
    for (int i = 0; i < 3; ++i) inject("8=FIX.4.2\x01" "35=D\x01", i + 1);
    ASSERT_EQ(_events.size(), 3u);
    FixMsgEventImpl* const first = _events[0]->body();
    FixMsgEventImpl* const second = _events[1]->body();
    FixMsgEventImpl* const third = _events[2]->body();
    _events[1].reset();
    inject("8=FIX.4.2\x01" "35=D\x01", 4);
    ASSERT_EQ(_events.size(), 4u);
    EXPECT_EQ(_events[3]->body(), second);
    _events[0].reset();
    _events[2].reset();
    _events[3].reset();
    std::vector<FixMsgEventImpl*> bodiesOut;
    for (FixMsgEventImpl* expected : {second, third, first}) {
        FixMsgEventImpl* taken = nullptr;
        ASSERT_TRUE(UMPObjectPoolUtil::GetFromPool(_line.pool(), taken));
        EXPECT_EQ(taken, expected);
        FixMsgEventImplPtr p(taken, QVExplicitInit{});
        UMPObjectPoolUtil::ReturnToPool(p);
        ASSERT_TRUE(UMPObjectPoolUtil::GetFromPool(_line.pool(), taken));
        EXPECT_EQ(taken, expected) << "given back and taken again at once";
        bodiesOut.push_back(taken);
    }
    for (FixMsgEventImpl* b : bodiesOut) {
        FixMsgEventImplPtr p(b, QVExplicitInit{});
        UMPObjectPoolUtil::ReturnToPool(p);
    }
    EXPECT_EQ(freeBodies(), 8u);
}

TEST_F(PoolLine, DestroyReportsMissingBodiesAndLateOnesAreDeleted)
{
    ASSERT_TRUE(registerPool(8));
    for (int i = 0; i < 3; ++i) inject("8=FIX.4.2\x01" "35=D\x01", i + 1);
    QVScopedLogCapture capture;
    _line.destroy();
    EXPECT_EQ(count(capture, QVLog::Error, "All Events are not returned back to Object Pool. Pool Capacity: 8 Returned Events: 5"), 1u);
    EXPECT_EQ(_line.pool(), nullptr);
    // The three bodies out come back to a closed ring and are deleted (the
    // last of them takes the ring with it).
    _events.clear();
}

std::string binaryBytes(const char* symbol)
{
    kre::fix::bin::Message m;
    m.setPair(35, "D");
    m.setPair(55, symbol);
    return m.asBinBuffer();
}

std::string symbolOf(const QVManagedPointer<ZVFixMessage>& m)
{
    std::string v;
    return m && m->getField(55, v) ? v : "-";
}

std::string symbolOf(const QVManagedPointer<kre::fix::bin::Message>& m)
{
    std::string v;
    return m && m->getPair(55, v) ? v : "-";
}

struct RefillCase {
    const char* name;
    std::string bytes;
    bool textFirst;
    const char* symbol;      // in both forms, "-" for none
    bool sameBinaryObject;   // the kept object was reloaded in place
    const char* critical;    // the one Critical line, "" for none
};

// A pooled body served one message in both forms, then refilled: whichever
// form is asked first, both are the new message's.
TEST_F(PoolLine, ARefilledBodyServesTheNewMessageOnly)
{
    ASSERT_TRUE(registerPool(8));
    const std::string text = "8=FIX.4.2\x01" "35=D\x01" "55=MSFT\x01";
    std::string bad = binaryBytes("X");
    bad.resize(8);
    bad += "\xFF\xFF\xFF";
    const RefillCase cases[] = {
        {"binary, text first", binaryBytes("MSFT"), true, "MSFT", true, ""},
        {"binary, binary first", binaryBytes("MSFT"), false, "MSFT", true, ""},
        {"text, text first", text, true, "MSFT", true, ""},
        {"text, binary first", text, false, "MSFT", false, ""},
        {"bad binary, text first", bad, true, "-", false,
         "received an invalid message, wire format was BFIX, user was requiring SFIX object. the raw buffer was : "},
        {"bad binary, binary first", bad, false, "-", false,
         "Received an Invalid Message. Wire format was BFIX, user was requiring BFIX object. Raw Buffer : "},
    };
    lbm_uint_t seq = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        inject(binaryBytes("IBM"), seq++);
        FixMsgEventImpl* body = _events.back()->body();
        ASSERT_EQ(symbolOf(_events.back()->bFixMessage()), "IBM");
        ASSERT_EQ(symbolOf(_events.back()->fixMessage()), "IBM");
        const kre::fix::bin::Message* kept = _events.back()->bFixMessage().get();
        _events.clear();
        // Round the ring until that body is filled again.
        for (int i = 0; i < 8; ++i) {
            inject(c.bytes, seq++);
            if (_events.back()->body() == body) break;
            _events.clear();
        }
        ASSERT_EQ(_events.back()->body(), body);
        FixMsgEvent& e = *_events.back();
        QVScopedLogCapture capture;
        if (c.textFirst) {
            EXPECT_EQ(symbolOf(e.fixMessage()), c.symbol);
            EXPECT_EQ(symbolOf(e.bFixMessage()), c.symbol);
        } else {
            EXPECT_EQ(symbolOf(e.bFixMessage()), c.symbol);
            EXPECT_EQ(symbolOf(e.fixMessage()), c.symbol);
        }
        if (c.sameBinaryObject) {
            EXPECT_EQ(e.bFixMessage().get(), kept);
        }
        EXPECT_EQ(count(capture, QVLog::Critical, ""), *c.critical ? 1u : 0u);
        if (*c.critical) {
            EXPECT_EQ(count(capture, QVLog::Critical, c.critical), 1u);
        }
        EXPECT_EQ(static_cast<bool>(e.bFixMessageUsingPool()), std::string(c.symbol) != "-");
        _events.clear();
    }
    EXPECT_EQ(freeBodies(), 8u);
}

// Each event goes as soon as its message has been read in binary form.
class PoolLineReading : public PoolLine {
protected:
    void sink(FixMsgEvent* e) override
    {
        if (symbolOf(e->bFixMessage()) != "IBM") ++_unread;
        delete e;
    }
    size_t _unread = 0;
};

// Once each pooled body has served a message, a message takes its event and
// its body, is read and gives both back without the heap.
TEST_F(PoolLineReading, OnceWarmAMessageNeedsNoHeap)
{
    if (!allocationsCounted()) GTEST_SKIP() << "allocations are counted only without sanitizers";
    ASSERT_TRUE(registerPool(8));
    const std::string bytes = binaryBytes("IBM");
    for (int i = 0; i < 8; ++i) inject(bytes, i + 1);
    _lineAllocs = 0;
    for (int i = 0; i < 64; ++i) inject(bytes, i + 9);
    EXPECT_EQ(_lineAllocs, 0);
    EXPECT_EQ(_unread, 0u);
    EXPECT_EQ(freeBodies(), 8u);
}

// The last event and the last handle on one pooled body let go at the same
// moment on two threads, round after round: the body is queued back exactly
// once each time.
TEST_F(PoolLine, LastReleasesOnTwoThreadsConcurrency)
{
    ASSERT_TRUE(registerPool(8));
    constexpr int Rounds = 3000;
    std::unique_ptr<FixMsgEvent> event;
    BFixProxyPtr handle;
    std::barrier sync(3);
    std::atomic<bool> done{false};
    std::thread dropEvent([&] {
        for (;;) {
            sync.arrive_and_wait();
            if (done.load()) return;
            event.reset();
            sync.arrive_and_wait();
        }
    });
    std::thread dropHandle([&] {
        for (;;) {
            sync.arrive_and_wait();
            if (done.load()) return;
            handle = BFixProxyPtr();
            sync.arrive_and_wait();
        }
    });
    const std::string bytes = binaryBytes("IBM");
    size_t wrong = 0;
    for (int i = 0; i < Rounds; ++i) {
        inject(bytes, i + 1);
        event = std::move(_events.back());
        _events.clear();
        handle = event->bFixMessageUsingPool();
        ASSERT_TRUE(handle);
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        if (freeBodies() != 8u) ++wrong;
    }
    done.store(true);
    sync.arrive_and_wait();
    dropEvent.join();
    dropHandle.join();
    EXPECT_EQ(wrong, 0u);
    expectEachBodyOnceInPool(8);
}

// The context thread takes bodies while many threads drop the last
// references of their copies: every body comes back exactly once.
class PoolLineConcurrency : public PoolLine {
protected:
    static constexpr int Workers = 4;

    void SetUp() override
    {
        PoolLine::SetUp();
        for (int i = 0; i < Workers; ++i) _threads.emplace_back([this, i] { drop(i); });
    }

    void sink(FixMsgEvent* e) override
    {
        std::unique_ptr<FixMsgEvent> events[Workers];
        for (int i = 1; i < Workers; ++i) events[i] = std::make_unique<FixMsgEvent>(*e);
        events[0].reset(e);
        std::lock_guard<std::mutex> g(_lock);
        for (int i = 0; i < Workers; ++i) _inbox[i].push_back(std::move(events[i]));
        _cv.notify_all();
    }

    void drop(int i)
    {
        for (;;) {
            std::unique_ptr<FixMsgEvent> e;
            {
                std::unique_lock<std::mutex> g(_lock);
                _cv.wait(g, [&] { return _done || !_inbox[i].empty(); });
                if (_inbox[i].empty()) return;
                e = std::move(_inbox[i].front());
                _inbox[i].pop_front();
            }
            e.reset();
        }
    }

    void stopWorkers()
    {
        {
            std::lock_guard<std::mutex> g(_lock);
            _done = true;
        }
        _cv.notify_all();
        for (auto& t : _threads) t.join();
        _threads.clear();
    }

    void TearDown() override
    {
        if (!_threads.empty()) stopWorkers();
        PoolLine::TearDown();
    }

    std::mutex _lock;
    std::condition_variable _cv;
    std::deque<std::unique_ptr<FixMsgEvent>> _inbox[Workers];
    bool _done = false;
    std::vector<std::thread> _threads;
};

TEST_F(PoolLineConcurrency, NoBodyLostNoneQueuedTwice)
{
    ASSERT_TRUE(registerPool(8));
    QVScopedLogCapture capture;
    for (int i = 0; i < 3000; ++i) inject("8=FIX.4.2\x01" "35=D\x01", i + 1);
    stopWorkers();
    EXPECT_EQ(freeBodies(), 8u);
    expectEachBodyOnceInPool(8);
    _line.destroy();
    EXPECT_EQ(count(capture, QVLog::Error, "All Events are not returned"), 0u);
}

} // namespace
