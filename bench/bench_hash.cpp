#include <QVBase/QVHashFunction.h>
#include <QVTools/QVUuid.h>

#include "support/hash_call.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The same hash inlined into the loop and called out of line, per key length.
template <unsigned long (*Hash)(const void*, size_t) noexcept>
void hashBytes(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<char> key(n);
    for (size_t i = 0; i < n; ++i) key[i] = static_cast<char>(i * 131 + 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(key.data());
        unsigned long h = Hash(key.data(), n);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_qvHashFunction(benchmark::State& state) { hashBytes<qvHashFunction>(state); }
BENCHMARK(BM_qvHashFunction)->Arg(8)->Arg(16)->Arg(64)->Arg(1024);

void BM_qvHashFunction_outOfLine(benchmark::State& state) { hashBytes<hashOutOfLine>(state); }
BENCHMARK(BM_qvHashFunction_outOfLine)->Arg(8)->Arg(16)->Arg(64)->Arg(1024);

// A ring of distinct identifiers, so nothing can be computed once and reused.
std::vector<QVUuid> sampleUuids()
{
    std::vector<QVUuid> v(64);
    uint8_t b[16];
    for (size_t n = 0; n < v.size(); ++n) {
        for (int i = 0; i < 16; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11 + n * 101);
        v[n] = QVUuid(b);
    }
    return v;
}

void BM_QVUuid_asBase64String(benchmark::State& state)
{
    const std::vector<QVUuid> uuids = sampleUuids();
    const bool legacy = state.range(0) != 0;
    char out[QVUuid::BASE64_SIZE];
    size_t i = 0;
    for (auto _ : state) {
        const QVUuid& u = uuids[i++ & 63];
        benchmark::DoNotOptimize(&u);
        size_t n = u.asBase64String(out, legacy);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_QVUuid_asBase64String)->Arg(0)->Arg(1);

void BM_QVHash_QVUuid(benchmark::State& state)
{
    const std::vector<QVUuid> uuids = sampleUuids();
    size_t i = 0;
    for (auto _ : state) {
        unsigned long h = QVHash<QVUuid>::hash(uuids[i++ & 63]);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_QVHash_QVUuid);

}

BENCHMARK_MAIN();
