// Lock-free MPSC ring against a mutex-guarded std::deque, one and four producers.
#include <ZV/utility/core/MPSCQueue.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uintptr_t kItemsPerProducer = 100000;

class MutexDeque {
public:
    void write(uintptr_t v)
    {
        std::lock_guard<std::mutex> g(_m);
        _q.push_back(v);
    }
    bool read(uintptr_t& v)
    {
        std::lock_guard<std::mutex> g(_m);
        if (_q.empty()) return false;
        v = _q.front();
        _q.pop_front();
        return true;
    }

private:
    std::mutex _m;
    std::deque<uintptr_t> _q;
};

void BM_MPSCQueue(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    kre::utility::MPSCQueue<uintptr_t> q(4096);
    for (auto _ : state) {
        std::vector<std::thread> ts;
        for (int p = 0; p < producers; ++p) {
            ts.emplace_back([&q] {
                for (uintptr_t i = 1; i <= kItemsPerProducer; ++i) {
                    uintptr_t x = i;
                    q.write(x);
                }
            });
        }
        uintptr_t sum = 0;
        for (uintptr_t n = 0; n < producers * kItemsPerProducer;) {
            uintptr_t x = 0;
            if (q.read(x, ~uint64_t(0))) {
                sum += x;
                ++n;
            }
        }
        for (auto& t : ts) t.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * producers * kItemsPerProducer);
}

void BM_MutexDeque(benchmark::State& state)
{
    const int producers = static_cast<int>(state.range(0));
    MutexDeque q;
    for (auto _ : state) {
        std::vector<std::thread> ts;
        for (int p = 0; p < producers; ++p) {
            ts.emplace_back([&q] {
                for (uintptr_t i = 1; i <= kItemsPerProducer; ++i) q.write(i);
            });
        }
        uintptr_t sum = 0;
        for (uintptr_t n = 0; n < producers * kItemsPerProducer;) {
            uintptr_t x = 0;
            if (q.read(x)) {
                sum += x;
                ++n;
            }
        }
        for (auto& t : ts) t.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * producers * kItemsPerProducer);
}

} // namespace

BENCHMARK(BM_MPSCQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutexDeque)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
