// The engine's share of a restart: 100 000 acknowledged orders on 20
// symbols, reported by a scripted order-state service over four recovery
// topics, from the first query to "recovered fully" (store entries, pooled
// orders, book entries). The service's answers are made before the timing;
// the time of the service and its bus is not in it.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminMgrImpl.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <oom/Recovery.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

constexpr size_t Orders = 100000;
constexpr size_t Symbols = 20;
const std::vector<std::string> Buckets = {"b1", "b2", "b3", "b4"};
const std::string Rec = "prod/us/zarn/1/oms/REC";

std::vector<std::string> symbols()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < Symbols; ++i) {
        char s[16];
        std::snprintf(s, sizeof s, "S%02zu.N", i);
        out.emplace_back(s);
    }
    return out;
}

// Each topic's answer: a quarter of the orders, resting buys of 100.
std::map<std::string, kre::oom::RecoveryResult> answers(const std::vector<std::string>& syms)
{
    std::map<std::string, kre::oom::RecoveryResult> out;
    const std::vector<QVUuid> ids = randomUuids(Orders, 44);
    std::vector<kre::product::ProductPtr> products;
    for (const std::string& s : syms) products.push_back(getProductByMDSymbol(s, false));
    for (size_t i = 0; i < Orders; ++i) {
        const std::string uuid = ids[i].asBase64String();
        const std::string& symbol = syms[i % Symbols];
        kre::oom::OrderData o(uuid, "orders.in");
        o.setFields(kre::oom::Current,
                    {{35, "8"}, {20, "0"}, {39, "0"}, {150, "0"}, {7319, symbol}, {10914, uuid}, {10916, "1"},
                     {7202, "reply.om"}, {7565, "oms:1"}, {38, "100"}, {151, "100"}, {14, "0"},
                     {12461, std::to_string(i + 1)}, {54, "1"}, {40, "2"}, {44, "10.6"}, {59, "0"}, {47, "A"},
                     {10197, "TNL000000123"}, {11, "CL" + std::to_string(i)}});
        o.state().setProduct(products[i % Symbols]);
        out[Rec + "/" + Buckets[i % Buckets.size()]].orders.push_back(std::move(o));
    }
    return out;
}

void BM_RecoverAcknowledgedOrders(benchmark::State& state)
{
    replyLine().setKeep(false);
    const std::vector<std::string> syms = symbols();
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<EngineHandler>(syms);
        USPoolHandler& handler = engine->handler;
        handler.orderMgr().initialize(Orders, 1.0, size_t(1) << 18);
        USHandlerConfig config = handler.handlerConfig();
        config.get<cfg::buckets>() = cfg::Buckets(Buckets.begin(), Buckets.end());
        config.get<cfg::ti::recoverPrefix>() = Rec;
        engine->component.setKernelHandlerConfig(handler.instanceID(), config);
        engine->component.setAdminMgr(kre::app::core::AdminMgrPtr(
            new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)), QVExplicitInit()));
        if (!handler.recoveryMgr().initialize()) {
            state.SkipWithError("recovery does not initialise");
            return;
        }
        auto results = std::make_shared<std::map<std::string, kre::oom::RecoveryResult>>(answers(syms));
        kre::oom::recovery::setTransport([results](const RWCString& topic, const kre::oom::RecoveryCriteria*,
                                                   unsigned long) { return std::move((*results)[topic.std()]); });
        state.ResumeTiming();

        const bool ok = handler.recoveryMgr().recoverAndProcessOrders();

        state.PauseTiming();
        if (!ok || handler.orderMgr().orderStore().size() != Orders) {
            state.SkipWithError("not every order was rebuilt");
            return;
        }
        kre::oom::recovery::setTransport({});
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["orders"] = double(Orders);
    state.counters["orders/s"] = benchmark::Counter(double(Orders), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecoverAcknowledgedOrders)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}

BENCHMARK_MAIN();
