// Uncontended costs of the reader/writer lock and of a lock-free lookup,
// each beside the standard alternative.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <QVBase/QVHash.h>
#include <QVBase/QVLiteHashMap.h>
#include <QVBase/QVLiteRWLock.h>

namespace {

void BM_QVLiteRWLock_Read(benchmark::State& state)
{
    QVLiteRWLock lock;
    for (auto _ : state) {
        lock.acquireRead();
        benchmark::DoNotOptimize(&lock);
        lock.releaseRead();
    }
}
BENCHMARK(BM_QVLiteRWLock_Read);

void BM_SharedMutex_Read(benchmark::State& state)
{
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock_shared();
        benchmark::DoNotOptimize(&lock);
        lock.unlock_shared();
    }
}
BENCHMARK(BM_SharedMutex_Read);

void BM_QVLiteRWLock_Write(benchmark::State& state)
{
    QVLiteRWLock lock;
    for (auto _ : state) {
        lock.acquireWrite();
        benchmark::DoNotOptimize(&lock);
        lock.releaseWrite();
    }
}
BENCHMARK(BM_QVLiteRWLock_Write);

void BM_SharedMutex_Write(benchmark::State& state)
{
    std::shared_mutex lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::DoNotOptimize(&lock);
        lock.unlock();
    }
}
BENCHMARK(BM_SharedMutex_Write);

// Symbol-like keys, as in a handler's per-symbol table.
std::vector<std::string> symbols(int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back("SYM" + std::to_string(i * 7919 % 100000));
    return keys;
}

void BM_QVLiteHashMap_Find(benchmark::State& state)
{
    const auto keys = symbols(int(state.range(0)));
    QVLiteHashMap<std::string, int> map(size_t(state.range(1)));
    for (size_t i = 0; i < keys.size(); ++i)
        map.insert({keys[i], int(i)});
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it->second);
        if (++i == keys.size())
            i = 0;
    }
}
BENCHMARK(BM_QVLiteHashMap_Find)->Args({16, 16})->Args({256, 256})->Args({1000, 256});

void BM_UnorderedMapSharedMutex_Find(benchmark::State& state)
{
    const auto keys = symbols(int(state.range(0)));
    std::unordered_map<std::string, int, QVHash<std::string>> map;
    map.rehash(size_t(state.range(1)));
    std::shared_mutex lock;
    for (size_t i = 0; i < keys.size(); ++i)
        map.emplace(keys[i], int(i));
    size_t i = 0;
    for (auto _ : state) {
        std::shared_lock<std::shared_mutex> g(lock);
        auto it = map.find(keys[i]);
        benchmark::DoNotOptimize(it->second);
        if (++i == keys.size())
            i = 0;
    }
}
BENCHMARK(BM_UnorderedMapSharedMutex_Find)->Args({16, 16})->Args({256, 256})->Args({1000, 256});

} // namespace

BENCHMARK_MAIN();
