// The in-process order path: binary new orders handed to the order manager
// one after the other, every second one crossing the one before it (a buy
// rests, a sell fills it), acknowledgements and fills out to a line that
// only counts them. Requests are built ahead, outside the timing, as the
// bus would hand them in, in batches of the row's argument: 64 stands for
// requests handed over as they are received (still in the cache), 4096
// for a backlog of about 17 MB of messages that have left it. "p99_ns" is
// the 99th percentile of one order's time; "allocs/order" counts heap
// allocations inside the timed orders.
//
// Instructions per order by stage (callgrind, Release, row 64, a copy of this
// file run for 2^15 orders of the half-crossing mix and counted inside the
// order manager's entry points; a fill is one side's fill, two
// per crossing pair, so one per order on average). Update it with the change
// that moves it. Callgrind counts are the measure to compare: the machine's
// timings move with its load, and it has no cycle counters.
//
//   stage                                          instructions   (before)
//   duplicate screen (identity tags, store insert)          290       290
//   live order set-up (booking)                             193       193
//     of it the reply topic's lookup                        142       142
//   validations                                             460       460
//   acknowledgement                                         800       891
//     of it the default report data                         443       470
//       (type fields and time stamp written inline; the
//        configuration's texts copied as made ready)
//   crossing round, fills apart                           1,050     1,059
//     of it the rule-80A derived fields                     227       229
//     of it the book's crossing of the entry                337       337
//   each fill                                             1,129     1,198
//     (with the release of a filled order's message,
//      ~145, which the round held before: ~320 there)
//   market-data fields, in every report                     195       195
//   a UUID's text, three an order (inline, fixed length)    ~66       ~95
//   a UUID drawn from the generator, 3.5 an order           ~80       ~82
//   market-data snap in the round, once an order            117       144
//     (no lock taken: a version read before and after)
//   whole order (screen to last report)                   4,435     4,605
//     (acknowledgement, round, fill and whole order: over
//      all 2^20 orders of row 64, "before" main at d3d7739
//      counted the same way; the other rows are as taken on
//      earlier branches)
//
// Where it goes now: about 70 proxy writes per order at 10 to 30
// instructions each (the inline append of a slot; the configuration's
// texts, of a length known only at run time, are made ready once as their
// pair's value and copied as one block), the validations, the book;
// the reply topic's lookup in set-up keeps its last answer while the
// registry's lines stay as they were. A message freed leaves its memory and
// its block with the thread for the next one (RecycledMemory), as a bus
// event's pooled body does; the pair set makes its table only for a first
// tag off the slots, which the order path's messages never have. Most of the
// screen's cycles wait on the store insert's one cache miss, which its
// instructions do not show; the handler prefetches it as the request
// arrives, this benchmark has no handler entry. The round's market-data
// snap reads the quote without the interface's lock, reading again only
// while a change is under way.
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include "support/alloc_count.h"
#include "support/order_times.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::fix::bin::MessagePtr;

void BM_OrderPathHalfCrossing(benchmark::State& state)
{
    replyLine().setKeep(false);
    PoolHandlerBase handler;
    handler.setAdminAddress("admin:9000");
    handler.setAppData("zarnEngine", "2.1");
    OM om{handler};
    om.initialize(1024, 1.0, size_t(1) << 22);
    SymbolRow sym;
    const std::string topic("orders.in");
    const size_t Batch = static_cast<size_t>(state.range(0));
    std::vector<MessagePtr> batch;
    batch.reserve(Batch);
    std::vector<int64_t> times;
    times.reserve(size_t(state.max_iterations));
    long allocs = 0;
    size_t next = Batch;
    for (auto _ : state) {
        if (next == Batch) {
            state.PauseTiming();
            batch.clear();
            for (size_t i = 0; i < Batch; ++i)
                batch.push_back(i % 2 == 0 ? request({{44, "10.02"}}) : request({{54, "2"}, {44, "10.00"}}));
            next = 0;
            state.ResumeTiming();
        }
        const long before = benchsupport::allocations();
        const auto start = std::chrono::steady_clock::now();
        om.transactionStart();
        om.processNewOrder(ZarnBFixProxyPtr(batch[next]), sym.row(), topic);
        const auto end = std::chrono::steady_clock::now();
        allocs += benchsupport::allocations() - before;
        times.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        batch[next++].reset();
    }
    benchsupport::reportOrderTimes(state, times, allocs);
    if (om.moFactory().freeCount() != om.moFactory().capacity()) state.SkipWithError("orders left live");
}
BENCHMARK(BM_OrderPathHalfCrossing)->Arg(64)->Arg(4096)->Iterations(1 << 20);

}

BENCHMARK_MAIN();
