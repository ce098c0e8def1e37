// Restart recovery, its two halves:
//
// The order-state service over NATS (a nats-server of the benchmark's own):
// 100 000 live orders of 20 symbols in four buckets, each a new order and
// its acknowledgement on stored topics.
//   BM_RecoveryQueryToDecoded  the four queries, from the first request to
//                              the last answer decoded into the client's
//                              orders
//   BM_ServiceRecordingRate    a service with an empty store taking the
//                              200 000 stored bus messages and committing
//                              them (target: 100 000 messages a second;
//                              also the transactions it took)
//
// The engine's share: 100 000 acknowledged orders on 20 symbols, reported by
// a scripted order-state service over four recovery topics, from the first
// query to "recovered fully" (store entries, pooled orders, book entries).
// The service's answers are made before the timing; the time of the service
// and its bus is not in it.
//   BM_RecoverAcknowledgedOrders
//
// The two together, as one run: the engine's handler asks the service of the
// first half over NATS for the four buckets' orders and rebuilds them, from
// the first query to "recovered fully" (target: under 2 s).
//   BM_QueryToRecoveredFully
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminMgrImpl.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>
#include <oom/BusTransport.h>
#include <oom/Recovery.h>
#include <oom/service/Service.h>
#include <oom/service/test-support/FixText.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The symbols of both halves: S00.N to S19.N.
std::string symbolName(size_t i)
{
    char s[16];
    std::snprintf(s, sizeof s, "S%02zu.N", i);
    return s;
}

namespace service {

constexpr int Orders = 100000;
constexpr int Symbols = 20;
const char* const Buckets[] = {"AtoF", "GtoL", "MtoR", "StoZ"};
// Request topics and a ReturnAddress that the engine's test bus block ties.
const std::string RequestPrefix = "orders.w.";
const std::string ReturnAddress = "reply.w";
const std::string ReplyPrefix = "prod/us/oms/1/zarn/RSP/";
const std::string RecoveryPrefix = "prod/us/zarn/1/oms/REC/";

using Options = std::vector<std::pair<std::string, std::string>>;
using oomtest::binary;

std::string folder()
{
    char tmpl[] = "/tmp/bench-recovery-XXXXXX";
    return ::mkdtemp(tmpl) ? tmpl : "";
}

lbm_context_t* context(const Options& options)
{
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    for (const auto& [n, v] : options) lbm_context_attr_str_setopt(attr, n.c_str(), v.c_str());
    lbm_context_t* ctx = nullptr;
    lbm_context_create(&ctx, attr);
    lbm_context_attr_delete(attr);
    return ctx;
}

kre::oom::service::Config config(const std::string& store, const Options& options, const std::string& name)
{
    kre::oom::service::Config c;
    for (const char* b : Buckets) c.routes.push_back({RequestPrefix + b, RecoveryPrefix + b, {ReplyPrefix + b}});
    c.contextOptions = options;
    c.contextOptions.emplace_back("context_name", name);
    c.storeFolder = store;
    return c;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The bus with the orders stored, and a service that has them.
struct World {
    lbm::testing::NatsServer server;
    Options options;
    std::string store;
    std::unique_ptr<kre::oom::service::Service> service;
    lbm_context_t* engine = nullptr;
    lbm_context_t* client = nullptr;
    std::atomic<int> stable{0};
    std::string error;

    static int events(lbm_src_t*, int event, void*, void* clientd)
    {
        if (event == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX) static_cast<World*>(clientd)->stable.fetch_add(1);
        return 0;
    }

    ~World()
    {
        if (client) lbm_context_delete(client);
        if (engine) lbm_context_delete(engine);
        service.reset();
        std::error_code ec;
        if (!store.empty()) std::filesystem::remove_all(store, ec);
    }
    World()
    {
        if (!server.running()) {
            error = "no nats-server";
            return;
        }
        options = {{"bus_transport", "nats"}, {"nats_url", server.url()}, {"nats_subject_prefix", "zarn.us"}};
        store = folder();
        service = std::make_unique<kre::oom::service::Service>(config(store, options, "recordingService"));
        if (!service->start(error)) return;
        engine = context(options);
        std::vector<lbm_src_t*> requests, reports;
        for (const char* b : Buckets) {
            for (auto* list : {&requests, &reports}) {
                lbm_src_topic_attr_t* attr = nullptr;
                lbm_src_topic_attr_create(&attr);
                lbm_src_topic_attr_str_setopt(attr, "ume_store_name", "zarnstore");
                lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", "1000000");
                const std::string topic = (list == &requests ? RequestPrefix : ReplyPrefix) + b;
                lbm_topic_t* t = nullptr;
                lbm_src_t* src = nullptr;
                lbm_src_topic_alloc(&t, engine, topic.c_str(), attr);
                lbm_src_topic_attr_delete(attr);
                lbm_src_create(&src, engine, t, events, this, nullptr);
                list->push_back(src);
            }
        }
        auto heard = [&] {
            for (auto* list : {&requests, &reports})
                for (lbm_src_t* src : *list) {
                    lbm_src_transport_stats_t st;
                    if (lbm_src_retrieve_transport_stats(src, &st) != LBM_OK || st.transport.tcp.num_clients == 0)
                        return false;
                }
            return true;
        };
        if (!waitFor(heard, std::chrono::seconds(20))) {
            error = "the service does not hear the engine's sources";
            return;
        }
        // Orders the engine can rebuild: a QVUuid each, resting buys, acknowledged.
        const std::vector<QVUuid> ids = kre::pool::OM::test::randomUuids(size_t(Orders), 44);
        for (int i = 0; i < Orders; ++i) {
            const size_t bucket = size_t(i % 4);
            const std::string uuid = ids[size_t(i)].asBase64String();
            const std::string symbol = symbolName(size_t(i % Symbols));
            const std::string request = binary("35=D|10914=" + uuid + "|10916=1|11=c" + uuid + "|55=" + symbol
                                               + "|54=1|38=300|40=2|44=10.6|59=0|47=A|10197=TNL000000123|7202=" + ReturnAddress);
            const std::string ack = binary("35=8|20=0|150=0|39=0|10914=" + uuid + "|10916=1|7319=" + symbol
                                           + "|7202=" + ReturnAddress + "|7565=OWN|12461=" + std::to_string(i + 1)
                                           + "|38=300|14=0|151=300|17=e" + std::to_string(i));
            lbm_src_send(requests[bucket], request.data(), request.size(), 0);
            lbm_src_send(reports[bucket], ack.data(), ack.size(), 0);
        }
        if (!waitFor([&] { return stable.load() >= 2 * Orders; }, std::chrono::seconds(120)))
            error = "the stores did not take every message";
        else if (!waitFor([&] { return service->applied() >= 2u * Orders; }, std::chrono::seconds(120)))
            error = "the service did not apply every message";
        client = context(options);
    }
};

World& world()
{
    static World w; // the server and the service live to the end of the process; the server is stopped then
    return w;
}

kre::product::Data::Ptr product(const std::string& marketId)
{
    static std::map<std::string, kre::product::Data::Ptr> products = [] {
        std::map<std::string, kre::product::Data::Ptr> m;
        for (int s = 0; s < Symbols; ++s) {
            const std::string symbol = symbolName(size_t(s));
            m[symbol] = kre::product::Data::make(kre::product::Data(RWCString(symbol)));
        }
        return m;
    }();
    auto it = products.find(marketId);
    return it == products.end() ? kre::product::Data::Ptr() : it->second;
}

void BM_RecoveryQueryToDecoded(benchmark::State& state)
{
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    kre::oom::BusTransport client(w.client, product);
    size_t decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const char* b : Buckets) {
            const kre::oom::RecoveryResult r = client.recover(RWCString(RecoveryPrefix + b), nullptr, 10000);
            if (!r.code) {
                state.SkipWithError(r.code.asString());
                return;
            }
            decoded += r.orders.size();
        }
    }
    state.counters["orders"] = double(decoded);
    if (decoded != size_t(Orders)) state.SkipWithError("not every order came back");
}

void BM_ServiceRecordingRate(benchmark::State& state)
{
    World& w = world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    int run = 0;
    double seconds = 0;
    std::uint64_t commits = 0;
    for (auto _ : state) {
        const std::string store = folder();
        // A name of its own: its registrations start at the stores' first message.
        kre::oom::service::Service fresh(config(store, w.options, "fresh" + std::to_string(run++)));
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!fresh.start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (!waitFor([&] { return fresh.applied() >= 2u * Orders; }, std::chrono::seconds(120))) {
            state.SkipWithError("the service did not apply every message");
            return;
        }
        fresh.stop();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        commits += fresh.committed();
        seconds += s;
        state.SetIterationTime(s);
        std::error_code ec;
        std::filesystem::remove_all(store, ec);
    }
    state.counters["msgs_per_s"] = double(2 * Orders) * double(state.iterations()) / seconds;
    state.counters["commits"] = double(commits) / double(state.iterations()); // transactions a run
}

}

BENCHMARK(service::BM_RecoveryQueryToDecoded)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(service::BM_ServiceRecordingRate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);


namespace engine {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

constexpr size_t Orders = 100000;
constexpr size_t Symbols = 20;
const std::vector<std::string> Buckets = {"b1", "b2", "b3", "b4"};
const std::string Rec = "prod/us/zarn/1/oms/REC";

std::vector<std::string> symbols()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < Symbols; ++i) out.push_back(symbolName(i));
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

// One timed recovery pass of a fresh handler of `buckets` over the transport
// made once its products are there; false (the state skipped) when not
// every order was rebuilt.
bool recoverOnce(benchmark::State& state, const std::vector<std::string>& syms,
                 const std::vector<std::string>& buckets,
                 const std::function<kre::oom::recovery::Transport()>& makeTransport)
{
    state.PauseTiming();
    auto engine = std::make_unique<EngineHandler>(syms);
    USPoolHandler& handler = engine->handler;
    handler.orderMgr().initialize(Orders, 1.0, size_t(1) << 18);
    USHandlerConfig config = handler.handlerConfig();
    config.get<cfg::buckets>() = cfg::Buckets(buckets.begin(), buckets.end());
    config.get<cfg::ti::recoverPrefix>() = Rec;
    engine->component.setKernelHandlerConfig(handler.instanceID(), config);
    engine->component.setAdminMgr(
        kre::app::core::AdminMgrPtr(new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)), QVExplicitInit()));
    if (!handler.recoveryMgr().initialize()) {
        state.SkipWithError("recovery does not initialise");
        return false;
    }
    kre::oom::recovery::setTransport(makeTransport());
    state.ResumeTiming();

    const bool ok = handler.recoveryMgr().recoverAndProcessOrders();

    state.PauseTiming();
    const bool whole = ok && handler.orderMgr().orderStore().size() == Orders;
    kre::oom::recovery::setTransport({});
    engine.reset();
    state.ResumeTiming();
    if (!whole) state.SkipWithError("not every order was rebuilt");
    return whole;
}

void BM_RecoverAcknowledgedOrders(benchmark::State& state)
{
    replyLine().setKeep(false);
    const std::vector<std::string> syms = symbols();
    for (auto _ : state) {
        const auto scripted = [&syms]() -> kre::oom::recovery::Transport {
            auto results = std::make_shared<std::map<std::string, kre::oom::RecoveryResult>>(answers(syms));
            return [results](const RWCString& topic, const kre::oom::RecoveryCriteria*, unsigned long) {
                return std::move((*results)[topic.std()]);
            };
        };
        if (!recoverOnce(state, syms, Buckets, scripted)) return;
    }
    state.counters["orders"] = double(Orders);
    state.counters["orders/s"] = benchmark::Counter(double(Orders), benchmark::Counter::kIsIterationInvariantRate);
}

// The real service's answers over NATS, decoded and rebuilt.
void BM_QueryToRecoveredFully(benchmark::State& state)
{
    service::World& w = service::world();
    if (!w.error.empty()) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    replyLine(service::ReturnAddress).setKeep(false);
    const std::vector<std::string> syms = symbols();
    const std::vector<std::string> buckets(std::begin(service::Buckets), std::end(service::Buckets));
    const auto overTheBus = [&w]() -> kre::oom::recovery::Transport {
        // The products are those of the iteration's handler.
        auto bus = std::make_shared<kre::oom::BusTransport>(
            w.client, [](const std::string& marketId) { return getProductByMDSymbol(marketId, false); });
        return [bus](const RWCString& topic, const kre::oom::RecoveryCriteria* criteria, unsigned long timeout) {
            return bus->recover(topic, criteria, timeout);
        };
    };
    for (auto _ : state)
        if (!recoverOnce(state, syms, buckets, overTheBus)) return;
    state.counters["orders"] = double(Orders);
}
}

BENCHMARK(engine::BM_RecoverAcknowledgedOrders)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(engine::BM_QueryToRecoveredFully)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
