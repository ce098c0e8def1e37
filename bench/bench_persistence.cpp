#include <app/base/QVNetPersistence.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One queue in a fresh directory under /tmp, removed afterwards.
struct BenchQueue {
    std::string dir;
    QVNetLmdbPersistence queue;

    BenchQueue(int safetyLevel, int backlog)
    {
        char tmpl[] = "/tmp/qvpersist-bench-XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "";
        // The backlog is written without flushes, then the queue reopened at
        // the level measured.
        open(0);
        const std::string record(200, 'r');
        for (int i = 0; i < backlog; ++i) queue.persist(record.data(), record.size());
        open(safetyLevel);
    }
    void open(int safetyLevel)
    {
        if (dir.empty() || !queue.initialize(QVNetID("BenchEventQueue"), dir, 1024, 5000, 1000, safetyLevel, 0))
            std::abort();
    }
    ~BenchQueue()
    {
        queue.close();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

// One event's trip through the store: written on accept, discarded once
// handled. Arguments: safety level, records already stored.
static void BM_PersistDiscard200(benchmark::State& state)
{
    BenchQueue b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string record(200, 'e');
    for (auto _ : state) {
        const unsigned int seq = b.queue.persist(record.data(), record.size());
        benchmark::DoNotOptimize(seq);
        b.queue.discard(seq);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PersistDiscard200)
    ->ArgNames({"safety", "backlog"})
    ->ArgsProduct({{0, 1, 2}, {0, 10000}})
    ->UseRealTime();

// The replay's read of one stored record: size, then bytes into a scratch area.
static void BM_ReadBack200(benchmark::State& state)
{
    BenchQueue b(0, static_cast<int>(state.range(0)));
    char scratch[1024];
    unsigned int seq = 1;
    for (auto _ : state) {
        char* p = scratch;
        const unsigned long size = b.queue.getSize(seq);
        benchmark::DoNotOptimize(b.queue.getData(seq, &p, size));
        seq = seq % static_cast<unsigned int>(state.range(0)) + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadBack200)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
