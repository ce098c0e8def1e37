// Worker threads: hand-off latency from enqueue to the functor's start, and
// throughput of a stream of functors from several producers. The low-latency
// kind takes the body out of the object it is given: a functor is enqueued
// once.
#include <kre/kreApp/core/ThreadImpl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace kre::app::core;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the workers' start and stop lines off the console.
struct QuietLog {
    QVScopedLogCapture capture{QVLog::Warning};
};

// One functor at a time: the producer waits until it has run, so each sample
// includes the worker's wake-up from an empty queue. Each functor is a new
// body, built before the clock starts, as a dispatcher builds one per event.
template <class Traits>
void BM_WorkerHandOffLatency(benchmark::State& state)
{
    QuietLog quiet;
    ThreadT<Traits> worker(0, Thread::SetupFunctor());
    worker.start();
    std::atomic<long> ranAt{0};
    const auto stamp = [&ranAt] { ranAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release); };
    std::vector<double> samples;
    samples.reserve(1 << 18);
    for (auto _ : state) {
        ranAt.store(0, std::memory_order_relaxed);
        RWFunctor0 f(stamp);
        const long sent = Clock::now().time_since_epoch().count();
        worker.enqueue(f, 0);
        long at;
        while ((at = ranAt.load(std::memory_order_acquire)) == 0) {
        }
        samples.push_back(static_cast<double>(at - sent));
    }
    worker.stop();
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_ns"] = samples[samples.size() / 2];
        state.counters["p99_ns"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK_TEMPLATE(BM_WorkerHandOffLatency, NewThreadTraits)->Iterations(20000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WorkerHandOffLatency, CompatibleThreadTraits)->Iterations(20000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_WorkerHandOffLatency, LowLatencyThreadTraits)->Iterations(200000)->UseRealTime();

// range(0) producers write range(1) functors in all; the time runs until the
// worker has run the last of them. Each functor has a body of its own, built
// beforehand, as a dispatcher hands over one per event.
template <class Traits>
void BM_WorkerStream(benchmark::State& state)
{
    QuietLog quiet;
    const int producers = static_cast<int>(state.range(0));
    const long total = state.range(1);
    ThreadT<Traits> worker(0, Thread::SetupFunctor());
    worker.start();
    // Counted by the worker alone; the last functor raises the flag.
    long runs = 0;
    std::atomic<bool> done{false};
    std::vector<std::vector<RWFunctor0>> work(static_cast<size_t>(producers));
    for (auto _ : state) {
        state.PauseTiming();
        for (int p = 0; p < producers; ++p) {
            const long mine = total / producers + (p < total % producers ? 1 : 0);
            auto& w = work[static_cast<size_t>(p)];
            w.clear();
            for (long i = 0; i < mine; ++i)
                w.emplace_back([&runs, &done, total] {
                    if (++runs == total) done.store(true, std::memory_order_release);
                });
        }
        runs = 0;
        done.store(false, std::memory_order_relaxed);
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                long i = 0;
                for (RWFunctor0& f : work[static_cast<size_t>(p)]) worker.enqueue(f, i++ % 5);
            });
        }
        for (auto& t : threads) t.join();
        while (!done.load(std::memory_order_acquire)) std::this_thread::yield();
    }
    worker.stop();
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK_TEMPLATE(BM_WorkerStream, NewThreadTraits)->Args({1, 100000})->Args({4, 100000})->UseRealTime();
BENCHMARK_TEMPLATE(BM_WorkerStream, CompatibleThreadTraits)->Args({1, 100000})->Args({4, 100000})->UseRealTime();
BENCHMARK_TEMPLATE(BM_WorkerStream, LowLatencyThreadTraits)->Args({1, 100000})->Args({4, 100000})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
