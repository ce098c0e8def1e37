// Market-data snapshots as the engine handler takes them: the manager found
// through the resource manager, then one snap of the row's buffer (ask,
// bid, receive time) through the interface. "allocs" counts heap
// allocations per snap. The interface holds `subs` subscriptions, to show
// that finding one does not grow with their number; the threaded run shows
// handlers snapping their own rows at the same time.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/kreAppMD/md/Manager.h>

#include "support/alloc_count.h"

namespace {

using kre::app::core::ResourceMgr;
using kre::app::core::ResourceMgrTestAccess;
using kre::md::Manager;
namespace fields = rtmd::fields;

// Takes the update events of the benchmark's subscriptions and drops them.
class Dropping : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(kre::app::core::EventPtr&) override {}
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }

private:
    RWCString _name{"bench.md"};
};

struct Row {
    kre::md::Buffer<kre::md::MDFields> md;
    std::unique_ptr<kre::md::ConflatedDataSubscription> sub;
};

Manager& manager()
{
    static Manager* m = [] {
        kre::app::core::App::leaveStaticInit();
        ResourceMgrTestAccess::initializeMgr(
            QVHDOMDocument::parseString("<Resources><MarketDataMgr><ConfigFile>none</ConfigFile><ConfigKey>US</"
                                        "ConfigKey></MarketDataMgr></Resources>")
                ->getRootElement());
        return &ResourceMgr::get<Manager>();
    }();
    return *m;
}

// Rows subscribed to symbols S0..S(n-1), each quoted once.
std::vector<std::unique_ptr<Row>>& rows(size_t n)
{
    static std::vector<std::unique_ptr<Row>> all;
    static const kre::app::core::EventDispatcherPtr dropping(new Dropping, QVExplicitInit());
    Manager& m = manager();
    while (all.size() < n) {
        auto row = std::make_unique<Row>();
        row->sub = std::make_unique<kre::md::ConflatedDataSubscription>(dropping, row.get());
        const std::string tick = "S" + std::to_string(all.size());
        m.getMDI().update(tick, "N", {{fields::AskPrice::id, rtmd::Price(10125, 2)}, {fields::BidPrice::id, rtmd::Price(10120, 2)}});
        if (!m.subscribe(RWCString(tick), RWCString("N"), row->md, *row->sub)) std::abort();
        all.push_back(std::move(row));
    }
    m.getMDI().drain();
    return all;
}

void BM_SnapThroughManager(benchmark::State& state)
{
    auto& all = rows(static_cast<size_t>(state.range(0)));
    Row& row = *all[all.size() / 2];
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        bool ok = ResourceMgr::get<Manager>().snap(row.md);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(row.md.get<fields::AskPrice>());
    }
    state.counters["allocs"] =
        benchmark::Counter(double(benchsupport::allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SnapThroughManager)->ArgName("subs")->Arg(1)->Arg(100)->Arg(10000);

void BM_SnapOwnRowsInParallel(benchmark::State& state)
{
    auto& all = rows(64);
    Row& row = *all[static_cast<size_t>(state.thread_index())];
    for (auto _ : state) {
        bool ok = ResourceMgr::get<Manager>().snap(row.md);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SnapOwnRowsInParallel)->ThreadRange(1, 4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
