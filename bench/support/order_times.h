#pragma once
// The counters of a benchmark that times one order at a time: the 50th and
// 99th percentiles of an order's time, allocations per order and orders
// per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchsupport {

inline void reportOrderTimes(benchmark::State& state, std::vector<int64_t>& times, long allocs)
{
    std::sort(times.begin(), times.end());
    state.counters["p99_ns"] = static_cast<double>(times[times.size() * 99 / 100]);
    state.counters["p50_ns"] = static_cast<double>(times[times.size() / 2]);
    state.counters["allocs/order"] =
        benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
    state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}
