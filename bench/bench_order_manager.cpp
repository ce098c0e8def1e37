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

constexpr size_t FreshPerRun = size_t(1) << 16;

// A store holding range(0) identifiers (the day's requests so far) and sized
// for those and the ones measured, then new requests with fresh OrderUUIds:
// how the cost grows with the store. Each is the screen's insert and the
// store's find.
void BM_NewRequestByStoreSize(benchmark::State& state)
{
    const auto held = static_cast<size_t>(state.range(0));
    Setup s;
    s.om.initialize(16, 1.0, held + FreshPerRun);
    for (const QVUuid& u : randomUuids(held, 1)) s.om.orderStore().insert({u, {1u, nullptr}});
    const std::vector<QVUuid> fresh = randomUuids(FreshPerRun, 2);
    auto m = request();
    TagAccess t(*m);
    size_t i = 0;
    OM::OrderStore::iterator it;
    std::string error;
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        const QVUuid& u = fresh[i++];
        t.setPair<10914>(u);
        benchmark::DoNotOptimize(s.om.dupeHandler().processNewOrder(t, it));
        benchmark::DoNotOptimize(s.om.findOpenMatcherOrder(u, error));
    }
    allocsPerOp(state, before);
}
BENCHMARK(BM_NewRequestByStoreSize)->Iterations(FreshPerRun)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

// A cancel screen of a random identifier the store holds, range(0) held: a
// lookup that finds its entry.
void BM_KnownCancelByStoreSize(benchmark::State& state)
{
    const auto held = static_cast<size_t>(state.range(0));
    Setup s;
    s.om.initialize(16, 1.0, held);
    const std::vector<QVUuid> known = randomUuids(held, 3);
    for (const QVUuid& u : known) s.om.orderStore().insert({u, {1u, nullptr}});
    std::vector<QVUuid> order = randomUuids(FreshPerRun, 4);
    for (auto& u : order) u = known[QVHash<QVUuid>::hash(u) % held];
    auto m = request();
    TagAccess t(*m);
    size_t i = 0;
    OM::OrderStore::iterator it;
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        t.setPair<10914>(order[i++ & (FreshPerRun - 1)]);
        benchmark::DoNotOptimize(s.om.dupeHandler().processCancel(t, it));
    }
    allocsPerOp(state, before);
}
BENCHMARK(BM_KnownCancelByStoreSize)->Iterations(FreshPerRun)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

// A store sized below the day's requests: the one insertion that brings it
// above four entries per bucket and doubles it, from range(0) buckets (the
// pause it costs). From 2^19 buckets on the store no longer grows.
void BM_StoreGrowthPause(benchmark::State& state)
{
    const auto buckets0 = static_cast<size_t>(state.range(0));
    const size_t held = 4 * buckets0;
    const std::vector<QVUuid> keys = randomUuids(held + 1, 5);
    for (auto _ : state) {
        state.PauseTiming();
        OM::OrderStore store(buckets0);
        for (size_t i = 0; i < held; ++i) store.insert({keys[i], {1u, nullptr}});
        const size_t buckets = store.bucket_count();
        state.ResumeTiming();
        store.insert({keys[held], {1u, nullptr}});
        state.PauseTiming();
        if (store.bucket_count() == buckets) state.SkipWithError("the store did not grow");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreGrowthPause)->Arg(1 << 15)->Arg(1 << 18)->Iterations(3)->Unit(benchmark::kMillisecond);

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
    QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().addTestSender(&longTopic);
    TagAccess t(*m);
    const std::string requestTopic("orders.in");
    s.om.getTopicSender(t, requestTopic);
    const long before = benchsupport::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(s.om.getTopicSender(t, requestTopic));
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
    Order* o = s.om.setupMatcherOrder(t, r, "orders.in");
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
