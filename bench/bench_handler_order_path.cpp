// The order path from the engine handler's event entry: binary new orders
// received on the bus stand-in ahead of the timing and retained, as a
// request topic's receiver holds them, then each one in the timed loop
// wrapped into a refilled pooled body by the receiving pool and handed to
// the handler, one thread, every second one crossing the one before it (a
// buy rests, a sell fills it), reports out to a line that only counts them.
// Batches as in the order path's benchmark: 64 for requests handled as they
// arrive, 4096 for a backlog. "p99_ns" is the 99th percentile of one order's
// time (body refill, handling, release of the event); "allocs/order" counts
// heap allocations inside the timed orders.
//
// Instructions per order (callgrind, Release, row 64): the handler's entry
// 8,983 (was 13,097), of it the binary read of the request 1,202 (was
// 1,784) and the order manager's road as in bench_order_path.cpp.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <lbm/lbm.h>
#include <lbm/lbm_test.h>

#include "support/alloc_count.h"
#include "support/order_times.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::router::vumo::FixMsgEvent;
using kre::router::vumo::UMPLinePool;
using kre::router::vumo::UMPObjectPoolUtil;

// The retained messages of one batch.
struct Retained {
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type != LBM_MSG_DATA) return 0;
        lbm_msg_retain(msg);
        static_cast<Retained*>(clientd)->messages.push_back(msg);
        return 0;
    }
    std::vector<lbm_msg_t*> messages;
};

void BM_HandlerOrderPathHalfCrossing(benchmark::State& state)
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
    Retained retained;
    UMPLinePool line;
    if (lbm_context_create(&ctx, nullptr) != 0 || lbm_rcv_topic_lookup(&t, ctx, topic.c_str(), nullptr) != 0 ||
        lbm_rcv_create(&rcv, ctx, t, &Retained::onMessage, &retained, nullptr) != 0 ||
        !UMPObjectPoolUtil::AddLine(RWCString(topic), line) ||
        !UMPObjectPoolUtil::RegisterObjectPool(RWCString(topic), 64, kre::fix::bin::Message())) {
        state.SkipWithError("no bus receiver or pool");
        return;
    }

    const size_t Batch = static_cast<size_t>(state.range(0));
    retained.messages.reserve(Batch);
    std::vector<int64_t> times;
    times.reserve(size_t(state.max_iterations));
    long allocs = 0;
    size_t next = Batch;
    lbm_uint_t seq = 0;
    const kre::router::vumo::nanotime_t received = 1709644455ULL * 1000000000ULL;
    for (auto _ : state) {
        if (next == Batch) {
            state.PauseTiming();
            retained.messages.clear();
            for (size_t i = 0; i < Batch; ++i) {
                const kre::fix::bin::MessagePtr m =
                    i % 2 == 0 ? request({{7319, "IBM.N"}, {38, "100"}})
                               : request({{7319, "IBM.N"}, {54, "2"}, {38, "100"}, {44, "10.4"}});
                const std::string bytes = m->asBinBuffer();
                lbm_test_msg_t in{};
                in.type = LBM_MSG_DATA;
                in.sequence_number = ++seq;
                in.data = bytes.data();
                in.len = bytes.size();
                lbm_test_rcv_msg(rcv, &in);
            }
            next = 0;
            state.ResumeTiming();
        }
        const long before = benchsupport::allocations();
        const auto start = std::chrono::steady_clock::now();
        {
            FixMsgEvent* e = line.createEvent(retained.messages[next++], table, received);
            e->body()->setTimeOfReceiving(received);
            const kre::app::core::EventPtr event(e, QVExplicitInit());
            handler.handleSpecificEvent(*e);
        }
        const auto end = std::chrono::steady_clock::now();
        allocs += benchsupport::allocations() - before;
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
    }
    benchsupport::reportOrderTimes(state, times, allocs);
    const auto& factory = handler.orderMgr().moFactory();
    if (factory.freeCount() != factory.capacity()) state.SkipWithError("orders left live");
    if (replyLine().attempts() < static_cast<size_t>(state.iterations())) state.SkipWithError("reports missing");
    for (size_t i = next; i < retained.messages.size(); ++i) lbm_msg_delete(retained.messages[i]);
    lbm_rcv_delete(rcv);
    UMPObjectPoolUtil::RemoveLine(RWCString(topic), line);
    lbm_context_delete(ctx);
}
BENCHMARK(BM_HandlerOrderPathHalfCrossing)->Arg(64)->Arg(4096)->Iterations(1 << 20);

}

BENCHMARK_MAIN();
