#include <kre/kreApp/core/ThreadImpl.h>

#include <app/base/App.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <ZV/utility/core/test-support/ThreadCount.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::ptrdiff_t indexOf(const std::vector<std::string>& texts, const std::string& text)
{
    const auto it = std::find(texts.begin(), texts.end(), text);
    return it == texts.end() ? -1 : it - texts.begin();
}

bool logged(const QVScopedLogCapture& capture, const std::string& text)
{
    return indexOf(capture.texts(), text) >= 0;
}

// A functor that holds the worker until released.
class Blocker {
public:
    RWFunctor0 functor()
    {
        return RWFunctor0([this] {
            std::unique_lock<std::mutex> l(_mutex);
            _entered = true;
            _cond.notify_all();
            _cond.wait(l, [this] { return _released; });
        });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> l(_mutex);
        return _cond.wait_for(l, 20s, [this] { return _entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> l(_mutex);
        _released = true;
        _cond.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _cond;
    bool _entered = false;
    bool _released = false;
};

// Functors record their number; read after stop(), which joins the worker.
class Recorder {
public:
    RWFunctor0 functor(int id)
    {
        return RWFunctor0([this, id] {
            std::lock_guard<std::mutex> l(_mutex);
            _ran.push_back(id);
        });
    }
    std::vector<int> ran() const
    {
        std::lock_guard<std::mutex> l(_mutex);
        return _ran;
    }

private:
    mutable std::mutex _mutex;
    std::vector<int> _ran;
};

const std::string StopLinePrefix = "Thread::stop() is called, about to close the queue now, there are ";

std::string stopLine(size_t left) { return StopLinePrefix + std::to_string(left) + " elements left in the queue"; }

QVNetThreadMonitor& monitor() { return QVNetThreadMonitor::instance(); }

using zvtest::threadsInProcess;

void resetMonitor()
{
    monitor().stop();
    monitor().clear();
    monitor().setThreadTimeout(QVNetThreadMonitor::DefaultTimeout);
}

template <class Traits>
class WorkerConcurrency : public testing::Test {
protected:
    using Worker = ThreadT<Traits>;

    void SetUp() override
    {
        resetMonitor();
        App::resetShutdown();
    }
    void TearDown() override
    {
        resetMonitor();
        App::resetShutdown();
    }

    // A set-up functor that tells on which thread the worker runs.
    Thread::SetupFunctor recordWorkerId()
    {
        return [this] {
            std::lock_guard<std::mutex> l(_idMutex);
            _workerId = std::this_thread::get_id();
            return true;
        };
    }
    std::thread::id workerId()
    {
        std::lock_guard<std::mutex> l(_idMutex);
        return _workerId;
    }
    // The worker has registered and is about to wait in its first read.
    bool waitIdle()
    {
        const bool registered = waitUntil([this] {
            const std::thread::id id = workerId();
            return id != std::thread::id() && monitor().isRegistered(id);
        });
        std::this_thread::sleep_for(20ms);
        return registered;
    }

    // Starts the worker and holds it in the blocker's functor.
    static void startHeld(Worker& worker_, Blocker& blocker_)
    {
        worker_.start();
        ASSERT_TRUE(worker_.enqueue(blocker_.functor(), 0));
        ASSERT_TRUE(blocker_.waitEntered());
    }

    std::mutex _idMutex;
    std::thread::id _workerId;
};

using Kinds = testing::Types<CompatibleThreadTraits, NewThreadTraits, LowLatencyThreadTraits>;

template <class Traits>
constexpr bool isLowLatency = Traits::Kind == ThreadTypeTraits::LowLatencyThread;

const char* kindName(ThreadTypeTraits::Enum kind)
{
    switch (kind) {
    case ThreadTypeTraits::CompatibleThread: return "CompatibleThread";
    case ThreadTypeTraits::NewThread: return "NewThread";
    case ThreadTypeTraits::LowLatencyThread: return "LowLatencyThread";
    }
    return "";
}
TYPED_TEST_SUITE(WorkerConcurrency, Kinds);

TYPED_TEST(WorkerConcurrency, KindValueAndName)
{
    using Worker = typename TestFixture::Worker;
    const typename Worker::Ptr worker(new Worker(0, Thread::SetupFunctor()), QVExplicitInit());
    // Owners hold workers through the interface; the last release deletes through it.
    const Thread::Ptr asThread(worker);
    const ThreadType kind = asThread->type();
    EXPECT_EQ(kind.value(), TypeParam::Kind);
    EXPECT_EQ(kind.enumType(), ThreadType::enumType());
    EXPECT_EQ(kind.asString(), kindName(TypeParam::Kind));
    EXPECT_EQ(asThread->size(), 0u);
    asThread->start();
    asThread->stop();
}

TYPED_TEST(WorkerConcurrency, FunctorsQueuedBeforeStartRunAfterIt)
{
    Recorder recorder;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    const long priorities[] = {1, 5, 3, 5};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(worker.enqueue(recorder.functor(i), priorities[i]));
    EXPECT_EQ(worker.size(), 4u);
    EXPECT_TRUE(recorder.ran().empty());

    worker.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ran().size() == 4; }));
    worker.stop();
    // Compatible: by priority, equal priorities as queued; the others: as queued.
    const std::vector<int> expected = TypeParam::Kind == ThreadTypeTraits::CompatibleThread
                                          ? std::vector<int>{1, 3, 2, 0}
                                          : std::vector<int>{0, 1, 2, 3};
    EXPECT_EQ(recorder.ran(), expected);
}

TYPED_TEST(WorkerConcurrency, SizeCountsTheRunningFunctor)
{
    Blocker blocker;
    Recorder recorder;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    this->startHeld(worker, blocker);
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    ASSERT_TRUE(worker.enqueue(recorder.functor(2), 0));
    EXPECT_EQ(worker.size(), 3u);
    blocker.release();
    EXPECT_TRUE(waitUntil([&] { return worker.size() == 0; }));
    worker.stop();
    EXPECT_EQ(recorder.ran(), (std::vector<int>{1, 2}));
}

TYPED_TEST(WorkerConcurrency, SetupFunctorRunsOnceOnTheWorkerWhateverItAnswers)
{
    struct Case {
        const char* name;
        bool empty;
        bool answer;
    };
    for (const Case& c : {Case{"empty", true, false}, Case{"false", false, false}, Case{"true", false, true}}) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        int calls = 0;
        std::thread::id setupThread;
        std::thread::id functorThread;
        Thread::SetupFunctor setup;
        if (!c.empty) {
            setup = [&, answer = c.answer] {
                std::lock_guard<std::mutex> l(m);
                ++calls;
                setupThread = std::this_thread::get_id();
                return answer;
            };
        }
        typename TestFixture::Worker worker(0, setup);
        bool ran = false;
        ASSERT_TRUE(worker.enqueue(RWFunctor0([&] {
                                       std::lock_guard<std::mutex> l(m);
                                       functorThread = std::this_thread::get_id();
                                       ran = true;
                                   }),
                                   0));
        worker.start();
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> l(m);
            return ran;
        }));
        worker.stop();
        EXPECT_EQ(calls, c.empty ? 0 : 1);
        if (!c.empty) {
            EXPECT_EQ(setupThread, functorThread);
        }
        EXPECT_NE(functorThread, std::this_thread::get_id());
    }
}

TYPED_TEST(WorkerConcurrency, StopWhileBusyLeavesTheWaitingFunctorsUnrun)
{
    QVScopedLogCapture capture;
    Blocker blocker;
    Recorder recorder;
    const auto token = std::make_shared<int>(0);
    {
        typename TestFixture::Worker worker(0, this->recordWorkerId());
        this->startHeld(worker, blocker);
        for (int i = 0; i < 5; ++i) {
            RWFunctor0 f = recorder.functor(i);
            ASSERT_TRUE(worker.enqueue(RWFunctor0([f, token] { f(); }), 0));
        }
        EXPECT_EQ(token.use_count(), 6);

        // stop() joins the worker, which the blocker holds.
        std::thread stopper([&] { worker.stop(); });
        EXPECT_TRUE(waitUntil([&] { return logged(capture, stopLine(5)); }));
        blocker.release();
        stopper.join();

        EXPECT_TRUE(recorder.ran().empty());
        const auto texts = capture.texts();
        EXPECT_GE(indexOf(texts, "thread is terminated"), 0);
        EXPECT_LT(indexOf(texts, "closing thread..."), 0);
        EXPECT_TRUE(monitor().isRegistered(this->workerId())) << "left by the running flag: still registered";
        EXPECT_EQ(worker.size(), 5u) << "the queue keeps them until destruction";
        EXPECT_EQ(token.use_count(), 6);
    }
    EXPECT_EQ(token.use_count(), 1) << "destruction releases them unrun";
    EXPECT_TRUE(recorder.ran().empty());
}

TYPED_TEST(WorkerConcurrency, StopWhileIdleClosesAndUnregisters)
{
    QVScopedLogCapture capture;
    typename TestFixture::Worker worker(0, this->recordWorkerId());
    worker.start();
    ASSERT_TRUE(this->waitIdle());
    worker.stop();

    const auto texts = capture.texts();
    const auto stopAt = indexOf(texts, stopLine(0));
    const auto closingAt = indexOf(texts, "closing thread...");
    const auto terminatedAt = indexOf(texts, "thread is terminated");
    EXPECT_GE(stopAt, 0);
    EXPECT_GT(closingAt, stopAt);
    EXPECT_GT(terminatedAt, closingAt);
    EXPECT_FALSE(monitor().isRegistered(this->workerId()));
    for (const QVLogRecord& r : capture.records()) EXPECT_EQ(r.priority, QVLog::Info) << r.text;
}

TYPED_TEST(WorkerConcurrency, EnqueueAfterStopIsRefusedAndLogged)
{
    QVScopedLogCapture capture;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    worker.start();
    worker.stop();
    capture.clear();

    bool ran = false;
    RWFunctor0 f([&ran] { ran = true; });
    EXPECT_FALSE(worker.enqueue(f, 3));
    EXPECT_EQ(f.body()->references(), 1) << "the caller's functor keeps its body alone";
    EXPECT_EQ(worker.size(), 0u);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, QVLog::Error);
    const char* closedText =
        TypeParam::Kind == ThreadTypeTraits::NewThread ? "QVPCQueue is closed" : "Buffer is closed";
    EXPECT_EQ(records[0].text, std::string("Thread::enqueue") + closedText);
    EXPECT_FALSE(ran);
}

TYPED_TEST(WorkerConcurrency, ProducerBlockedOnAFullQueueIsRefusedByStop)
{
    QVScopedLogCapture capture;
    Blocker blocker;
    Recorder recorder;
    // The smallest queue of each kind: the ring has at least 8 slots.
    const unsigned long capacity = isLowLatency<TypeParam> ? 8 : 1;
    typename TestFixture::Worker worker(capacity, Thread::SetupFunctor());
    this->startHeld(worker, blocker);
    for (unsigned long i = 0; i < capacity; ++i) ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0)) << "fills the queue";

    std::atomic<int> result{-1};
    std::thread producer([&] { result = worker.enqueue(recorder.functor(2), 0) ? 1 : 0; });
    // Give the producer time to block; a producer that comes after the close is refused all the same.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(result.load(), -1) << "waits while the queue is full";
    std::thread stopper([&] { worker.stop(); });
    // A producer that never returns would leave the test with its thread running: it ends the test.
    if (!waitUntil([&] { return result.load() != -1; })) {
        ADD_FAILURE() << "the producer still waits after the close";
        std::terminate();
    }
    producer.join();
    EXPECT_EQ(result.load(), 0);
    blocker.release();
    stopper.join();
    EXPECT_TRUE(recorder.ran().empty());
    // The ring counts the producer that waited for a slot.
    EXPECT_TRUE(logged(capture, stopLine(capacity + (isLowLatency<TypeParam> ? 1 : 0))));
    const char* closedText =
        TypeParam::Kind == ThreadTypeTraits::NewThread ? "QVPCQueue is closed" : "Buffer is closed";
    EXPECT_TRUE(logged(capture, std::string("Thread::enqueue") + closedText));
}

TYPED_TEST(WorkerConcurrency, NeverStartedWorkerEndsItsThreadWhenStoppedOrDestroyed)
{
    struct Case {
        const char* name;
        bool stop;
    };
    for (const Case& c : {Case{"destroyed", false}, Case{"stopped, then destroyed", true}}) {
        SCOPED_TRACE(c.name);
        const size_t before = threadsInProcess();
        std::atomic<int> setups{0};
        Recorder recorder;
        {
            typename TestFixture::Worker worker(0, [&setups] {
                ++setups;
                return true;
            });
            ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
            if (c.stop) {
                std::atomic<bool> stopped{false};
                std::thread stopper([&] {
                    worker.stop();
                    stopped = true;
                });
                EXPECT_TRUE(waitUntil([&] { return stopped.load(); })) << "stop() waits for a worker held at the gate";
                if (!stopped) worker.start(); // lets the stuck stop() return, so that the test reports
                stopper.join();
                EXPECT_FALSE(worker.enqueue(recorder.functor(2), 0));
            }
        }
        EXPECT_TRUE(waitUntil([&] { return threadsInProcess() == before; })) << "the worker's thread has ended";
        EXPECT_EQ(setups.load(), 0) << "a worker never started does not begin";
        EXPECT_TRUE(recorder.ran().empty());
    }
}

// What a worker ended by an exception leaves: a closed queue that refuses
// work, with what it held, and a shutdown request.
template <class Worker>
void expectEndedByAnException(Worker& worker_, Recorder& recorder_, const QVScopedLogCapture& capture_)
{
    EXPECT_FALSE(worker_.enqueue(recorder_.functor(2), 0)) << "no work is accepted that nothing would run";
    EXPECT_EQ(worker_.size(), 1u);
    EXPECT_TRUE(logged(capture_, "Thread::run: the queue is closed with 1 elements left in it; "
                                 "shutting the application down"));
    EXPECT_TRUE(App::shutdownRequested());
    EXPECT_EQ(App::shutdownCode(), -1);
}

TYPED_TEST(WorkerConcurrency, EscapingExceptionEndsTheWorker)
{
    QVScopedLogCapture capture;
    Recorder recorder;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    ASSERT_TRUE(worker.enqueue(RWFunctor0([] { throw std::runtime_error("boom"); }), 0));
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    worker.start();
    const std::string ended = "thread ended by an exception: boom";
    ASSERT_TRUE(waitUntil([&] { return logged(capture, ended); }));
    expectEndedByAnException(worker, recorder, capture);
    worker.stop();

    const auto texts = capture.texts();
    const auto runAt = indexOf(texts, "Thread::run: boom");
    const auto rethrowAt = indexOf(texts, "about to rethrow the exception to the outer callers");
    EXPECT_GE(runAt, 0);
    EXPECT_EQ(rethrowAt, runAt + 1);
    EXPECT_GT(indexOf(texts, ended), rethrowAt);
    EXPECT_LT(indexOf(texts, "thread is terminated"), 0);
    EXPECT_GE(indexOf(texts, stopLine(1)), 0);
    for (const QVLogRecord& r : capture.records()) {
        if (r.text == texts[runAt] || r.text == texts[rethrowAt]) {
            EXPECT_EQ(r.priority, QVLog::Error);
        }
    }
    EXPECT_TRUE(recorder.ran().empty()) << "no further functor runs";
}

TYPED_TEST(WorkerConcurrency, EmptyFunctorIsRefusedWithOneError)
{
    QVScopedLogCapture capture;
    Recorder recorder;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    worker.start();
    RWFunctor0 empty;
    EXPECT_FALSE(worker.enqueue(empty, 0));
    EXPECT_EQ(worker.size(), 0u);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, QVLog::Error);
    EXPECT_EQ(records[0].text, "Thread::enqueueInvalid pointer");
    // The worker is not ended by it.
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    EXPECT_TRUE(waitUntil([&] { return recorder.ran().size() == 1; }));
    worker.stop();
    EXPECT_FALSE(App::shutdownRequested());
}

TYPED_TEST(WorkerConcurrency, SetupExceptionIsLoggedAndGivesTheGateBack)
{
    QVScopedLogCapture capture;
    Recorder recorder;
    typename TestFixture::Worker worker(0, [] () -> bool { throw std::runtime_error("no set-up"); });
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return logged(capture, "thread ended by an exception: no set-up"); }));
    expectEndedByAnException(worker, recorder, capture);
    worker.stop();
    const auto texts = capture.texts();
    const auto runAt = indexOf(texts, "Thread::run: no set-up");
    ASSERT_GE(runAt, 0);
    EXPECT_EQ(indexOf(texts, "about to rethrow the exception to the outer callers"), runAt + 1);
    for (const QVLogRecord& r : capture.records()) {
        if (r.text == texts[runAt]) {
            EXPECT_EQ(r.priority, QVLog::Error);
        }
    }
    EXPECT_TRUE(recorder.ran().empty());
    EXPECT_LT(indexOf(texts, "thread is terminated"), 0);
}

TYPED_TEST(WorkerConcurrency, InterruptIsLoggedAndTheWorkerGoesOn)
{
    QVScopedLogCapture capture;
    Recorder recorder;
    typename TestFixture::Worker worker(0, Thread::SetupFunctor());
    ASSERT_TRUE(worker.enqueue(RWFunctor0([] { throw typename TypeParam::InterruptException(); }), 0));
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ran().size() == 1; }));
    EXPECT_EQ(worker.size(), 0u) << "not busy after the interrupted functor";
    worker.stop();
    EXPECT_TRUE(logged(capture, "thread has been interrupted, continue..."));
}

TYPED_TEST(WorkerConcurrency, CloseExceptionFromAFunctorEndsTheWorkerAsAClose)
{
    QVScopedLogCapture capture;
    Recorder recorder;
    typename TestFixture::Worker worker(0, this->recordWorkerId());
    ASSERT_TRUE(worker.enqueue(RWFunctor0([] { throw typename TypeParam::CloseException(); }), 0));
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return logged(capture, "thread is terminated"); }));
    const auto texts = capture.texts();
    EXPECT_GE(indexOf(texts, "closing thread..."), 0);
    EXPECT_LT(indexOf(texts, "closing thread..."), indexOf(texts, "thread is terminated"));
    EXPECT_FALSE(monitor().isRegistered(this->workerId()));
    EXPECT_EQ(worker.size(), 1u) << "the queue is still open with the functor in it";
    worker.stop();
    EXPECT_TRUE(recorder.ran().empty());
}

TYPED_TEST(WorkerConcurrency, IdleWorkerReportsToAStartedMonitor)
{
    monitor().setThreadTimeout(QVNetTimeValue(0, 100000));
    monitor().start();
    Recorder recorder;
    typename TestFixture::Worker worker(0, this->recordWorkerId());
    worker.start();
    ASSERT_TRUE(waitUntil([&] {
        const std::thread::id id = this->workerId();
        return id != std::thread::id() && monitor().heartbeats(id) >= 3;
    })) << "one report per half time-out while idle";
    const unsigned long before = monitor().heartbeats(this->workerId());
    ASSERT_TRUE(worker.enqueue(recorder.functor(1), 0));
    EXPECT_TRUE(waitUntil([&] { return monitor().heartbeats(this->workerId()) > before; })) << "one per functor";
    worker.stop();
    EXPECT_EQ(recorder.ran(), std::vector<int>{1});
}

TYPED_TEST(WorkerConcurrency, ManyProducers)
{
    std::atomic<int> runs{0};
    typename TestFixture::Worker worker(64, Thread::SetupFunctor());
    worker.start();
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) EXPECT_TRUE(worker.enqueue(RWFunctor0([&runs] { ++runs; }), i % 3));
        });
    }
    for (auto& t : producers) t.join();
    EXPECT_TRUE(waitUntil([&] { return runs.load() == 2000; }));
    worker.stop();
    EXPECT_EQ(runs.load(), 2000);
}

// Time-outs are checked on the computation: the waits themselves last seconds.
class WorkerTimeouts : public testing::Test {
protected:
    void SetUp() override { resetMonitor(); }
    void TearDown() override { resetMonitor(); }
};

TEST_F(WorkerTimeouts, ReadWaitsHalfTheMonitorTimeout)
{
    struct Case {
        QVNetTimeValue timeout;
        unsigned long readMs;
    };
    const Case cases[] = {
        {{10, 0}, 5000}, {{60, 0}, 30000}, {{1, 500000}, 750}, {{0, 999999}, 499}, {{0, 1999}, 0}, {{0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timeout.seconds()) + "s " + std::to_string(c.timeout.microseconds()) + "us");
        EXPECT_EQ(CompatibleThreadTraits::nextTimeout(c.timeout), c.readMs);
        EXPECT_EQ(NewThreadTraits::nextTimeout(c.timeout), c.readMs);
    }
}

TEST_F(WorkerTimeouts, WithoutARunningMonitorLaterReadsWaitAtLeastHalfAMinute)
{
    struct Case {
        QVNetTimeValue configured;
        QVNetTimeValue refreshed;
    };
    const Case cases[] = {
        {{10, 0}, {60, 0}},
        {{59, 999999}, {60, 0}},
        {{60, 0}, {60, 0}},
        {{120, 500}, {120, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.configured.seconds()));
        monitor().setThreadTimeout(c.configured);
        const QVNetTimeValue refreshed = ThreadTraitsBase::refreshTimeout(monitor());
        EXPECT_EQ(refreshed, c.refreshed);
    }
    // With 10 s configured: the first read waits 5 s, every later one 30 s.
    monitor().setThreadTimeout(QVNetTimeValue(10, 0));
    EXPECT_EQ(NewThreadTraits::nextTimeout(monitor().threadTimeout()), 5000u);
    EXPECT_EQ(NewThreadTraits::nextTimeout(ThreadTraitsBase::refreshTimeout(monitor())), 30000u);
}

TEST_F(WorkerTimeouts, ARunningMonitorAnswersEachReportWithTheNextTimeout)
{
    monitor().setThreadTimeout(QVNetTimeValue(10, 0));
    monitor().start();
    monitor().registerThread("");
    EXPECT_EQ(ThreadTraitsBase::refreshTimeout(monitor()), QVNetTimeValue(10, 0)) << "not raised to a minute";
    EXPECT_EQ(monitor().heartbeats(std::this_thread::get_id()), 1u);
    monitor().unregisterThread();
}

TEST(WorkerQueues, CapacityZero)
{
    EXPECT_EQ(NewThreadTraits::makeQueue(0).maxElements(), 2147483647u);
    EXPECT_EQ(NewThreadTraits::makeQueue(7).maxElements(), 7u);
    EXPECT_EQ(NewThreadTraits::makeQueue(7).minElements(), 0u);
    EXPECT_EQ(CompatibleThreadTraits::makeQueue(0).capacity(), 0u) << "no limit";
    EXPECT_EQ(CompatibleThreadTraits::makeQueue(7).capacity(), 7u);
}

// The low-latency kind: what its ring adds to the shared shape.
class LowLatencyWorkerConcurrency : public testing::Test {
protected:
    using Worker = ThreadT<LowLatencyThreadTraits>;
    void SetUp() override { resetMonitor(); }
    void TearDown() override { resetMonitor(); }
};

TEST_F(LowLatencyWorkerConcurrency, CapacityIsZeroOrAPowerOfTwoOfAtLeastEight)
{
    EXPECT_EQ(LowLatencyThreadTraits::makeQueue(0).capacity(), 8388608u);
    for (unsigned long ok : {8ul, 16ul, 1024ul}) EXPECT_EQ(LowLatencyThreadTraits::makeQueue(ok).capacity(), ok);
    // Other sizes would overlap slots: refused before any thread exists.
    for (unsigned long bad : {1ul, 4ul, 7ul, 12ul, 100ul, 1000ul})
        EXPECT_THROW(Worker(bad, Thread::SetupFunctor()), std::invalid_argument) << bad;
    EXPECT_THROW(Worker(4294967296ul, Thread::SetupFunctor()), std::bad_alloc);
}

TEST_F(LowLatencyWorkerConcurrency, EnqueueMovesTheBodyIntoTheRing)
{
    Recorder recorder;
    Worker worker(8, Thread::SetupFunctor());
    RWFunctor0 f = recorder.functor(1);
    const RWFunctor0::Body* body = f.body();
    ASSERT_TRUE(worker.enqueue(f, 0));
    EXPECT_FALSE(f.isValid()) << "the caller's object is left empty";
    EXPECT_EQ(body->references(), 1) << "the ring holds the caller's reference, no copy";
    EXPECT_EQ(worker.size(), 1u);
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.ran().size() == 1; }));
    worker.stop();
}

TEST_F(LowLatencyWorkerConcurrency, TwoProducersKeepTheirOwnOrder)
{
    constexpr int PerProducer = 5000;
    std::mutex m;
    std::vector<std::pair<int, int>> ran;
    Blocker blocker;
    // A small ring: the producers also wait on a full one.
    Worker worker(64, Thread::SetupFunctor());
    worker.start();
    ASSERT_TRUE(worker.enqueue(blocker.functor(), 0));
    ASSERT_TRUE(blocker.waitEntered());
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < PerProducer; ++i) {
                RWFunctor0 f([&m, &ran, p, i] {
                    std::lock_guard<std::mutex> l(m);
                    ran.emplace_back(p, i);
                });
                EXPECT_TRUE(worker.enqueue(f, PerProducer - i));
            }
        });
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(worker.size(), 64u) << "the ring is full and the producers wait";
    blocker.release();
    for (auto& t : producers) t.join();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> l(m);
        return ran.size() == 2 * PerProducer;
    }));
    worker.stop();
    int next[2] = {0, 0};
    for (const auto& [p, i] : ran) {
        EXPECT_EQ(i, next[p]) << "producer " << p;
        next[p] = i + 1;
    }
}

TEST_F(LowLatencyWorkerConcurrency, FullRingHoldsTheProducerUntilTheWorkerReads)
{
    Blocker blocker;
    Recorder recorder;
    Worker worker(8, Thread::SetupFunctor());
    worker.start();
    ASSERT_TRUE(worker.enqueue(blocker.functor(), 0));
    ASSERT_TRUE(blocker.waitEntered());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(worker.enqueue(recorder.functor(i), 0));
    std::atomic<int> result{-1};
    std::thread producer([&] { result = worker.enqueue(recorder.functor(8), 0) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(worker.size(), 10u) << "the waiting producer is counted";
    blocker.release();
    producer.join();
    EXPECT_EQ(result.load(), 1);
    ASSERT_TRUE(waitUntil([&] { return recorder.ran().size() == 9; }));
    worker.stop();
    EXPECT_EQ(recorder.ran(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(LowLatencyWorkerBudget, AQuarterOfTheMonitorTimeoutInCycles)
{
    struct Case {
        std::uint32_t khz;
        QVNetTimeValue timeout;
        unsigned long cycles;
    };
    const Case cases[] = {
        {0, {10, 0}, 3000000ul * 2500},   // rate not measured: 3 GHz
        {2400000, {10, 0}, 2400000ul * 2500},
        {2400000, {60, 0}, 2400000ul * 15000},
        {1000, {1, 999999}, 1000ul * 499},
        {1000, {0, 3999}, 0},             // below 4 ms: an idle read gives up at its 2048th poll
        {1000, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.khz) + " kHz, " + std::to_string(c.timeout.seconds()) + " s");
        EXPECT_EQ(LowLatencyThreadTraits::readBudget(c.khz, c.timeout), c.cycles);
    }
    // Monitor not started, 10 s configured: the first read waits 2.5 s, later ones 15 s.
    resetMonitor();
    monitor().setThreadTimeout(QVNetTimeValue(10, 0));
    EXPECT_EQ(LowLatencyThreadTraits::readBudget(1000, monitor().threadTimeout()), 1000ul * 2500);
    EXPECT_EQ(LowLatencyThreadTraits::readBudget(1000, ThreadTraitsBase::refreshTimeout(monitor())), 1000ul * 15000);
    resetMonitor();
}

} // namespace
