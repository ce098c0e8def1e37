// Chained hash map against std::unordered_map on the same keys: int keys and
// symbol-like string keys, 1e3 and 1e6 of them.
#include <QVBase/QVHashMap.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

template <class K>
std::vector<K> makeKeys(size_t n);

template <>
std::vector<int> makeKeys<int>(size_t n)
{
    std::vector<int> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = static_cast<int>(i * 7 + 3);
    return keys;
}

template <>
std::vector<std::string> makeKeys<std::string>(size_t n)
{
    std::vector<std::string> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) keys.push_back("SYM" + std::to_string(100000 + i * 7));
    return keys;
}

// The same keys in a shuffled order, so lookups do not follow insertion order.
template <class K>
std::vector<K> shuffled(std::vector<K> keys)
{
    std::mt19937_64 rng(42);
    std::shuffle(keys.begin(), keys.end(), rng);
    return keys;
}

template <class Map, class K>
void Insert(benchmark::State& state)
{
    const auto keys = makeKeys<K>(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        Map m;
        for (const K& k : keys) m.insert({k, 1});
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// Fills m with the keys, then times one find of every key per iteration,
// in shuffled order.
template <class Map, class K>
void findAll(benchmark::State& state, Map& m, const std::vector<K>& keys)
{
    for (const K& k : keys) m.insert({k, 1});
    const auto probes = shuffled(keys);
    for (auto _ : state) {
        long sum = 0;
        for (const K& k : probes) sum += m.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

template <class Map, class K>
void Find(benchmark::State& state)
{
    const auto keys = makeKeys<K>(static_cast<size_t>(state.range(0)));
    Map m;
    findAll(state, m, keys);
}

// Both tables sized up front for the key count, as owners do for known sizes.
template <class Map, class K>
void FindPresized(benchmark::State& state)
{
    const auto keys = makeKeys<K>(static_cast<size_t>(state.range(0)));
    Map m = [&] {
        if constexpr (requires(Map& x) { x.reserve(size_t()); }) {
            Map r;
            r.reserve(keys.size());
            return r;
        } else {
            return Map(keys.size());
        }
    }();
    findAll(state, m, keys);
}

template <class Map, class K>
void FindMissing(benchmark::State& state)
{
    const auto keys = makeKeys<K>(static_cast<size_t>(state.range(0)));
    Map m;
    for (const K& k : keys) m.insert({k, 1});
    // Every probe hashes like a stored key's neighbour but is absent.
    std::vector<K> probes;
    if constexpr (std::is_same_v<K, int>) {
        for (int k : keys) probes.push_back(k + 1);
    } else {
        for (const std::string& k : keys) probes.push_back(k + "X");
    }
    probes = shuffled(probes);
    for (auto _ : state) {
        long hits = 0;
        for (const K& k : probes) hits += m.find(k) != m.end();
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

using QVInt = QVHashMap<int, int>;
using StdInt = std::unordered_map<int, int>;
using QVStr = QVHashMap<std::string, int>;
using StdStr = std::unordered_map<std::string, int>;

void registerAll()
{
    for (int64_t n : {int64_t(1000), int64_t(1000000)}) {
        benchmark::RegisterBenchmark("Insert/int/QVHashMap", Insert<QVInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("Insert/int/std::unordered_map", Insert<StdInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("Insert/string/QVHashMap", Insert<QVStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("Insert/string/std::unordered_map", Insert<StdStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("Find/int/QVHashMap", Find<QVInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("Find/int/std::unordered_map", Find<StdInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("Find/string/QVHashMap", Find<QVStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("Find/string/std::unordered_map", Find<StdStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("FindPresized/int/QVHashMap", FindPresized<QVInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("FindPresized/int/std::unordered_map", FindPresized<StdInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("FindPresized/string/QVHashMap", FindPresized<QVStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("FindPresized/string/std::unordered_map", FindPresized<StdStr, std::string>)
            ->Arg(n);
        benchmark::RegisterBenchmark("FindMissing/int/QVHashMap", FindMissing<QVInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("FindMissing/int/std::unordered_map", FindMissing<StdInt, int>)->Arg(n);
        benchmark::RegisterBenchmark("FindMissing/string/QVHashMap", FindMissing<QVStr, std::string>)->Arg(n);
        benchmark::RegisterBenchmark("FindMissing/string/std::unordered_map", FindMissing<StdStr, std::string>)->Arg(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
