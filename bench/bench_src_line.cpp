// The publishing line's reply path: a 300-byte binary execution report sent
// with send(Message&, false) on a started line, a receiver on another
// context. Each send is timed alone (median and 99th percentile, in ns) and
// the reports per second are those of one sending thread; with an OVER
// notice standing every send also asks the bus for its in-flight count.
// The receiver's context polls its queue for a while before it sleeps, so
// that a send seldom has to wake its thread (a system call of some
// microseconds, which the 99th percentile would show otherwise).
// Allocations of the sending thread per send once warm: the line's own
// ("line_allocs") apart from the bus stand-in's copy for its receiver
// ("bus_allocs", measured by sending the same bytes on a bare source; its
// pool of copies is grown while warming).
// Logging is off: nothing is rendered. Over core NATS (a nats-server of the
// benchmark's own), the throughput alone.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <fixrtr/UMPContext.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <lbm/lbm_test.h>
#include <lbm/test-support/NatsServer.h>

#include "support/alloc_count.h"

namespace {

using kre::router::vumo::FixRtrUMPSrcLine;
using kre::router::vumo::UMPContext;
using kre::router::vumo::UMPLBMOptions;
using kre::utility::testsupport::threadAllocations;
using Clock = std::chrono::steady_clock;

constexpr size_t ReportSize = 300;
// Sends between two waits for the receiver, so that its queue stays short.
constexpr size_t Batch = 4096;

struct Counter {
    std::atomic<std::uint64_t> received{0};
    // While set, the receiver keeps the message it is given and those behind it.
    std::atomic<bool> held{false};
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<Counter*>(clientd);
        if (msg->type != LBM_MSG_DATA || msg->properties != nullptr) return 0;
        while (self->held.load(std::memory_order_acquire)) std::this_thread::yield();
        self->received.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    void waitFor(std::uint64_t n) const
    {
        while (received.load(std::memory_order_relaxed) < n) std::this_thread::yield();
    }
};

// An execution report of ReportSize bytes on the wire, its stamp included.
std::unique_ptr<kre::fix::bin::Message> report()
{
    auto msg = std::make_unique<kre::fix::bin::Message>();
    msg->setPair(35, "8");
    msg->setPair(11, "CLORD-0000000001");
    msg->setPair(17, "EXEC-0000000001");
    msg->setPair(37, "ORDER-0000000001");
    msg->setPair(55, "IBM");
    msg->setPair(54, '1');
    msg->setPair(38, 1000UL);
    msg->setPair(32, 100UL);
    msg->setPair(31, 12345.67);
    msg->setPair(12600, 0UL);
    kre::fix::bin::TagValueBuffer view{};
    const size_t now = msg->asBinBuffer(view);
    if (now < ReportSize) msg->setPair(58, std::string(ReportSize - now - 4, 'x'));
    return msg;
}

// A started line on one context, a receiver on another (with options of its
// own when given).
struct Setup {
    kre::app::core::LogModeMgr modes;
    UMPContext pub;
    UMPContext sub;
    Counter counter;
    lbm_rcv_t* rcv = nullptr;
    std::unique_ptr<FixRtrUMPSrcLine> line;

    Setup(const char* topic, const RWCString& transport, const UMPContext::Options& options,
          const UMPContext::Options& receiverOptions = {})
        : pub("bench-pub", "dom", transport, options),
          sub("bench-sub", "dom", transport, receiverOptions.empty() ? options : receiverOptions)
    {
        lbm_topic_t* t = nullptr;
        lbm_rcv_topic_lookup(&t, sub.getLbmCtx(), topic, nullptr);
        lbm_rcv_create(&rcv, sub.getLbmCtx(), t, &Counter::onMessage, &counter, nullptr);
        pub.execute([&] {
            line = std::make_unique<FixRtrUMPSrcLine>(topic, UMPLBMOptions(), "", &pub, &modes, "", false);
            line->startSource();
        });
    }
    ~Setup()
    {
        pub.execute([&] {
            line->stopSource(false);
            line.reset();
        });
        lbm_rcv_delete(rcv);
    }
    void over()
    {
        lbm_src_event_flight_size_notification_t notice{};
        notice.type = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME;
        notice.state = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER;
        lbm_test_src_event(line->getLbmSrc(), LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &notice);
    }
};

// The bus stand-in's own allocations per send of `bytes` on a bare source.
double busAllocationsPerSend(UMPContext& ctx, const char* topic, const std::string& bytes)
{
    lbm_topic_t* t = nullptr;
    lbm_src_topic_alloc(&t, ctx.getLbmCtx(), topic, nullptr);
    lbm_src_t* src = nullptr;
    lbm_src_create(&src, ctx.getLbmCtx(), t, nullptr, nullptr, nullptr);
    for (int i = 0; i < 1000; ++i) lbm_src_send(src, bytes.data(), bytes.size(), 12);
    const long before = threadAllocations();
    for (int i = 0; i < 1000; ++i) lbm_src_send(src, bytes.data(), bytes.size(), 12);
    const long n = threadAllocations() - before;
    lbm_src_delete(src);
    return n / 1000.0;
}

void runLine(benchmark::State& state, Setup& s, const char* bareTopic)
{
    auto msg = report();
    std::vector<std::uint64_t> nanos;
    nanos.reserve(1 << 20);
    std::uint64_t sent = 0;
    // Warm: the bus keeps its copies of the messages in a pool of frames that
    // grows to the most messages the receiver ever lags behind. Held, it lags
    // behind two batches, more than it does below, so the pool has grown.
    s.counter.held = true;
    for (size_t i = 0; i < 2 * Batch; ++i) s.line->send(*msg, false);
    s.counter.held = false;
    sent += 2 * Batch;
    s.counter.waitFor(sent);
    long allocations = 0;
    std::uint64_t measured = 0;
    for (auto _ : state) {
        const long before = threadAllocations();
        for (size_t i = 0; i < Batch; ++i) {
            const auto t0 = Clock::now();
            const bool ok = s.line->send(*msg, false);
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(ok);
            if (nanos.size() < nanos.capacity()) nanos.push_back(std::uint64_t((t1 - t0).count()));
        }
        allocations += threadAllocations() - before;
        measured += Batch;
        sent += Batch;
        state.PauseTiming();
        s.counter.waitFor(sent);
        state.ResumeTiming();
    }
    std::sort(nanos.begin(), nanos.end());
    const double bus = busAllocationsPerSend(s.pub, bareTopic, std::string(ReportSize, 'x'));
    state.counters["median_ns"] = double(nanos[nanos.size() / 2]);
    state.counters["p99_ns"] = double(nanos[nanos.size() * 99 / 100]);
    state.counters["reports/s"] = benchmark::Counter(double(measured), benchmark::Counter::kIsRate);
    state.counters["bus_allocs"] = bus;
    state.counters["line_allocs"] = double(allocations) / double(measured) - bus;
}

void BM_SrcLineSend(benchmark::State& state)
{
    Setup s("bench.src.line", "", {}, {{"context_spin_before_sleep_usec", "1000"}});
    runLine(state, s, "bench.src.bare");
}

void BM_SrcLineSendOverNotice(benchmark::State& state)
{
    Setup s("bench.src.line.over", "", {}, {{"context_spin_before_sleep_usec", "1000"}});
    s.over();
    runLine(state, s, "bench.src.bare.over");
}

lbm::testing::NatsServer& natsServer()
{
    static lbm::testing::NatsServer server;  // stopped at exit
    return server;
}

void BM_SrcLineSendNats(benchmark::State& state)
{
    Setup s("bench.src.line.nats", "nats", {{"nats_url", RWCString(natsServer().url())}});
    auto msg = report();
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < Batch; ++i) s.line->send(*msg, false);
        sent += Batch;
    }
    s.counter.waitFor(sent);
    state.counters["reports/s"] = benchmark::Counter(double(sent), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SrcLineSend)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SrcLineSendOverNotice)->Iterations(200)->UseRealTime();
BENCHMARK(BM_SrcLineSendNats)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

BENCHMARK_MAIN();
