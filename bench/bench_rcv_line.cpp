// The receiving line's default path: a 300-byte binary request in the
// receive callback, turned into a pooled FixMsgEvent and handed to a
// dispatcher, which drops it (or passes it to a releasing thread). The bus
// stand-in delivers the messages of a bare source on another context; each
// callback is timed alone on the context thread (median and 99th
// percentile, in ns) and "msgs/s" is one context thread's rate over the
// callbacks' own time. Allocations of the context thread per message once
// warm, that is once each pooled body has served a message ("line_allocs");
// the stand-in's own copy of each message is made by the sending thread and
// is not among them. With the pool run dry (every pooled body still held by
// the dispatcher) each message takes a body from the heap.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/utility/core/MPSCQueue.h>
#include <app/base/NanoTimerBase.h>
#include <fixrtr/UMPContext.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/LogModeMgr.h>

#include "support/alloc_count.h"

namespace {

using kre::router::vumo::FixRtrUMPRcvLine;
using kre::router::vumo::UMPContext;
using kre::router::vumo::UMPLBMOptions;
using kre::utility::testsupport::threadAllocations;
using EventPtr = QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>;

constexpr size_t RequestSize = 300;
constexpr size_t Batch = 4096;
constexpr size_t PoolSize = 1024;
// Room for a whole batch while the releasing thread catches up.
constexpr size_t ReleasedPoolSize = 8192;

inline std::uint64_t nanos() noexcept { return __rdtsc() * 1000 / kre::utility::NanoTimerBase::CpuFreqMhz; }

// Drops each event at once: the line's own reference is the last.
class Dropping : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(EventPtr&) override {}
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }

private:
    RWCString _name{"dropping"};
};

// Hands each event to a thread that releases it.
class Releasing : public kre::app::core::EventDispatcher {
public:
    Releasing() : _queue(1 << 16), _thread([this] { run(); }) {}
    ~Releasing() override
    {
        _stop.store(true);
        _thread.join();
    }
    void dispatchEvent(EventPtr& event) override
    {
        event->addReference();
        kre::app::core::Event* e = event.get();
        _queue.write(e);
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    std::uint64_t released() const noexcept { return _released.load(std::memory_order_acquire); }

private:
    void run()
    {
        kre::app::core::Event* e = nullptr;
        while (!_stop.load(std::memory_order_relaxed)) {
            if (!_queue.read(e, 100000)) continue;
            if (e->removeReference() == 0) delete e;
            _released.fetch_add(1, std::memory_order_release);
        }
    }
    RWCString _name{"releasing"};
    kre::utility::MPSCQueue<kre::app::core::Event*, 0> _queue;
    std::atomic<bool> _stop{false};
    std::atomic<std::uint64_t> _released{0};
    std::thread _thread;
};

// Keeps every event until told to let go (on the context thread).
class Holding : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(EventPtr& event) override { held.push_back(event); }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
    std::vector<EventPtr> held;

private:
    RWCString _name{"holding"};
};

std::string request()
{
    kre::fix::bin::Message msg;
    msg.setPair(35, "D");
    msg.setPair(11, "CLORD-0000000001");
    msg.setPair(55, "IBM");
    msg.setPair(54, '1');
    msg.setPair(38, 1000UL);
    msg.setPair(44, 12345.67);
    msg.setPair(10914, "0123456789abcdef0123456789abcdef");
    msg.setPair(7202, "prod/us/oms/1/zarn/RSP/b7");
    const size_t now = msg.asBinBuffer().size();
    if (now < RequestSize) msg.setPair(58, std::string(RequestSize - now - 4, 'x'));
    return msg.asBinBuffer();
}

// The line, not started on the bus: a bare receiver of the same context
// times each call of its receive callback.
struct Setup {
    kre::app::core::LogModeMgr modes;
    UMPContext pub{"bench-rcv-pub", "dom", "", {}};
    UMPContext sub{"bench-rcv-sub", "dom", "", {}};
    std::unique_ptr<FixRtrUMPRcvLine> line;
    lbm_rcv_t* rcv = nullptr;
    lbm_src_t* src = nullptr;
    std::vector<std::uint64_t> times;
    long allocations = 0;
    std::atomic<std::uint64_t> handled{0};

    Setup(const char* topic, const QVManagedPointer<kre::app::core::EventDispatcher, QVDefaultRefCountingTraits>& d,
          size_t poolSize = PoolSize)
    {
        times.reserve(1 << 21);
        sub.execute([&] {
            line = std::make_unique<FixRtrUMPRcvLine>(topic, UMPLBMOptions(), boost::none, &sub, &modes, "", false);
            line->registerObjectPool(poolSize, kre::fix::bin::Message());
            line->registerDispatcher(d, nullptr);
            lbm_topic_t* t = nullptr;
            lbm_rcv_topic_lookup(&t, sub.getLbmCtx(), topic, nullptr);
            lbm_rcv_create(&rcv, sub.getLbmCtx(), t, &Setup::timed, this, nullptr);
        });
        pub.execute([&] {
            lbm_topic_t* t = nullptr;
            lbm_src_topic_alloc(&t, pub.getLbmCtx(), topic, nullptr);
            lbm_src_create(&src, pub.getLbmCtx(), t, nullptr, nullptr, nullptr);
        });
    }
    ~Setup()
    {
        pub.execute([&] { lbm_src_delete(src); });
        sub.execute([&] {
            lbm_rcv_delete(rcv);
            line.reset();
        });
    }
    static int timed(lbm_rcv_t* r, lbm_msg_t* msg, void* clientd)
    {
        auto* s = static_cast<Setup*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        const long a0 = threadAllocations();
        const std::uint64_t t0 = nanos();
        FixRtrUMPRcvLine::rcv_event_callback(r, msg, s->line.get());
        const std::uint64_t t1 = nanos();
        s->allocations += threadAllocations() - a0;
        if (s->times.size() < s->times.capacity()) s->times.push_back(t1 - t0);
        s->handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
    void sendAndWait(const std::string& bytes, size_t n)
    {
        const std::uint64_t target = handled.load() + n;
        for (size_t i = 0; i < n; ++i) lbm_src_send(src, bytes.data(), bytes.size(), 0);
        while (handled.load(std::memory_order_acquire) < target) std::this_thread::yield();
    }
};

void report(benchmark::State& state, Setup& s, std::uint64_t measured)
{
    std::vector<std::uint64_t> t(s.times);
    std::sort(t.begin(), t.end());
    std::uint64_t sum = 0;
    for (std::uint64_t v : t) sum += v;
    state.counters["median_ns"] = double(t[t.size() / 2]);
    state.counters["p99_ns"] = double(t[t.size() * 99 / 100]);
    state.counters["msgs/s"] = double(t.size()) * 1e9 / double(sum);
    state.counters["line_allocs"] = double(s.allocations) / double(measured);
}

void BM_RcvLineDropped(benchmark::State& state)
{
    QVManagedPointer<kre::app::core::EventDispatcher, QVDefaultRefCountingTraits> d(new Dropping, QVExplicitInit{});
    Setup s("bench.rcv.line", d);
    const std::string bytes = request();
    s.sendAndWait(bytes, Batch);  // warm
    s.times.clear();
    s.allocations = 0;
    std::uint64_t measured = 0;
    for (auto _ : state) {
        s.sendAndWait(bytes, Batch);
        measured += Batch;
    }
    report(state, s, measured);
}

void BM_RcvLineReleasedElsewhere(benchmark::State& state)
{
    auto* releasing = new Releasing;
    QVManagedPointer<kre::app::core::EventDispatcher, QVDefaultRefCountingTraits> d(releasing, QVExplicitInit{});
    Setup s("bench.rcv.line.released", d, ReleasedPoolSize);
    const std::string bytes = request();
    // Warm: every body of the pool used once (its first message gives it
    // room for the topic name).
    for (size_t sent = 0; sent < ReleasedPoolSize; sent += Batch) {
        s.sendAndWait(bytes, Batch);
        while (releasing->released() < sent + Batch) std::this_thread::yield();
    }
    const std::uint64_t warm = releasing->released();
    s.times.clear();
    s.allocations = 0;
    std::uint64_t measured = 0;
    for (auto _ : state) {
        s.sendAndWait(bytes, Batch);
        measured += Batch;
        state.PauseTiming();
        while (releasing->released() < warm + measured) std::this_thread::yield();
        state.ResumeTiming();
    }
    report(state, s, measured);
}

void BM_RcvLineOverPool(benchmark::State& state)
{
    auto* holding = new Holding;
    QVManagedPointer<kre::app::core::EventDispatcher, QVDefaultRefCountingTraits> d(holding, QVExplicitInit{});
    Setup s("bench.rcv.line.over", d);
    const std::string bytes = request();
    s.sendAndWait(bytes, PoolSize); // every pooled body taken, and kept
    std::vector<EventPtr> pinned;
    s.sub.execute([&] { pinned.swap(holding->held); });
    s.times.clear();
    s.allocations = 0;
    std::uint64_t measured = 0;
    for (auto _ : state) {
        s.sendAndWait(bytes, Batch);
        measured += Batch;
        state.PauseTiming();
        s.sub.execute([&] { holding->held.clear(); });
        state.ResumeTiming();
    }
    report(state, s, measured);
    s.sub.execute([&] { pinned.clear(); });
}

} // namespace

BENCHMARK(BM_RcvLineDropped)->Iterations(200)->UseRealTime();
BENCHMARK(BM_RcvLineReleasedElsewhere)->Iterations(200)->UseRealTime();
BENCHMARK(BM_RcvLineOverPool)->Iterations(50)->UseRealTime();

BENCHMARK_MAIN();
