// The order commands of one engine handler over a full order store, asked
// through the administration server's loopback socket as an operator asks
// them: "disp_client_orders" over 100 000 open orders of 20 symbols (the
// handler's own share timed apart, on its thread), and "cancel_client_orders"
// over 10 000 orders, their cancel reports sent to the reply line. Targets:
// the listing under 1 s (under 0.5 s on the handler's thread), the cancel
// under 100 ms.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminClient.h>
#include <app/AdminServer.h>
#include <app/base/AdminMgr.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

std::vector<std::string> twentySymbols()
{
    std::vector<std::string> symbols;
    for (char c = 'A'; c < 'A' + 20; ++c) symbols.push_back(std::string(1, c) + "X.N");
    return symbols;
}

// A started handler of `orders` resting orders, buys and sells that do not
// cross, spread over its symbols, behind a server on a free loopback port.
struct Engine {
    explicit Engine(size_t orders)
        : engine(twentySymbols(), MatcherLogMode(MatcherLogModeTrait::LogNoEvents), orders + 16, 1.0)
    {
        kre::app::core::Event::enableDispatch();
        replyLine().setKeep(false);
        for (size_t i = 0; i < orders; ++i) {
            const bool buy = i % 2 == 0;
            kre::fix::bin::MessagePtr m = request({{54, buy ? "1" : "2"}, {38, "100"}, {44, buy ? "10.1" : "10.9"}});
            engine.handler.orderMgr().transactionStart();
            engine.handler.orderMgr().processNewOrder(ZarnBFixProxyPtr(m), &engine.row(i % 20), "orders.in");
        }
        engine.component.start();
        server = std::make_unique<kre::app::core::AdminServer>(engine.adminMgr);
        server->start();
    }
    ~Engine()
    {
        server.reset();
        engine.component.shutdown();
        kre::app::core::Event::disableDispatch();
    }
    std::string ask(const std::string& line)
    {
        return kre::app::core::AdminClient::request("127.0.0.1", server->port(), line, std::chrono::seconds(60))
            .value_or(std::string());
    }

    EngineHandler engine;
    std::unique_ptr<kre::app::core::AdminServer> server;
};

void BM_DispClientOrdersOverSocket(benchmark::State& state)
{
    Engine e(100000);
    size_t bytes = 0;
    for (auto _ : state) bytes = e.ask("disp_client_orders").size();
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DispClientOrdersOverSocket)->Unit(benchmark::kMillisecond)->Iterations(3);

// The handler's share: the walk, the filters and the table, on its thread.
void BM_DispClientOrdersOnHandler(benchmark::State& state)
{
    Engine e(100000);
    NetAdminMgr<MatcherUS>& commands = e.engine.handler.orderMgr().netAdminMgr();
    for (auto _ : state) benchmark::DoNotOptimize(commands.dispOrders("disp_client_orders", {}));
}
BENCHMARK(BM_DispClientOrdersOnHandler)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each iteration books its 10 000 orders untimed, then cancels them all.
void BM_CancelClientOrdersOverSocket(benchmark::State& state)
{
    std::unique_ptr<Engine> e;
    for (auto _ : state) {
        state.PauseTiming();
        e.reset();
        e = std::make_unique<Engine>(10000);
        state.ResumeTiming();
        benchmark::DoNotOptimize(e->ask("cancel_client_orders --open"));
    }
    state.counters["open_after"] = 0;
    e->engine.handler.orderMgr().forEachOpenOrder([&](auto*) { state.counters["open_after"] += 1; });
}
BENCHMARK(BM_CancelClientOrdersOverSocket)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
