#include "ServiceTestSupport.h"

#include <lbm/test-support/NatsServer.h>
#include <ZV/utility/core/test-support/ChildProcess.h>

#include <fstream>
#include <map>
#include <memory>

namespace {

using namespace oomtest;
using kre::oom::BusTransport;
using kre::oom::RecoveryResult;
using kre::oom::ReturnCode;
using kre::utility::testsupport::ChildProcess;

// The bus of one test: in one process, or over a nats-server of its own.
class Bus {
public:
    explicit Bus(bool nats)
    {
        if (!nats) return;
        _server = std::make_unique<lbm::testing::NatsServer>();
        _options = {{"bus_transport", "nats"}, {"nats_url", _server->url()}, {"nats_subject_prefix", "zarn.us"}};
    }
    bool up() const { return !_server || _server->running(); }
    const Options& options() const noexcept { return _options; }
    const std::string url() const { return _server ? _server->url() : ""; }

private:
    std::unique_ptr<lbm::testing::NatsServer> _server;
    Options _options;
};

std::map<std::string, const kre::oom::OrderData*> byUuid(const RecoveryResult& r)
{
    std::map<std::string, const kre::oom::OrderData*> out;
    for (const auto& o : r.orders) out[o.orderUUId()] = &o;
    return out;
}

class ServiceClient : public ::testing::TestWithParam<bool> {};

// What the bus carried before the query is in its answer: live orders with
// their state and product, closed ids apart; the many sent last included.
TEST_P(ServiceClient, AnswerHoldsWhatTheBusCarriedBeforeTheQuery)
{
    Bus bus(GetParam());
    ASSERT_TRUE(bus.up());
    TempFolder folder;
    kre::oom::service::Service service(serviceConfig(folder.path(), bus.options()));
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;
    EngineSide engine(bus.options());
    ASSERT_TRUE(engine.heard());
    lbm_context_t* clientCtx = makeContext(bus.options());
    {
        BusTransport client(clientCtx, products);
        engine.request(newOrder("u1"));
        engine.report(ack("u1"));
        engine.request(newOrder("u2"));
        engine.request(newOrder("u3"));
        engine.report(reject("u3"));
        const int many = 2000;
        for (int i = 0; i < many; ++i) {
            engine.request(newOrder("m" + std::to_string(i)));
            engine.report(ack("m" + std::to_string(i)));
        }
        ASSERT_TRUE(engine.stored(5 + 2 * many));
        const RecoveryResult r = client.recover(RWCString(RecoveryTopic), nullptr, 10000);
        ASSERT_EQ(r.code.value(), ReturnCode::Success) << r.code.asString();
        EXPECT_EQ(r.orders.size(), size_t(2 + many));
        ASSERT_EQ(r.evictedOrderIds.count("u3"), 1u);
        EXPECT_EQ(r.evictedOrderIds.at("u3").first, 1u);
        const auto orders = byUuid(r);
        ASSERT_TRUE(orders.count("u1") && orders.count("u2") && orders.count("m1999"));
        const kre::oom::OrderData& u1 = *orders.at("u1");
        EXPECT_FALSE(u1.state().isPendingNew());
        EXPECT_EQ(u1.requestTopic(), RequestTopic);
        ASSERT_TRUE(u1.state().productPtr().isValid());
        EXPECT_EQ(u1.state().productPtr()->mdSymbol().std(), "IBM.N");
        std::string owner;
        EXPECT_TRUE(u1.state().currentTradingData().getPair(7565, owner));
        EXPECT_EQ(owner, "OWN");
        const kre::oom::OrderData& u2 = *orders.at("u2");
        EXPECT_TRUE(u2.state().isPendingNew());
        EXPECT_FALSE(u2.state().productPtr().isValid()); // no 7319 before the ack
        EXPECT_EQ(r.orders.front().orderUUId(), "u1"); // in the order first seen
    }
    lbm_context_delete(clientCtx);
    service.stop();
    EXPECT_TRUE(service.lastError().empty()) << service.lastError();
}

INSTANTIATE_TEST_SUITE_P(Transports, ServiceClient, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "nats" : "inproc"); });

// Each fault of the service, and each failure of the client, as the
// client's result shows it.
TEST(ServiceFaults, EachFaultAsTheClientSeesIt)
{
    struct Row {
        const char* fault;
        unsigned long timeoutMs;
        ReturnCode::Value code;
        std::function<void(const RecoveryResult&)> check;
    };
    auto first = [](const RecoveryResult& r) -> const kre::oom::OrderData& { return r.orders.front(); };
    const Row rows[] = {
        {"code:1", 5000, ReturnCode::InvalidTopic, {}},
        {"code:6", 5000, ReturnCode::NoServerResponse, {}},
        {"code:7", 5000, ReturnCode::TimerRegisteringFailure, {}},
        {"code:8", 5000, ReturnCode::UnknownError, {}},
        {"delay:1500", 300, ReturnCode::WaitForResponseTimeout, {}},
        {"gap", 5000, ReturnCode::InvalidResponseData, {}},
        {"count-mismatch", 5000, ReturnCode::InvalidResponseData, {}},
        {"protocol", 5000, ReturnCode::InvalidProtocol, {}},
        {"no-market-id", 5000, ReturnCode::Success,
         [&](const RecoveryResult& r) {
             std::string market;
             EXPECT_FALSE(first(r).state().currentTradingData().getPair(7319, market));
             EXPECT_FALSE(first(r).state().productPtr().isValid());
         }},
        {"no-product", 5000, ReturnCode::Success,
         [&](const RecoveryResult& r) {
             std::string market;
             EXPECT_TRUE(first(r).state().currentTradingData().getPair(7319, market));
             EXPECT_FALSE(first(r).state().productPtr().isValid());
         }},
        {"bad-uuid", 5000, ReturnCode::Success,
         [&](const RecoveryResult& r) { EXPECT_EQ(first(r).orderUUId(), "not-a-uuid"); }},
        {"bad-closed-uuid", 5000, ReturnCode::Success,
         [](const RecoveryResult& r) { EXPECT_EQ(r.evictedOrderIds.count("not-a-uuid"), 1u); }},
        {"closed-and-live", 5000, ReturnCode::Success,
         [&](const RecoveryResult& r) { EXPECT_EQ(r.evictedOrderIds.count(first(r).orderUUId()), 1u); }},
        {"target-without-vid", 5000, ReturnCode::Success,
         [](const RecoveryResult& r) {
             const auto orders = byUuid(r);
             kre::fix::bin::TagValueGroup target;
             ASSERT_TRUE(orders.at("u2")->asFix(target, kre::oom::Target));
             std::string vid, qty;
             EXPECT_FALSE(target.getPair(10916, vid));
             EXPECT_TRUE(target.getPair(38, qty));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        TempFolder folder;
        kre::oom::service::Config config = serviceConfig(folder.path(), {});
        std::string error;
        ASSERT_TRUE(config.faults.parse(RecoveryTopic + "=" + row.fault, error)) << error;
        kre::oom::service::Service service(std::move(config));
        ASSERT_TRUE(service.start(error)) << error;
        EngineSide engine({});
        engine.request(newOrder("u1"));
        engine.report(ack("u1"));
        engine.request(newOrder("u2"));
        engine.report(ack("u2"));
        engine.request("35=G|10914=u2|10916=2|11=r2|41=cu2|38=200|7202=" + ReplyTopic);
        lbm_context_t* clientCtx = makeContext({});
        {
            BusTransport client(clientCtx, products);
            const RecoveryResult r = client.recover(RWCString(RecoveryTopic), nullptr, row.timeoutMs);
            EXPECT_EQ(r.code.value(), row.code) << r.code.asString();
            if (row.code == ReturnCode::Success) {
                ASSERT_EQ(r.orders.size(), 2u);
                row.check(r);
            } else {
                EXPECT_TRUE(r.orders.empty() && r.evictedOrderIds.empty());
            }
        }
        lbm_context_delete(clientCtx);
    }
}

// Nobody hears the topic: the query cannot be sent.
TEST(ServiceFaults, NoResponderIsASendFailure)
{
    lbm_context_t* clientCtx = makeContext({});
    {
        BusTransport client(clientCtx, products);
        const RecoveryResult r = client.recover(RWCString("prod/us/zarn/1/oms/REC/nobody"), nullptr, 200);
        EXPECT_EQ(r.code.value(), ReturnCode::RequestSendingFailure);
        EXPECT_STREQ(r.code.asString(), "Failed to send recover request");
    }
    lbm_context_delete(clientCtx);
}

// The program over NATS keeps its state across a kill: what it had
// committed comes back from its store, what it had not comes again from
// the bus's stores, and what it had applied is not applied twice.
TEST(ServiceProcess, StateLastsAcrossAKillOfTheProgram)
{
    lbm::testing::NatsServer server;
    ASSERT_TRUE(server.running());
    TempFolder folder;
    const std::string busFile = folder.path() + "/bus.xml";
    {
        std::ofstream out(busFile);
        out << "<UMPConfig><Domain name=\"us\" prefix=\"zarn.us\"/>"
            << "<Context id=\"engine\" domain=\"us\" transport=\"nats\">"
            << "<Option name=\"nats_url\" value=\"" << server.url() << "\"/>"
            << "<Receiver topic=\"" << RequestTopic << "\"><ReplyTopic name=\"" << ReplyTopic << "\"/></Receiver>"
            << "</Context></UMPConfig>\n";
    }
    const std::vector<std::string> args{"--bus", busFile, "--store", folder.path() + "/state"};
    const Options options{{"bus_transport", "nats"}, {"nats_url", server.url()}, {"nats_subject_prefix", "zarn.us"}};
    EngineSide engine(options);
    lbm_context_t* clientCtx = makeContext(options);
    // The client goes before its context.
    auto client = std::make_unique<BusTransport>(clientCtx, products);
    auto query = [&] { return client->recover(RWCString(RecoveryTopic), nullptr, 10000); };
    {
        ChildProcess service(ORDER_STATE_SERVICE, args);
        std::string line;
        ASSERT_TRUE(service.outLine(line)) << service.errRest();
        ASSERT_EQ(line, "orderStateService ready");
        ASSERT_TRUE(engine.heard());
        for (int i = 0; i < 300; ++i) engine.request(newOrder("a" + std::to_string(i)));
        for (int i = 0; i < 300; i += 2) engine.report(ack("a" + std::to_string(i)));
        ASSERT_TRUE(engine.stored(450));
        const RecoveryResult before = query();
        ASSERT_EQ(before.code.value(), ReturnCode::Success) << (service.signal(SIGKILL), service.errRest());
        ASSERT_EQ(before.orders.size(), 300u);
        // More, then the kill before it can have made them all its own.
        for (int i = 0; i < 300; ++i) engine.report(i % 2 ? ack("a" + std::to_string(i)) : reject("a" + std::to_string(i)));
        engine.request(newOrder("late"));
        ASSERT_TRUE(engine.stored(751));
        service.signal(SIGKILL);
        service.wait();
    }
    ChildProcess again(ORDER_STATE_SERVICE, args);
    std::string line;
    ASSERT_TRUE(again.outLine(line)) << again.errRest();
    const RecoveryResult after = query();
    ASSERT_EQ(after.code.value(), ReturnCode::Success) << after.code.asString();
    EXPECT_EQ(after.evictedOrderIds.size(), 150u);
    ASSERT_EQ(after.orders.size(), 151u);
    for (const auto& o : after.orders) {
        if (o.orderUUId() == "late")
            EXPECT_TRUE(o.state().isPendingNew());
        else
            EXPECT_FALSE(o.state().isPendingNew()) << o.orderUUId();
    }
    again.signal(SIGTERM);
    EXPECT_EQ(again.wait(), 0);
    client.reset();
    lbm_context_delete(clientCtx);
}

}
