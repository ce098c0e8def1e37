// The order path from the engine handler's event entry: binary new orders
// sent by a source of the bus stand-in, received ahead of the timing and
// retained, as a request topic's receiver holds them (a batch costs the
// context thread one wake-up, not one for each message), then each one in
// the timed loop wrapped into a refilled pooled body by the receiving pool
// and handed to the handler, one thread, every second one crossing the one
// before it (a buy rests, a sell fills it), reports out to a line that only
// counts them.
// Batches as in the order path's benchmark: 64 for requests handled as they
// arrive, 4096 for a backlog. "p99_ns" is the 99th percentile of one order's
// time (body refill, handling, release of the event); "allocs/order" counts
// heap allocations inside the timed orders.
//
// The second benchmark gives the pool as many bodies as the handler's
// configuration gives a request topic (4096), where the pool's order of
// handing bodies out decides whether a message finds its body in the cache.
//
// Instructions per order by stage (callgrind, Release, row 64, 2^16 orders
// counted in oneOrder alone; update it with the change that moves it):
//
//   stage                                          instructions   (before)
//   event made (body from the pool, refill, event)          229       232
//   binary read of the request into the body              1,254     1,697
//     of it the parse of its pairs                          842     1,202
//     of it the clear of the body's last message            315       315
//   handler's own entry (time stamp, type, handle,          381       467
//     context row: its key read 114; the request handle
//     lent by the event, no count of its own: its release
//     21, was 76; the row found from the message at hand,
//     without a second conversion call)
//   order manager's road (screen 319, set-up 193,         5,066     5,070
//     order road 4,554; see bench_order_path.cpp)
//   event's end (bus message released 156, body back)       252       713
//   whole order                                           7,104     7,200
//     (the whole order measured on main with every cut of
//      its stages merged; the rows above are as taken on
//      each change's own branch)
//   request handles' releases, over the stages above        103       158
//     (the order's copy of a lent handle takes its count:
//     44 against 26 for the copy of an owning one)
//
// Where it goes now: beside the order manager's road, the binary group's
// parse and clear of the request (the parse now decodes runs of slotted
// pairs a word at a time, about 65 instructions a pair, 13 pairs).
// The bus message is one a source sent, as on the engine's request topics:
// its release gives the message's memory back to the context that made it
// and the frame's to its source (before, a made-up message of the tests'
// injection, 617, most of it the frees of its own copies). Timings move more
// than these counts: the pool and the event store hand out the body and the
// storage given back last, still in the cache; a ring handed out the one
// that had waited longest, which with 4096 bodies a message always found
// cold.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <lbm/lbm.h>

#include "support/alloc_count.h"
#include "support/order_times.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::router::vumo::FixMsgEvent;
using kre::router::vumo::UMPLinePool;
using kre::router::vumo::UMPObjectPoolUtil;

// The retained messages of one batch, taken on the context thread. The
// first one's callback holds the thread until the whole batch is sent, so
// that it takes the rest in one go rather than sleeping and being woken for
// each; the count tells the benchmark's thread when the batch is in.
struct Retained {
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type != LBM_MSG_DATA) return 0;
        lbm_msg_retain(msg);
        auto* self = static_cast<Retained*>(clientd);
        self->messages.push_back(msg);
        if (self->messages.size() == 1) self->sent.wait(false, std::memory_order_acquire);
        if (self->count.fetch_add(1, std::memory_order_release) + 1 == self->expected) self->count.notify_one();
        return 0;
    }
    void start(size_t batch)
    {
        messages.clear();
        sent.store(false, std::memory_order_relaxed);
        count.store(0, std::memory_order_relaxed);
        expected = static_cast<int>(batch);
    }
    void await()
    {
        sent.store(true, std::memory_order_release);
        sent.notify_one();
        for (int n = count.load(std::memory_order_acquire); n < expected; n = count.load(std::memory_order_acquire))
            count.wait(n, std::memory_order_acquire);
    }
    std::vector<lbm_msg_t*> messages;
    std::atomic<bool> sent{false};
    std::atomic<int> count{0};
    int expected = 0;
};

// One timed order, out of line so that a profile can count it alone
// (callgrind --toggle-collect='*oneOrder*').
[[gnu::noinline]] void oneOrder(UMPLinePool& line, lbm_msg_t* message, void* table,
                                kre::router::vumo::nanotime_t received, USPoolHandler& handler)
{
    FixMsgEvent* e = line.createEvent(message, table, received);
    e->body()->setTimeOfReceiving(received);
    const kre::app::core::EventPtr event(e, QVExplicitInit());
    handler.handleSpecificEvent(*e);
}

void halfCrossing(benchmark::State& state, size_t poolBodies)
{
    replyLine().setKeep(false);
    replyLine().clear();
    EngineHandler engine({"IBM.N"});
    USPoolHandler& handler = engine.handler;
    handler.orderMgr().initialize(1024, 1.0, size_t(1) << 22);
    void* table = &handler.contextMgr().contextTable();

    const std::string topic = "orders.in";
    lbm_context_t* ctx = nullptr;
    lbm_rcv_t* rcv = nullptr;
    lbm_topic_t* t = nullptr;
    lbm_src_t* src = nullptr;
    lbm_topic_t* st = nullptr;
    Retained retained;
    UMPLinePool line;
    if (lbm_context_create(&ctx, nullptr) != 0 || lbm_rcv_topic_lookup(&t, ctx, topic.c_str(), nullptr) != 0 ||
        lbm_rcv_create(&rcv, ctx, t, &Retained::onMessage, &retained, nullptr) != 0 ||
        lbm_src_topic_alloc(&st, ctx, topic.c_str(), nullptr) != 0 ||
        lbm_src_create(&src, ctx, st, nullptr, nullptr, nullptr) != 0 ||
        !UMPObjectPoolUtil::AddLine(RWCString(topic), line) ||
        !UMPObjectPoolUtil::RegisterObjectPool(RWCString(topic), poolBodies, kre::fix::bin::Message())) {
        state.SkipWithError("no bus receiver or pool");
        return;
    }

    const size_t Batch = static_cast<size_t>(state.range(0));
    retained.messages.reserve(Batch);
    std::vector<std::string> bytes(Batch);
    std::vector<int64_t> times;
    times.reserve(size_t(state.max_iterations));
    long allocs = 0;
    size_t next = Batch;
    const kre::router::vumo::nanotime_t received = 1709644455ULL * 1000000000ULL;
    for (auto _ : state) {
        if (next == Batch) {
            state.PauseTiming();
            retained.start(Batch);
            for (size_t i = 0; i < Batch; ++i) {
                const kre::fix::bin::MessagePtr m =
                    i % 2 == 0 ? request({{7319, "IBM.N"}, {38, "100"}})
                               : request({{7319, "IBM.N"}, {54, "2"}, {38, "100"}, {44, "10.4"}});
                bytes[i] = m->asBinBuffer();
            }
            for (size_t i = 0; i < Batch; ++i) lbm_src_send(src, bytes[i].data(), bytes[i].size(), LBM_MSG_FLUSH);
            retained.await();
            next = 0;
            state.ResumeTiming();
        }
        const long before = benchsupport::allocations();
        const auto start = std::chrono::steady_clock::now();
        oneOrder(line, retained.messages[next++], table, received, handler);
        const auto end = std::chrono::steady_clock::now();
        allocs += benchsupport::allocations() - before;
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    benchsupport::reportOrderTimes(state, times, allocs);
    const auto& factory = handler.orderMgr().moFactory();
    if (factory.freeCount() != factory.capacity()) state.SkipWithError("orders left live");
    if (replyLine().attempts() < static_cast<size_t>(state.iterations())) state.SkipWithError("reports missing");
    for (size_t i = next; i < retained.messages.size(); ++i) lbm_msg_delete(retained.messages[i]);
    lbm_src_delete(src);
    lbm_rcv_delete(rcv);
    UMPObjectPoolUtil::RemoveLine(RWCString(topic), line);
    lbm_context_delete(ctx);
}
void BM_HandlerOrderPathHalfCrossing(benchmark::State& state) { halfCrossing(state, 64); }
BENCHMARK(BM_HandlerOrderPathHalfCrossing)->Arg(64)->Arg(4096)->Iterations(1 << 20);

// The same with as many bodies in the pool as the handler's configuration
// gives a request topic (poolMsgCount 4096).
void BM_HandlerOrderPathHalfCrossingConfiguredPool(benchmark::State& state) { halfCrossing(state, 4096); }
BENCHMARK(BM_HandlerOrderPathHalfCrossingConfiguredPool)->Arg(64)->Iterations(1 << 20);

}

BENCHMARK_MAIN();
