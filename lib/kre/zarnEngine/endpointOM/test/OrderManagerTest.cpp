#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <app/base/ProcAlert.h>
#include <dmc/Resource.h>
#include <kre/appKernel/test/FilterTestSupport.h>
#include <kre/zarnEngine/endpointOM/AdminFilterSet.h>
#include <kre/zarnEngine/endpointOM/AdminWriter.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;

// A fixed clock: 2024-03-05 13:14:15.678 UTC, movable by the tests.
timeval now{1709644455, 678000};
int fixedClock(timeval* tv, void*)
{
    *tv = now;
    return 0;
}

struct OrderManagerFixture : ::testing::Test {
    void SetUp() override
    {
        line.clear();
        line.setFail(false);
        Manager::instance().reset();
        kre::dmc::Resource::instance().clear();
        handler.setInstanceID(3);
        handler.setAdminAddress("admin:9000");
        handler.setAppData("zarnEngine", "2.1");
        kre::app::core::App::eventDispatcherMgrPtr()->clear();
        kre::app::core::App::eventDispatcherMgrPtr()->registerDispatcher(framework);
        ASSERT_TRUE(om.initialize(4, 0.5, 1000));
    }
    void TearDown() override { kre::app::core::App::eventDispatcherMgrPtr()->clear(); }

    // What the framework was handed to deliver.
    std::vector<kre::app::core::EventPtr> events() const
    {
        return static_cast<const kerneltest::RecordingDispatcher&>(*framework).events();
    }

    // A new request set up as the new-order road does, with its message.
    Order* live(const kre::fix::bin::MessagePtr& m)
    {
        OM::OrderStore::iterator it;
        EXPECT_TRUE(om.dupeHandler().processNewOrder(TagAccess(*m), it));
        TagAccess t(*m);
        ContextRowUS* r = sym.row();
        Order* o = om.setupMatcherOrder(t, r, "orders.in");
        if (o) {
            o->setCurrentState(ZarnBFixProxyPtr(m));
            it->second.second = o;
        }
        return o;
    }

    kre::router::vumo::test::RecordingSrcLine& line = replyLine();
    PoolHandlerBase handler;
    OM om{handler, &fixedClock};
    SymbolRow sym;
    kre::app::core::EventDispatcherPtr framework{new kerneltest::RecordingDispatcher("engine"), QVExplicitInit()};
};

TEST_F(OrderManagerFixture, AcknowledgementFieldByField)
{
    auto m = request({{7565, "upstream-om"}, {273, "x"}});
    Order* o = live(m);
    ASSERT_NE(o, nullptr);
    om.transactionStart();
    o->acceptNew();
    ASSERT_EQ(line.sent().size(), 1u);
    const auto& ack = line.last();
    const struct {
        int tag;
        std::string value;
    } expected[] = {
        {35, "8"}, {150, "0"}, {39, "0"}, {20, "0"}, {14, "0"}, {6, "0"}, {32, "0"}, {31, "0"}, {151, "500"},
        {10827, "<absent>"}, {12461, "<absent>"},  // written by booking
        {7565, "admin:9000"}, {10010, "ZAVORA"}, {60, "20240305-13:14:15.678"}, {7339, "20240305-13:14:15.678"},
        {273, "13:14:15"}, {7521, "10"}, {7523, "10.02"}, {11090, "zarnEngine"}, {11091, "2.1"}, {11, "CL1"},
    };
    for (const auto& e : expected) EXPECT_EQ(field(ack, e.tag), e.value) << "tag " << e.tag;
    EXPECT_EQ(field(ack, 17).size(), 24u) << "ExecID, Base64";
    EXPECT_NE(field(ack, 17), field(ack, 10914));
    EXPECT_TRUE(o->orderStatus() == ZVFixOrderStatusTraits::New);
    EXPECT_EQ(o->upstreamOMOwnerId(), "upstream-om");
    EXPECT_EQ(o->getLatestVID(), 1u);
    EXPECT_EQ(o->leavesQty(), 500.0);
    EXPECT_TRUE(o->isOpen());

    // Within one event every report carries the same text; the next event a new one.
    now.tv_usec = 999000;
    TagAccess again(*m);
    o->copyDefaultReportData<ReportTypes::CancelAck>(again);
    EXPECT_EQ(field(*m, 60), "20240305-13:14:15.678");
    om.transactionStart();
    now.tv_sec += 86400 + 3600;
    o->copyDefaultReportData<ReportTypes::CancelAck>(again);
    EXPECT_EQ(field(*m, 60), "20240306-14:14:15.999") << "a new UTC day";
    now = {1709644455, 678000};
}

TEST_F(OrderManagerFixture, AcknowledgementWithoutOwnerOrAddress)
{
    auto m = request();
    Order* o = live(m);
    ASSERT_NE(o, nullptr);
    o->acceptNew();
    EXPECT_EQ(o->upstreamOMOwnerId(), "");
    EXPECT_EQ(field(line.last(), 7565), "admin:9000");
    EXPECT_EQ(field(line.last(), 7521), "10");

    sym.quote(rtmd::Price(), rtmd::Price(rtmd::Price::MissingLow, 5), 0);  // no market data: 0
    auto n = request();
    Order* p = live(n);
    p->acceptNew();
    EXPECT_EQ(field(line.last(), 7521), "0");
    EXPECT_EQ(field(line.last(), 7523), "0");
}

TEST_F(OrderManagerFixture, NewOrderRejects)
{
    // Unknown symbol: 103 set, no market data, no order, the UUID stays known.
    auto m = request({{273, nullptr}});
    OM::OrderStore::iterator it;
    ASSERT_TRUE(om.dupeHandler().processNewOrder(TagAccess(*m), it));
    TagAccess t(*m);
    ContextRowUS* none = nullptr;
    EXPECT_EQ(om.setupMatcherOrder(t, none, "orders.in"), nullptr);
    ASSERT_EQ(line.sent().size(), 1u);
    const auto& rej = line.last();
    EXPECT_EQ(field(rej, 58), "Unknown symbol");
    EXPECT_EQ(field(rej, 103), "1");
    for (int tag : {150, 39}) EXPECT_EQ(field(rej, tag), "8");
    EXPECT_EQ(field(rej, 151), "0");
    for (int tag : {273, 7521, 7523}) EXPECT_EQ(field(rej, tag), "<absent>") << tag;
    EXPECT_TRUE(Manager::instance().records("OrderRejected").empty());
    EXPECT_FALSE(om.dupeHandler().processNewOrder(TagAccess(*m), it)) << "a resend is a duplicate";

    // A live order's own reject: no 103, back to the pool.
    auto n = request();
    Order* o = live(n);
    ASSERT_NE(o, nullptr);
    o->rejectNew("Unsupported TimeInForce");
    EXPECT_EQ(field(line.last(), 58), "Unsupported TimeInForce");
    EXPECT_EQ(field(line.last(), 103), "<absent>");
    EXPECT_EQ(field(line.last(), 273), "13:14:15");
    EXPECT_TRUE(o->orderStatus() == ZVFixOrderStatusTraits::Invalid) << "cleared";
    std::string error;
    QVUuid u;
    TagAccess(*n).getPair<10914>(u);
    EXPECT_EQ(om.findOpenMatcherOrder(u, error), nullptr);
    EXPECT_EQ(error, "Error : No open order found for OrderUUId = " + u.asBase64String());
    EXPECT_EQ(om.moFactory().freeCount(), 4u);

    // Exhausted pool: "Unspecified error" to the client, the precise text to operators.
    std::vector<kre::fix::bin::MessagePtr> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(request());
        ASSERT_NE(live(held.back()), nullptr);
    }
    auto extra = request();
    EXPECT_EQ(live(extra), nullptr);
    EXPECT_EQ(field(line.last(), 58), "Unspecified error");
    EXPECT_EQ(field(line.last(), 103), "99") << "the FIX value of Other";
    const auto alerts = Manager::instance().records("OrderRejected");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].description, "Exhausted all pre-allocated MatcherOrder objects");
    EXPECT_EQ(alerts[0].secondaryKey, field(*extra, 10914));
    EXPECT_EQ(alerts[0].severity, kre::app::proc::Message::Major);
}

// Requests that get no reply: one alert each, the message kept, no object taken.
TEST_F(OrderManagerFixture, ReplyTopicDrops)
{
    struct Case {
        const char* what;
        std::vector<Field> changes;
        const char* text;
    };
    const Case cases[] = {
        {"no 7202", {{7202, nullptr}}, "ReturnAddress(7202) Missing"},
        {"empty 7202", {{7202, ""}}, "Invalid ReturnAddress(7202)"},
        {"other case", {{7202, "REPLY.om"}}, "Invalid ReturnAddress(7202)"},
        {"trailing blank", {{7202, "reply.om "}}, "Invalid ReturnAddress(7202)"},
        {"unknown topic", {{7202, "reply.other"}}, "Invalid ReturnAddress(7202)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Manager::instance().reset();
        auto m = request(c.changes);
        EXPECT_EQ(live(m), nullptr);
        const auto alerts = Manager::instance().records("MalformedMessage");
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].description, c.text);
        EXPECT_EQ(alerts[0].secondaryKey, field(*m, 10914));
        EXPECT_EQ(om.moFactory().freeCount(), 4u);
    }
    EXPECT_TRUE(line.sent().empty());
    // Two requests naming the topic share its sender.
    auto a = request(), b = request();
    EXPECT_EQ(om.getTopicSender(TagAccess(*a), "orders.in"), om.getTopicSender(TagAccess(*b), "orders.in"));
    EXPECT_EQ(om.getTopicSender(TagAccess(*a), "orders.in"), &line);
}

// A request may name only a reply topic tied to the topic it came in on:
// any other is dropped with a Warning naming both.
TEST_F(OrderManagerFixture, ReplyTopicTiedToTheRequestTopic)
{
    for (const char* topic : {"reply.a", "reply.c", "reply.w"}) replyLine(topic);
    const struct {
        const char* requestTopic;
        const char* replyTopic;
        bool tied;
    } cases[] = {
        // The second and the fourth follow a tied pair naming the same reply topic.
        {"orders.in", "reply.a", true},    {"orders.c", "reply.a", false},   {"orders.c", "reply.c", true},
        {"orders.in", "reply.c", false},   {"orders.w.3", "reply.w", true},
        {"orders.c", "reply.om", false},   {"orders.in", "reply.w", false},
        {"orders.w.3", "reply.om", false}, {"orders.none", "reply.om", false}, {"", "reply.om", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.requestTopic) + " -> " + c.replyTopic);
        Manager::instance().reset();
        QVScopedLogCapture log(QVLog::Warning);
        auto m = request({{7202, c.replyTopic}});
        kre::router::vumo::UMPSender* sender = om.getTopicSender(TagAccess(*m), c.requestTopic);
        const auto alerts = Manager::instance().records("MalformedMessage");
        if (c.tied) {
            ASSERT_NE(sender, nullptr);
            EXPECT_EQ(sender->getTopicName(), c.replyTopic);
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(log.size(), 0u);
            continue;
        }
        EXPECT_EQ(sender, nullptr);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].description, "Invalid ReturnAddress(7202)");
        EXPECT_EQ(alerts[0].secondaryKey, field(*m, 10914));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
        EXPECT_EQ(log.texts()[0], std::string("ReturnAddress(7202) {") + c.replyTopic +
                                      "} is not a reply topic of request topic {" + c.requestTopic + "}");
    }
}

TEST_F(OrderManagerFixture, SendFailureSuspendsOnce)
{
    line.setFail(true);
    auto m = request(), n = request();
    Order* o = live(m);
    Order* p = live(n);
    o->acceptNew();
    p->acceptNew();
    EXPECT_TRUE(o->orderStatus() == ZVFixOrderStatusTraits::New) << "the order stays acknowledged";
    EXPECT_EQ(o->getLatestVID(), 1u);
    EXPECT_EQ(Manager::instance().records("SendResponseFailure").size(), 2u);
    EXPECT_EQ(Manager::instance().records("SendResponseFailure")[0].description, "ZuvEvozor send failed");
    const auto suspended = Manager::instance().records("MessageSendFailure");
    ASSERT_EQ(suspended.size(), 1u);
    EXPECT_EQ(suspended[0].description, "Suspending instance");
    ASSERT_EQ(events().size(), 1u) << "one event handed to the framework";
    const auto* e = dynamic_cast<const InternalEvent*>(events()[0].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source(), InternalEvent::MessageSendFailure);
    EXPECT_EQ(e->type().asString(), "ZarnInternalEvent");
    EXPECT_EQ(handler.ownInstanceState().to_ulong(), 0x10u);
    EXPECT_EQ(kre::dmc::Resource::instance().size(), 2u);
    EXPECT_TRUE(line.sent().empty());
}

TEST_F(OrderManagerFixture, StoreSizingAndRetirement)
{
    const struct {
        size_t newRequests, buckets;
    } sizes[] = {{0, 1}, {1, 1}, {5, 8}, {10, 16}, {16, 16}, {17, 32}, {1000000, 1048576}};
    for (const auto& s : sizes) {
        PoolHandlerBase h;
        h.setAdminAddress("a");
        OM sized(h);
        EXPECT_EQ(sized.orderStore().bucket_count(), 16u);
        ASSERT_TRUE(sized.initialize(1, 1.0, s.newRequests));
        EXPECT_EQ(sized.orderStore().bucket_count(), s.buckets) << s.newRequests;
    }
    PoolHandlerBase h;
    OM failing(h);
    EXPECT_FALSE(failing.initialize(1, 1.0, 5)) << "no administration address";
    EXPECT_EQ(failing.orderStore().bucket_count(), 8u);
    EXPECT_FALSE(failing.initialize(0, 1.0, 5));

    // Cleanup twice: the second does nothing; an unknown UUID is logged.
    auto m = request();
    Order* o = live(m);
    ASSERT_NE(o, nullptr);
    int open = 0;
    om.forEachOpenOrder([&open](Order*) { ++open; });
    EXPECT_EQ(open, 1);
    QVScopedLogCapture log;
    om.cleanupMatcherOrder(TagAccess(*m));
    om.cleanupMatcherOrder(TagAccess(*m));
    EXPECT_EQ(log.size(), 0u);
    open = 0;
    om.forEachOpenOrder([&open](Order*) { ++open; });
    EXPECT_EQ(open, 0);
    auto unknown = request();
    om.cleanupMatcherOrder(TagAccess(*unknown));
    ASSERT_EQ(log.size(), 1u);
    QVUuid u;
    TagAccess(*unknown).getPair<10914>(u);
    EXPECT_EQ(log.texts()[0], "Trying to remove an order which is not in the map. OrderUUId:" + u.asBase64String());
    om.cleanupMatcherOrder(TagAccess(*request({{10914, nullptr}})));
    EXPECT_EQ(log.texts()[1], "Cannot remove an order without OrderUUId");
}

// The roads retire an order through the store entry it names; one without
// an entry of its own (rebuilt at restart) is found by its message.
TEST_F(OrderManagerFixture, CleanupThroughTheOrdersStoreEntry)
{
    auto m = request();
    OM::OrderStore::iterator it;
    ASSERT_TRUE(om.dupeHandler().processNewOrder(TagAccess(*m), it));
    TagAccess t(*m);
    ContextRowUS* r = sym.row();
    Order* o = om.setupMatcherOrder(t, r, "orders.in");
    ASSERT_NE(o, nullptr);
    o->setCurrentState(ZarnBFixProxyPtr(m));
    it->second.second = o;
    o->setStoreEntry(&it->second);
    const size_t freeBefore = om.moFactory().freeCount();
    // A message naming another UUID: the entry decides, not the message.
    om.cleanupMatcherOrder(*o, TagAccess(*request()));
    EXPECT_EQ(it->second.second, nullptr);
    EXPECT_EQ(om.moFactory().freeCount(), freeBefore + 1);
    QVUuid u;
    TagAccess(*m).getPair<10914>(u);
    EXPECT_NE(om.orderStore().find(u), om.orderStore().end()) << "the UUID stays known";

    auto rebuilt = request();
    Order* p = live(rebuilt);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->storeEntry(), nullptr);
    om.cleanupMatcherOrder(*p, TagAccess(*rebuilt));
    EXPECT_EQ(om.moFactory().freeCount(), freeBefore + 1);
    int open = 0;
    om.forEachOpenOrder([&open](Order*) { ++open; });
    EXPECT_EQ(open, 0);
}

TEST_F(OrderManagerFixture, LiveOrderReads)
{
    auto m = request({{14, "200"}, {59, "3"}});
    Order* o = live(m);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->isOpen()) << "Invalid counts as open";
    EXPECT_EQ(o->leavesQty(), 300.0);
    EXPECT_TRUE(o->isIOC());
    for (const char* tif : {"03", "3 ", "0"}) {
        TagAccess(*m).setPair<59>(text(tif));
        EXPECT_FALSE(o->isIOC()) << tif;
    }
    auto target = request({{59, "3"}});
    o->setTargetState(ZarnBFixProxyPtr(target));
    EXPECT_TRUE(o->isIOC()) << "a pending IOC replacement";
    o->releaseTargetState();
    EXPECT_FALSE(o->isIOC());
    o->setOrderStatus(ZVFixOrderStatusTraits::Filled);
    EXPECT_EQ(o->leavesQty(), 0.0);
    o->setLatestVID(TagAccess(*request({{10916, nullptr}})));
    EXPECT_EQ(o->getLatestVID(), 0u);
    o->setLatestVID(TagAccess(*request({{10916, "9"}})));
    EXPECT_EQ(o->getLatestVID(), 9u);
    o->setLatestVID(TagAccess(*request({{10916, "x"}})));
    EXPECT_EQ(o->getLatestVID(), 9u);
    o->eraseFillOnlyTags();
}

// A live order as the administration commands see it: filtered through
// its read-only view and written as a table row.
TEST_F(OrderManagerFixture, LiveOrderInTheAdministrationFiltersAndTable)
{
    Order* o = live(request({{38, "500"}}));
    ASSERT_NE(o, nullptr);
    o->setOrderStatus(ZVFixOrderStatusTraits::New);
    o->setRequestTopic("orders.in");
    using Wrapper = OrderWrapper<Order>;
    const Wrapper w(*o);
    EXPECT_EQ(w.responseTopic(), "reply.om");
    ASSERT_TRUE(w.productPtr());

    admin::AdminFilterSet set;
    EXPECT_FALSE(set.match(w));
    set.get<admin::StatusFilter>().setOpen(true);
    set.get<admin::TopicFilter>()._topic = "reply.om";
    EXPECT_TRUE(set.match(w));
    set.get<admin::TopicFilter>()._topic = "orders.c";
    EXPECT_FALSE(set.match(w));

    admin::AdminWriter writer(true);
    std::vector<Wrapper> orders{w};
    const std::string table = writer.write(orders.begin(), orders.end())->asString();
    std::string id;
    ASSERT_TRUE(o->currentMessage()->getPair(10914, id));
    EXPECT_NE(table.find(id), std::string::npos) << table;
    EXPECT_NE(table.find("IBM.N"), std::string::npos) << table;
    EXPECT_EQ(table.rfind("OrderUUId", 0), 0u) << table;
}

// Execution and cross identifiers: random version-4 UUIDs, no repeats.
TEST(PoolUuidGeneratorTest, RandomVersionFour)
{
    PoolUuidGenerator gen;
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const QVUuid u = gen();
        EXPECT_EQ(u.version(), boost::uuids::uuid::version_random_number_based);
        EXPECT_EQ(u.variant(), boost::uuids::uuid::variant_rfc_4122);
        EXPECT_TRUE(seen.insert(u.asBase64String()).second);
    }
}

}
