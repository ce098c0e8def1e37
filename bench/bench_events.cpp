// Event delivery: typed dispatch of a cached class, the dispatcher's inline
// path on a trivial environment, and the hand-off of a queued event to a
// handler thread (median and 99th percentile of the one-way latency), and
// a durable persisted event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <kre/kreApp/core/EventT.h>

using namespace kre::app::core;

namespace {

class BenchEvent : public EventT<BenchEvent, Event> {};

class BenchHandler : public SpecificEventHandler<BenchEvent> {
public:
    BenchHandler()
    {
        setName("bench");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const BenchEvent&) override { ++count; }
    long count = 0;
};

void BM_TypedDispatchCached(benchmark::State& state)
{
    Event::enableDispatch();
    BenchHandler handler;
    EventPtr event(new BenchEvent, QVExplicitInit());
    event->dispatchToHandler(handler);  // caches the class
    for (auto _ : state) {
        event->dispatchToHandler(handler);
        benchmark::DoNotOptimize(handler.count);
    }
    Event::disableDispatch();
}
BENCHMARK(BM_TypedDispatchCached);

void BM_DispatcherInline(benchmark::State& state)
{
    Event::enableDispatch();
    BenchHandler handler;
    ThreadEnvironmentPtr env;
    env.reset(new TrivialThreadEnvironment);
    DirectedDispatcher dispatcher("bench", env);
    dispatcher.addHandler(handler, 0);
    EventPtr event(new BenchEvent, QVExplicitInit());
    for (auto _ : state) {
        dispatcher.dispatchEvent(event);
        benchmark::DoNotOptimize(handler.count);
    }
    Event::disableDispatch();
}
BENCHMARK(BM_DispatcherInline);

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class StampedEvent : public EventT<StampedEvent, Event> {
public:
    std::int64_t sent = 0;
};

class LatencyHandler : public SpecificEventHandler<StampedEvent> {
public:
    LatencyHandler()
    {
        setName("latency");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const StampedEvent& e) override
    {
        // Only the worker touches the samples until it has stopped.
        if (latencies.size() < latencies.capacity()) latencies.push_back(nowNs() - e.sent);
        handled.fetch_add(1, std::memory_order_release);
        done.store(true, std::memory_order_release);
    }
    std::vector<std::int64_t> latencies;
    std::atomic<size_t> handled{0};
    std::atomic<bool> done{false};
};

template <class Traits>
void BM_QueuedHandOff(benchmark::State& state)
{
    Event::enableDispatch();
    LatencyHandler handler;
    handler.latencies.reserve(1 << 22);
    auto* env = new WorkerThreadEnvironment<Traits>(1);
    ThreadEnvironmentPtr envPtr;
    envPtr.reset(env);
    env->start();
    DirectedDispatcher dispatcher("bench", envPtr);
    dispatcher.addHandler(handler, 0);
    for (auto _ : state) {
        handler.done.store(false, std::memory_order_relaxed);
        EventPtr e(new StampedEvent, QVExplicitInit());
        static_cast<StampedEvent&>(*e).sent = nowNs();
        dispatcher.dispatchEvent(e);
        while (!handler.done.load(std::memory_order_acquire)) {
        }
    }
    env->stop();
    auto& l = handler.latencies;
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        state.counters["median_ns"] = static_cast<double>(l[l.size() / 2]);
        state.counters["p99_ns"] = static_cast<double>(l[l.size() * 99 / 100]);
    }
    Event::disableDispatch();
}
BENCHMARK_TEMPLATE(BM_QueuedHandOff, NewThreadTraits)->UseRealTime();

// A burst of events back to back: the worker stays awake, so this is the
// hand-off cost without the wake-up of an idle thread.
template <class Traits>
void BM_QueuedBurst(benchmark::State& state)
{
    Event::enableDispatch();
    LatencyHandler handler;
    const int burst = static_cast<int>(state.range(0));
    handler.latencies.reserve(1 << 24);
    auto* env = new WorkerThreadEnvironment<Traits>(1);
    ThreadEnvironmentPtr envPtr;
    envPtr.reset(env);
    env->start();
    DirectedDispatcher dispatcher("bench", envPtr);
    dispatcher.addHandler(handler, 0);
    for (auto _ : state) {
        const size_t target = handler.handled.load(std::memory_order_acquire) + static_cast<size_t>(burst);
        for (int i = 0; i < burst; ++i) {
            EventPtr e(new StampedEvent, QVExplicitInit());
            static_cast<StampedEvent&>(*e).sent = nowNs();
            dispatcher.dispatchEvent(e);
        }
        while (handler.handled.load(std::memory_order_acquire) < target) {
        }
    }
    env->stop();
    state.SetItemsProcessed(state.iterations() * burst);
    auto& l = handler.latencies;
    if (!l.empty()) {
        std::sort(l.begin(), l.end());
        state.counters["median_ns"] = static_cast<double>(l[l.size() / 2]);
        state.counters["p99_ns"] = static_cast<double>(l[l.size() * 99 / 100]);
    }
    Event::disableDispatch();
}
BENCHMARK_TEMPLATE(BM_QueuedBurst, NewThreadTraits)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuedHandOff, CompatibleThreadTraits)->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuedHandOff, LowLatencyThreadTraits)->UseRealTime();
BENCHMARK_TEMPLATE(BM_QueuedBurst, LowLatencyThreadTraits)->Arg(16)->Arg(256)->UseRealTime();

class StoredEvent : public EventT<StoredEvent, PersistentEvent> {
public:
    std::string body = std::string(200, 'x');
    void serialize(OutputStream& out) const override { out << body; }
    bool deserialize(InputStream& in) override
    {
        in >> body;
        return true;
    }
};

class StoredHandler : public SpecificEventHandler<StoredEvent> {
public:
    StoredHandler()
    {
        setName("stored");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const StoredEvent&) override { ++count; }
    long count = 0;
};

// A persistent event stored, handled inline and removed from the store, at
// the safety level given (0: no flush; 2: every commit flushed).
void BM_PersistedEvent(benchmark::State& state)
{
    char tmpl[] = "/tmp/bench-events-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("KREAPP_PERSISTENCE_SAFETY_LEVEL", std::to_string(state.range(0)).c_str(), 1);
    Event::enableDispatch();
    {
        StoredHandler handler;
        ThreadEnvironmentPtr env;
        env.reset(new TrivialThreadEnvironment);
        DirectedDispatcher dispatcher("bench", env);
        dispatcher.addHandler(handler, 0);
        if (!dispatcher.initializePersistence(dir, "benchEventQueue")) {
            state.SkipWithError("store did not open");
            return;
        }
        App::discardPostThreadEnvStartHooks();
        EventPtr event(new StoredEvent, QVExplicitInit());
        for (auto _ : state) {
            dispatcher.dispatchEvent(event);
            benchmark::DoNotOptimize(handler.count);
        }
    }
    Event::disableDispatch();
    ::unsetenv("KREAPP_PERSISTENCE_SAFETY_LEVEL");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PersistedEvent)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

} // namespace

template <>
struct kre::app::core::EventClassName<StoredEvent> {
    static constexpr const char* text = "StoredEvent";
};

template <>
struct kre::app::core::EventClassName<StampedEvent> {
    static constexpr const char* text = "StampedEvent";
};

template <>
struct kre::app::core::EventClassName<BenchEvent> {
    static constexpr const char* text = "BenchEvent";
};

BENCHMARK_MAIN();
