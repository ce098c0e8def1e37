// The messaging bus, in-process transport, 200-byte messages: the hop from
// a sender to a receiver's callback on another context's thread (median and
// 99th percentile, with the receiving context sleeping at once or polling
// first), and the throughput of one sender to one receiver.
#include <lbm/lbm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t MessageSize = 200;

struct Hop {
    std::atomic<std::uint64_t> received{0};
    std::vector<std::int64_t> nanos;

    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        const auto now = Clock::now().time_since_epoch().count();
        auto* self = static_cast<Hop*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        std::int64_t sent = 0;
        std::memcpy(&sent, msg->data, sizeof sent);
        if (sent) self->nanos.push_back(now - sent);
        self->received.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// A sender's context and a receiver's, a source and a receiver on one topic.
struct Pair {
    lbm_context_t* sending = nullptr;
    lbm_context_t* receiving = nullptr;
    lbm_src_t* src = nullptr;

    Pair(const std::string& topic, const char* spinUsec, lbm_rcv_cb_proc proc, void* clientd)
    {
        lbm_context_create(&sending, nullptr);
        lbm_context_attr_t* attr = nullptr;
        lbm_context_attr_create(&attr);
        lbm_context_attr_str_setopt(attr, "context_spin_before_sleep_usec", spinUsec);
        lbm_context_create(&receiving, attr);
        lbm_context_attr_delete(attr);
        lbm_topic_t* t = nullptr;
        lbm_rcv_topic_lookup(&t, receiving, topic.c_str(), nullptr);
        lbm_rcv_t* rcv = nullptr;
        lbm_rcv_create(&rcv, receiving, t, proc, clientd, nullptr);
        lbm_src_topic_alloc(&t, sending, topic.c_str(), nullptr);
        lbm_src_create(&src, sending, t, nullptr, nullptr, nullptr);
    }
    ~Pair()
    {
        lbm_context_delete(sending);
        lbm_context_delete(receiving);
    }
};

void waitFor(const std::atomic<std::uint64_t>& counter, std::uint64_t n)
{
    while (counter.load(std::memory_order_acquire) < n) {
    }
}

// One message at a time: each is sent once the previous one has arrived, so
// that the receiving context has gone idle (asleep, or polling) in between.
void hop(benchmark::State& state, const char* spinUsec)
{
    Hop h;
    Pair pair("bench.hop." + std::string(spinUsec), spinUsec, Hop::onMessage, &h);
    char payload[MessageSize] = {};
    std::uint64_t sent = 0;
    // Warm-up: the receiver's first callback (and its BOS) are not measured.
    lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
    waitFor(h.received, ++sent);
    h.nanos.clear();
    h.nanos.reserve(1 << 20);
    for (auto _ : state) {
        // A pause between hops lets a sleeping context really fall asleep.
        if (std::strcmp(spinUsec, "0") == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
        const std::int64_t now = Clock::now().time_since_epoch().count();
        std::memcpy(payload, &now, sizeof now);
        lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
        waitFor(h.received, ++sent);
    }
    std::vector<std::int64_t> ns = h.nanos;
    std::sort(ns.begin(), ns.end());
    if (!ns.empty()) {
        state.counters["median_us"] = double(ns[ns.size() / 2]) / 1000.0;
        state.counters["p99_us"] = double(ns[ns.size() * 99 / 100]) / 1000.0;
    }
}

void BM_LbmHop(benchmark::State& state) { hop(state, "0"); }
void BM_LbmHopPolling(benchmark::State& state) { hop(state, "200"); }

struct Count {
    std::atomic<std::uint64_t> received{0};
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type == LBM_MSG_DATA) static_cast<Count*>(clientd)->received.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// Messages as fast as one sender hands them over and the receiver takes
// them: the sender keeps at most Window messages ahead of the receiver (the
// bus itself would queue them all), so that the rate is the steady one.
void BM_LbmThroughput(benchmark::State& state)
{
    Count c;
    Pair pair("bench.throughput", "50", Count::onMessage, &c);
    const char payload[MessageSize] = {};
    constexpr std::uint64_t Batch = 100000, Window = 4096;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < Batch; ++i) {
            if (sent >= Window) waitFor(c.received, sent - Window);
            lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
            ++sent;
        }
        waitFor(c.received, sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * MessageSize));
}

}

BENCHMARK(BM_LbmHop)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_LbmHopPolling)->Iterations(100000)->UseRealTime();
BENCHMARK(BM_LbmThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
