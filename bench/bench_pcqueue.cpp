#include <QVBase/QVPCQueue.h>

#include <benchmark/benchmark.h>

#include <thread>

// No waiter on either side: one lock and unlock per call.
static void BM_PCQueueWriteReadUncontended(benchmark::State& state) {
    QVPCQueue<long> q(0, 0);
    long item = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(q.write(item));
        benchmark::DoNotOptimize(q.read(item, 0));
    }
}
BENCHMARK(BM_PCQueueWriteReadUncontended);

// One producer thread, the benchmark thread consumes.
static void BM_PCQueueOneProducerOneConsumer(benchmark::State& state) {
    constexpr long perRound = 100000;
    QVPCQueue<long> q(static_cast<size_t>(state.range(0)), 0);
    for (auto _ : state) {
        std::thread producer([&q] {
            for (long i = 0; i < perRound; ++i)
                q.write(i);
        });
        long item = 0;
        for (long i = 0; i < perRound; ++i) {
            q.read(item, 60000);
            benchmark::DoNotOptimize(item);
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * perRound);
}
BENCHMARK(BM_PCQueueOneProducerOneConsumer)->Arg(0)->Arg(1024)->Arg(16)->UseRealTime();

BENCHMARK_MAIN();
