// The order management's per-request costs: the duplicate screen and store
// lookup of a new request, the reply-topic resolution, and an
// acknowledgement built and handed to the sender. "allocs/op" counts heap
// allocations inside the timed loop.
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include "support/alloc_count.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

void allocsPerOp(benchmark::State& state, long before)
{
    state.counters["allocs/op"] = benchmark::Counter(static_cast<double>(benchsupport::allocations() - before),
                                                     benchmark::Counter::kAvgIterations);
}

struct Setup {
    Setup()
    {
        replyLine().setKeep(false);
        handler.setAdminAddress("admin:9000");
        handler.setAppData("zarnEngine", "2.1");
        om.initialize(16, 1.0, size_t(1) << 22);
    }
    PoolHandlerBase handler;
    OM om{handler};
};

// A new request with a fresh OrderUUId each time: the screen's insert and
// the store's find. Each new UUID is one store entry (the store only grows).
void BM_DupeScreenAndStoreLookupOfNewRequest(benchmark::State& state)
{
    Setup s;
    auto m = request();
    TagAccess t(*m);
    std::vector<QVUuid> uuids(1 << 20);
    for (auto& u : uuids) u = QVUuid(true);
    size_t i = 0;
    OM::OrderStore::iterator it;
    std::string error;
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        t.setPair<10914>(uuids[i++ & (uuids.size() - 1)]);
        if (i > uuids.size()) state.SkipWithError("ran out of fresh identifiers");
        benchmark::DoNotOptimize(s.om.dupeHandler().processNewOrder(t, it));
        benchmark::DoNotOptimize(s.om.findOpenMatcherOrder(uuids[(i - 1) & (uuids.size() - 1)], error));
    }
    allocsPerOp(state, before);
}
BENCHMARK(BM_DupeScreenAndStoreLookupOfNewRequest)->Iterations(1 << 20);

// Screening a request whose UUID the store holds: a cancel (no drop).
void BM_DupeScreenOfKnownCancel(benchmark::State& state)
{
    Setup s;
    auto m = request();
    TagAccess t(*m);
    OM::OrderStore::iterator it;
    s.om.dupeHandler().processNewOrder(t, it);
    const long before = benchsupport::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(s.om.dupeHandler().processCancel(t, it));
    allocsPerOp(state, before);
}
BENCHMARK(BM_DupeScreenOfKnownCancel);

void BM_ReplyTopicResolution(benchmark::State& state)
{
    Setup s;
    auto m = request({{7202, "replies.engine.us.equities.topic"}});
    static kre::router::vumo::test::RecordingSrcLine longTopic("replies.engine.us.equities.topic");
    QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().addSource(&longTopic);
    TagAccess t(*m);
    s.om.getTopicSender(t);
    const long before = benchsupport::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(s.om.getTopicSender(t));
    allocsPerOp(state, before);
}
BENCHMARK(BM_ReplyTopicResolution);

void BM_AcknowledgementBuiltAndSent(benchmark::State& state)
{
    Setup s;
    SymbolRow sym;
    auto m = request({{7565, "upstream"}});
    TagAccess t(*m);
    ContextRowUS* r = sym.row();
    Order* o = s.om.setupMatcherOrder(t, r);
    o->setCurrentState(ZarnBFixProxyPtr(m));
    o->acceptNew();
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        s.om.transactionStart();
        o->acceptNew();
    }
    allocsPerOp(state, before);
}
BENCHMARK(BM_AcknowledgementBuiltAndSent);

}

BENCHMARK_MAIN();
