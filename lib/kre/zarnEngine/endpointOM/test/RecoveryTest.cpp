// Restart recovery on the order side: what the order-state service reports
// (closed ids, acknowledged orders, pending requests) rebuilt by the order
// manager, the recovery pass over a scripted service, and how the rebuilt
// state meets the requests that come after the restart.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminMgrImpl.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <oom/Recovery.h>

#include <gtest/gtest.h>

#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;
using kre::oom::Fields;
using kre::oom::OrderData;
using kre::oom::RecoveryResult;
using kre::oom::ReturnCode;
using MessagePtr = kre::fix::bin::MessagePtr;

const std::string Rec = "prod/us/zarn/1/oms/REC";

// An acknowledged buy of 500 at 10.60 on IBM.N, as the service stores it:
// the acknowledgement's fields merged into the request.
Fields ackedFields(const std::string& uuid, const std::vector<std::pair<int, std::string>>& changes = {})
{
    Fields f = {{35, "8"},     {20, "0"},     {39, "0"},     {150, "0"},  {7319, "IBM.N"},      {10914, uuid},
                {10916, "1"},  {7202, "reply.om"}, {7565, "oms:1"}, {38, "500"}, {151, "500"}, {14, "0"},
                {12461, "7"},  {54, "1"},     {40, "2"},     {44, "10.6"}, {59, "0"},           {47, "A"},
                {10197, "TNL000000123"}, {11, "CL1"}};
    for (const auto& [tag, value] : changes) {
        bool found = false;
        for (auto& field : f)
            if (field.first == tag) {
                field.second = value;
                found = true;
            }
        if (!found) f.emplace_back(tag, value);
    }
    return f;
}

Fields without(Fields f, int tag)
{
    std::erase_if(f, [tag](const auto& field) { return field.first == tag; });
    return f;
}

std::string newUuid() { return QVUuid(true).asBase64String(); }

OrderData acked(const std::string& uuid, Fields current)
{
    OrderData o(uuid, "orders.in");
    o.setFields(kre::oom::Current, std::move(current));
    o.state().setProduct(getProductByMDSymbol("IBM.N", false));
    return o;
}
OrderData acked(const std::string& uuid) { return acked(uuid, ackedFields(uuid)); }

// A new request not yet answered: the service keeps the request as it came.
OrderData pendingNew(const std::string& uuid)
{
    OrderData o = acked(uuid, without(without(without(ackedFields(uuid, {{35, "D"}}), 39), 150), 151));
    o.state().setPendingNew(true);
    o.state().setOrderStatus(kre::oom::OrderState::PendingNew);
    return o;
}

Fields replaceFields(const std::string& uuid, const char* vid, const char* qty = "400")
{
    return {{35, "G"}, {7319, "IBM.N"}, {10914, uuid}, {10916, vid}, {7202, "reply.om"}, {38, qty}, {54, "1"},
            {40, "2"}, {44, "10.6"},    {59, "0"},    {47, "A"},    {10197, "TNL000000123"}, {11, "CL2"}, {41, "CL1"}};
}
Fields cancelFields(const std::string& uuid)
{
    return {{35, "F"}, {7319, "IBM.N"}, {10914, uuid}, {7202, "reply.om"}, {54, "1"}, {11, "CL3"}, {41, "CL1"}};
}

struct Recovery : ::testing::Test {
    void SetUp() override
    {
        replyLine().clear();
        Manager::instance().reset();
        kre::app::core::App::resetShutdown();
    }
    void TearDown() override
    {
        kre::oom::recovery::setTransport({});
        kre::app::core::App::resetShutdown();
    }

    OM& om() { return e().handler.orderMgr(); }
    const ContextMgrUS& rows() { return e().handler.contextMgr(); }
    size_t booked() { return e().row(0).matcher().book().size(0) + e().row(0).matcher().book().size(1); }
    size_t freeOrders() { return om().moFactory().freeCount(); }
    const OM::OrderStore::mapped_type* entry(const std::string& uuid)
    {
        const auto it = om().orderStore().find(QVUuid(uuid.c_str()));
        return it == om().orderStore().end() ? nullptr : &it->second;
    }
    std::string id() { return std::to_string(e().handler.instanceID()); }
    bool ackedOk(const OrderData& o) { return om().recoverAckedOrder(o, rows()); }
    bool pendingOk(const OrderData& o) { return om().recoverPendingOrder(o, rows()); }
    static std::vector<std::string> errors(const QVScopedLogCapture& log)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.priority == QVLog::Error) out.push_back(r.text);
        return out;
    }
    // The reports on the reply line, as "35/150/58".
    static std::vector<std::string> reports()
    {
        std::vector<std::string> out;
        for (const auto& m : replyLine().sent()) out.push_back(field(*m, 35) + "/" + field(*m, 150) + "/" + field(*m, 58));
        return out;
    }
    // The request as the bus delivers it again after the restart.
    static MessagePtr redelivered(const Fields& fields)
    {
        MessagePtr m(new kre::fix::bin::Message(), QVExplicitInit());
        for (const auto& [tag, value] : fields) m->setPair(tag, value);
        return m;
    }

    EngineHandler& e() { return *_e; }
    // A handler as fresh as the fixture's first.
    void renew()
    {
        _e.reset();
        _e = std::make_unique<EngineHandler>(std::vector<std::string>{"IBM.N"});
    }

private:
    std::unique_ptr<EngineHandler> _e = std::make_unique<EngineHandler>(std::vector<std::string>{"IBM.N"});
};

TEST_F(Recovery, ClosedIdsEnterTheStoreWithoutAnOrder)
{
    const std::string a = newUuid();
    QVScopedLogCapture log;
    EXPECT_TRUE(om().recoverClosedOrderID({a, {4u, {}}}));
    EXPECT_TRUE(om().recoverClosedOrderID({a, {9u, {}}})) << "delivered again, by another topic";
    ASSERT_NE(entry(a), nullptr);
    EXPECT_EQ(entry(a)->first, 4u) << "the first delivery's OrderVId";
    EXPECT_EQ(entry(a)->second, nullptr);

    EXPECT_FALSE(om().recoverClosedOrderID({"not-a-uuid", {1u, {}}}));
    EXPECT_EQ(errors(log), std::vector<std::string>{"HandlerID=" + id() + " Recovered invalid uuid:not-a-uuid"});
    EXPECT_EQ(om().orderStore().size(), 1u);
    EXPECT_EQ(freeOrders(), 16u);

    // A closed id of a rebuilt order (another topic's) leaves the order be.
    const std::string live = newUuid();
    ASSERT_TRUE(ackedOk(acked(live)));
    Order* order = entry(live)->second;
    EXPECT_TRUE(om().recoverClosedOrderID({live, {7u, {}}}));
    EXPECT_EQ(entry(live)->second, order);
    EXPECT_EQ(entry(live)->first, 1u);
}

// Every refusal of an acknowledged order: its Error line, false, nothing
// booked, the store without it and the pool as it was.
TEST_F(Recovery, AnAcknowledgedOrderThatCannotBeRebuiltLeavesNothingBehind)
{
    const std::string closed = newUuid();
    ASSERT_TRUE(om().recoverClosedOrderID({closed, {1u, {}}}));
    kre::product::Data other;
    std::string error;
    kre::product::Data::parse("AAPL.Q issueID=AAPL marketID=AAPL.Q marketPrimaryFlag=Y", other, error);
    const std::string u = newUuid();
    struct Row {
        const char* what;
        std::function<OrderData()> order;
        std::string error;
    } table[] = {
        {"no market id", [&] { return acked(u, without(ackedFields(u), 7319)); }, ": Market id blank"},
        {"market id erased", [&] { return acked(u, ackedFields(u, {{7319, ""}})); }, ": Market id blank"},
        {"no product",
         [&] {
             OrderData o = acked(u);
             o.state().setProduct({});
             return o;
         },
         "; Unable to get product Ptr for symbol:"},
        {"another handler's product",
         [&] {
             OrderData o = acked(u);
             o.state().setProduct(kre::product::Data::make(other));
             return o;
         },
         "; Context Row not found."},
        // An empty value of an absent tag: the stored set makes no message.
        {"no message", [&] { return acked(u, ackedFields(u, {{58, ""}})); }, "; Unable to get OrderPtr."},
        {"a reply topic the request topic does not tie", [&] { return acked(u, ackedFields(u, {{7202, "reply.c"}})); },
         "; Unable to get MatcherOrder."},
        {"refused by the book", [&] { return acked(u, ackedFields(u, {{151, "0"}})); }, "; error:Invalid LeavesQty"},
        {"a UUID that does not parse", [&] { return acked("bad-uuid", ackedFields("bad-uuid")); },
         "; Invalid OrderUUId{bad-uuid}, not an QVUuid."},
        {"a UUID already known", [&] { return acked(closed); }, "; OrderUUId {" + closed + "} already recovered. "},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        QVScopedLogCapture log;
        EXPECT_FALSE(ackedOk(row.order()));
        const std::vector<std::string> e = errors(log);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back(), " HandlerID=" + id() + row.error);
        EXPECT_EQ(booked(), 0u);
        EXPECT_EQ(freeOrders(), 16u);
        EXPECT_EQ(entry(u), nullptr);
        EXPECT_EQ(om().orderStore().size(), 1u);
        ASSERT_NE(entry(closed), nullptr);
        EXPECT_EQ(entry(closed)->second, nullptr);
    }
    EXPECT_TRUE(replyLine().sent().empty());
}

// A rebuilt order: its body an execution report at its latest version, the
// order status from its state, booked, and filled on the normal road.
TEST_F(Recovery, AnAcknowledgedOrderIsBookedAgainAndFills)
{
    const struct {
        bool partial, replaced;
        ZVFixOrderStatusTraits::Enum status;
    } statuses[] = {{true, true, ZVFixOrderStatusTraits::PartiallyFilled},
                    {false, true, ZVFixOrderStatusTraits::Replaced},
                    {false, false, ZVFixOrderStatusTraits::New}};
    std::string first;
    for (const auto& s : statuses) {
        const std::string u = newUuid();
        if (first.empty()) first = u;
        OrderData o = acked(u, ackedFields(u, {{10916, "3"}, {35, "D"}, {20, "2"}}));
        o.state().setPartiallyFilled(s.partial);
        o.state().setReplaced(s.replaced);
        QVScopedLogCapture log(QVLog::Info);
        ASSERT_TRUE(ackedOk(o));
        ASSERT_NE(entry(u), nullptr);
        Order* order = entry(u)->second;
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(entry(u)->first, 3u);
        EXPECT_EQ(order->orderStatus(), ZVFixOrderStatus(s.status));
        EXPECT_EQ(order->requestTopic(), "orders.in");
        EXPECT_EQ(order->upstreamOMOwnerId(), "oms:1");
        const auto body = order->orderPtr();
        EXPECT_EQ(field(*body, 35), "8");
        EXPECT_EQ(field(*body, 20), "0");
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log.texts()[0], " HandlerID=" + id() + ";recovering acked orders" + u + ";mdSymbolIBM.N;State:New");
        EXPECT_EQ(log.texts()[1], " HandlerID=" + id() + "; Recovered order: FixMsg[" + body->asString() + "]");
    }
    EXPECT_EQ(booked(), 3u);
    EXPECT_EQ(freeOrders(), 13u);
    EXPECT_TRUE(replyLine().sent().empty()) << "a rebuild sends nothing";

    // A sell crosses the first (best time priority at one price).
    e().order(0, "2", "200");
    EXPECT_EQ(fills(replyLine()), 2u);
    bool filled = false;
    for (const auto& m : replyLine().sent()) {
        QVUuid of;
        if (!TagAccess(*m).getPair<10914>(of) || !(of == QVUuid(first.c_str()))) continue;
        filled = true;
        EXPECT_EQ(field(*m, 35), "8");
        EXPECT_EQ(field(*m, 20), "0");
        EXPECT_EQ(field(*m, 39), "1");
        EXPECT_EQ(field(*m, 14), "200");
    }
    EXPECT_TRUE(filled) << "the fill goes out on the rebuilt body";
}

// More orders than the pool holds: the rebuild fails without a word to the
// client, whose order is live.
TEST_F(Recovery, AnExhaustedPoolRejectsNothing)
{
    EngineHandler small({"IBM.N"}, MatcherLogMode(MatcherLogModeTrait::LogNoEvents), 1);
    OrderManagerUS& om = small.handler.orderMgr();
    ASSERT_TRUE(om.recoverAckedOrder(acked(newUuid()), small.handler.contextMgr()));
    QVScopedLogCapture log;
    EXPECT_FALSE(om.recoverAckedOrder(acked(newUuid()), small.handler.contextMgr()));
    EXPECT_EQ(errors(log), std::vector<std::string>{" HandlerID=" + std::to_string(small.handler.instanceID()) +
                                                    "; Unable to get MatcherOrder."});
    EXPECT_TRUE(replyLine().sent().empty());
    EXPECT_TRUE(Manager::instance().records("OrderRejected").empty());
    EXPECT_EQ(om.orderStore().size(), 1u);
}

TEST_F(Recovery, APendingNewIsNotTheAcknowledgedRebuildsConcern)
{
    QVScopedLogCapture log;
    EXPECT_TRUE(ackedOk(pendingNew(newUuid())));
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(booked(), 0u);
    EXPECT_TRUE(om().orderStore().empty());
    EXPECT_EQ(freeOrders(), 16u);
}

// Every refusal of a pending order: false before any request is re-run.
TEST_F(Recovery, APendingOrderThatCannotBeReRunSendsNothing)
{
    const std::string u = newUuid();
    auto flagged = [](OrderData o) {
        o.state().setPendingNew(true);
        o.state().setPendingCancel(true);
        o.setFields(kre::oom::Cancel, cancelFields(o.orderUUId()));
        return o;
    };
    struct Row {
        const char* what;
        std::function<OrderData()> order;
        std::string error;
    } table[] = {
        // Before the mend its requests ran, and its re-delivery would run again.
        {"a UUID that does not parse", [&] { return flagged(acked("bad", ackedFields("bad"))); },
         " HandlerID=" + id() + "; Invalid OrderUUId{bad}, not an QVUuid."},
        {"no market id", [&] { return flagged(acked(u, without(ackedFields(u), 7319))); },
         " HandlerID=" + id() + "; marketID not found"},
        {"no product",
         [&] {
             OrderData o = flagged(acked(u));
             o.state().setProduct({});
             return o;
         },
         " HandlerID=" + id() + "; Unable to get product Ptr for symbol:"},
        {"no new request", [&] { return flagged(acked(u, ackedFields(u, {{58, ""}}))); },
         " HandlerID=" + id() + "; Unable to get current OrderPtr."},
        {"no replace request",
         [&] {
             OrderData o = acked(u);
             o.state().setPendingReplace(true);
             return o;
         },
         "Could not create target Order from QUELM order. Could not process pending replace state. OrderUUID=" + u},
        {"no cancel request",
         [&] {
             OrderData o = acked(u);
             o.state().setPendingCancel(true);
             return o;
         },
         "Could not get cancel orderPtr from QUELM. OrderUUID=" + u},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        QVScopedLogCapture log;
        EXPECT_FALSE(pendingOk(row.order()));
        EXPECT_EQ(errors(log), std::vector<std::string>{row.error});
        EXPECT_TRUE(replyLine().sent().empty());
        EXPECT_TRUE(om().orderStore().empty());
        EXPECT_EQ(om().dupeHandler().pendingNewCount() + om().dupeHandler().pendingCancelCount(), 0u);
        EXPECT_EQ(freeOrders(), 16u);
    }
    EXPECT_TRUE(pendingOk(acked(u))) << "no pending flag: nothing to do";
    EXPECT_TRUE(om().orderStore().empty());
}

// A pending new is re-run whatever becomes of it, and its re-delivery is
// expected either way.
TEST_F(Recovery, APendingNewRefusedByItsRunStillWaitsForItsRedelivery)
{
    kre::product::Data other;
    std::string error;
    kre::product::Data::parse("AAPL.Q issueID=AAPL marketID=AAPL.Q marketPrimaryFlag=Y", other, error);
    const std::string closed = newUuid();
    ASSERT_TRUE(om().recoverClosedOrderID({closed, {1u, {}}}));
    const std::string u = newUuid();
    struct Row {
        const char* what;
        std::function<OrderData()> order;
        std::vector<std::string> reports;
    } table[] = {
        {"a product without a row here",
         [&] {
             OrderData o = pendingNew(u);
             o.state().setProduct(kre::product::Data::make(other));
             return o;
         },
         {"8/8/Unknown symbol"}},
        {"a closed id", [&] { return pendingNew(closed); }, {}},
    };
    size_t expected = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        replyLine().clear();
        EXPECT_TRUE(pendingOk(row.order()));
        EXPECT_EQ(reports(), row.reports);
        EXPECT_EQ(om().dupeHandler().pendingNewCount(), ++expected);
        EXPECT_EQ(booked(), 0u);
    }
}

// After the restart: a pending new is acknowledged once, and its
// re-delivery is passed over; a closed id cannot be used again.
TEST_F(Recovery, APendingNewIsAnsweredOnceAndAClosedIdStaysClosed)
{
    const std::string u = newUuid();
    const OrderData pending = pendingNew(u);
    {
        QVScopedLogCapture log(QVLog::Info);
        ASSERT_TRUE(pendingOk(pending));
        EXPECT_EQ(log.texts().at(0), " HandlerID=" + id() + "; processing pendingNew state of order with uuid=" + u);
    }
    EXPECT_EQ(reports(), std::vector<std::string>{"8/0/<absent>"});
    ASSERT_NE(entry(u), nullptr);
    EXPECT_NE(entry(u)->second, nullptr);
    EXPECT_EQ(om().dupeHandler().pendingNewCount(), 1u);
    om().processNewOrder(ZarnBFixProxyPtr(redelivered(pending.fields(kre::oom::Current))), &e().row(0), "orders.in");
    EXPECT_EQ(reports().size(), 1u) << "the re-delivery gets no second ack";
    EXPECT_EQ(om().dupeHandler().pendingNewCount(), 0u);
    EXPECT_TRUE(Manager::instance().records("DUPE").empty()) << "expected, not a duplicate";

    const std::string closed = newUuid();
    ASSERT_TRUE(om().recoverClosedOrderID({closed, {1u, {}}}));
    replyLine().clear();
    om().processNewOrder(ZarnBFixProxyPtr(redelivered(ackedFields(closed, {{35, "D"}}))), &e().row(0), "orders.in");
    EXPECT_TRUE(replyLine().sent().empty());
    const auto dupes = Manager::instance().records("DUPE");
    ASSERT_EQ(dupes.size(), 1u);
    EXPECT_EQ(dupes[0].description, "Duplicate new request");
    om().processCancelRequest(ZarnBFixProxyPtr(redelivered(cancelFields(closed))), "orders.in");
    EXPECT_EQ(reports(), std::vector<std::string>{"9/<absent>/Order not found"});
}

// A pending replace of a rebuilt order is confirmed; only its own version's
// re-delivery is passed over. A pending cancel of a closed id is refused and
// its re-delivery passed over.
TEST_F(Recovery, PendingReplaceAndCancelAreReRunOnTheirOrders)
{
    const std::string u = newUuid();
    OrderData o = acked(u);
    o.state().setPendingReplace(true);
    o.setFields(kre::oom::Target, replaceFields(u, "2"));
    ASSERT_TRUE(ackedOk(o));
    {
        QVScopedLogCapture log(QVLog::Info);
        ASSERT_TRUE(pendingOk(o));
        EXPECT_EQ(log.texts().at(0),
                  " HandlerID=" + id() + "; processing pendingReplace of order with OrderUUID=" + u + "; OrderVID=2");
    }
    EXPECT_EQ(reports(), std::vector<std::string>{"8/5/<absent>"});
    EXPECT_EQ(entry(u)->second->orderQty(), 400.0);
    EXPECT_EQ(om().dupeHandler().pendingReplaceCount(), 1u);
    om().processReplaceRequest(ZarnBFixProxyPtr(redelivered(replaceFields(u, "3", "300"))), "orders.in");
    EXPECT_EQ(reports().size(), 2u) << "another OrderVId is a request of its own";
    EXPECT_EQ(entry(u)->second->orderQty(), 300.0);
    EXPECT_EQ(om().dupeHandler().pendingReplaceCount(), 1u);
    om().processReplaceRequest(ZarnBFixProxyPtr(redelivered(replaceFields(u, "2"))), "orders.in");
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_EQ(om().dupeHandler().pendingReplaceCount(), 0u);

    const std::string closed = newUuid();
    ASSERT_TRUE(om().recoverClosedOrderID({closed, {1u, {}}}));
    OrderData c = acked(closed);
    c.state().setPendingCancel(true);
    c.setFields(kre::oom::Cancel, cancelFields(closed));
    replyLine().clear();
    ASSERT_TRUE(pendingOk(c));
    EXPECT_EQ(reports(), std::vector<std::string>{"9/<absent>/Order not found"});
    om().processCancelRequest(ZarnBFixProxyPtr(redelivered(cancelFields(closed))), "orders.in");
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(om().dupeHandler().pendingCancelCount(), 0u);
}

// An order both pending new and pending cancel: the cancel finds the order
// its new request booked.
TEST_F(Recovery, APendingNewThenCancelBooksAndCancels)
{
    const std::string u = newUuid();
    OrderData o = pendingNew(u);
    o.state().setPendingCancel(true);
    o.setFields(kre::oom::Cancel, cancelFields(u));
    ASSERT_TRUE(pendingOk(o));
    EXPECT_EQ(reports(), (std::vector<std::string>{"8/0/<absent>", "8/4/<absent>"}));
    EXPECT_EQ(booked(), 0u);
    EXPECT_EQ(freeOrders(), 16u);
}

// The pass over a scripted service, per recovery topic.
struct Pass : Recovery {
    void SetUp() override
    {
        Recovery::SetUp();
        USHandlerConfig config = e().handler.handlerConfig();
        config.get<cfg::buckets>() = {"b1", "b2"};
        config.get<cfg::ti::recoverPrefix>() = Rec;
        e().component.setKernelHandlerConfig(e().handler.instanceID(), config);
        // Where the waiting symbols' command goes.
        e().component.setAdminMgr(kre::app::core::AdminMgrPtr(
            new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)), QVExplicitInit()));
        ASSERT_TRUE(e().handler.recoveryMgr().initialize());
        kre::oom::recovery::setTransport(
            [this](const RWCString& topic, const kre::oom::RecoveryCriteria* criteria, unsigned long ms) {
                asked.push_back(topic.std() + (criteria ? " with criteria " : " ") + std::to_string(ms));
                return answers[topic.std()];
            });
    }
    bool run() { return e().handler.recoveryMgr().recoverAndProcessOrders(); }
    // The alerts raised, as "component:issue:key:severity:sensor:text".
    static std::vector<std::string> alerts()
    {
        std::vector<std::string> out;
        for (const auto& r : Manager::instance().records("RecoveryAlert"))
            out.push_back(r.componentName + ":" + r.issueName + ":" + r.secondaryKey + ":" + std::to_string(r.severity) +
                          ":" + std::to_string(r.sensorType) + ":" + r.description);
        return out;
    }
    std::string alert(const std::string& text) { return "zarnEngine:RecoveryAlert:" + id() + ":5:1:" + text; }

    std::map<std::string, RecoveryResult> answers;
    std::vector<std::string> asked;
};

TEST_F(Pass, EveryTopicInBucketOrderThenRecoveredFully)
{
    const std::string a = newUuid(), b = newUuid(), c = newUuid();
    answers[Rec + "/b1"].orders = {acked(a)};
    answers[Rec + "/b2"].orders = {acked(b), pendingNew(c)};
    answers[Rec + "/b2"].evictedOrderIds = {{newUuid(), {1u, {}}}};
    QVScopedLogCapture log(QVLog::Info);
    ASSERT_TRUE(run());
    EXPECT_EQ(asked, (std::vector<std::string>{Rec + "/b1 10000", Rec + "/b2 10000"}));
    std::vector<std::string> progress;
    for (const auto& r : log.records())
        if (r.text.find("; Starting") != std::string::npos || r.text.find("recovered fully") != std::string::npos)
            progress.push_back(r.text);
    const std::string h = " HandlerID=" + id();
    EXPECT_EQ(progress, (std::vector<std::string>{h + "; Starting acked order recovery.",
                                                  h + "; Starting processing pending orders during recovery.",
                                                  h + "; Starting acked order recovery.",
                                                  h + "; Starting processing pending orders during recovery.",
                                                  h + "; recovered fully. Starting up now"}));
    EXPECT_EQ(om().orderStore().size(), 4u);
    EXPECT_EQ(booked(), 3u);
    EXPECT_EQ(reports(), std::vector<std::string>{"8/0/<absent>"}) << "the pending new's ack alone";
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(kre::app::core::App::shutdownRequested());
}

// Each failure of the pass: its alert, the Error line it leaves, exit code
// 1 asked for, and what the topics before it rebuilt stays.
TEST_F(Pass, AFailureRaisesTheAlertAndEndsTheApplication)
{
    const std::string h = " HandlerID=" + id();
    const std::string first = newUuid();
    const std::string failed = "Failed order recovery from Quelm. Shutting down.";
    struct Row {
        const char* what;
        std::function<void(RecoveryResult&)> second;
        std::string alert;
        std::vector<std::string> errors;
        size_t store;  // entries after the failure
    };
    const std::string later = newUuid();
    const Row table[] = {
        {"a time-out", [](RecoveryResult& r) { r.code = ReturnCode::WaitForResponseTimeout; },
         "Failed to send recovery request to Quelm. Timeout when waiting for recover response", {}, 1},
        {"no responder", [](RecoveryResult& r) { r.code = ReturnCode::RequestSendingFailure; },
         "Failed to send recovery request to Quelm. Failed to send recover request", {}, 1},
        {"a protocol mismatch", [](RecoveryResult& r) { r.code = ReturnCode::InvalidProtocol; },
         "Failed to send recovery request to Quelm. The protocol mismatch with QUELM", {}, 1},
        {"a malformed closed id",
         [&](RecoveryResult& r) {
             r.evictedOrderIds = {{"no:uuid", {1u, {}}}};
             r.orders = {acked(later)};
         },
         failed,
         {"HandlerID=" + id() + " Recovered invalid uuid:no:uuid",
          "HandlerID=" + id() + "; Error while recovering closed order ids."},
         1},
        {"a refused acknowledged order",
         [&](RecoveryResult& r) {
             OrderData bad = acked(later, without(ackedFields(later), 7319));
             r.orders = {pendingNew(newUuid()), bad};
         },
         failed,
         {h + ": Market id blank", h + "; Recovery failed for the order with orderUUID=" + later + "; mdSymbol=IBM.N"},
         1},
        {"a refused pending order",
         [&](RecoveryResult& r) {
             OrderData bad = acked(later);
             bad.state().setPendingCancel(true);
             r.orders = {acked(newUuid()), bad};
         },
         failed,
         {"Could not get cancel orderPtr from QUELM. OrderUUID=" + later,
          h + "; Recovery failed for the order with orderUUID=" + later + "; mdSymbol=IBM.N"},
         3},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        TearDown();
        renew();
        answers.clear();
        asked.clear();
        SetUp();
        answers[Rec + "/b1"].orders = {acked(first)};
        row.second(answers[Rec + "/b2"]);
        QVScopedLogCapture log;
        EXPECT_FALSE(run());
        EXPECT_EQ(alerts(), std::vector<std::string>{alert(row.alert)});
        EXPECT_EQ(errors(log), row.errors);
        EXPECT_TRUE(kre::app::core::App::shutdownRequested());
        EXPECT_EQ(kre::app::core::App::shutdownCode(), 1);
        ASSERT_NE(entry(first), nullptr) << "the first topic's order stays";
        EXPECT_NE(entry(first)->second, nullptr);
        EXPECT_EQ(om().orderStore().size(), row.store);
        EXPECT_TRUE(replyLine().sent().empty()) << "no pending request of the failing topic ran";
    }
}

// The handler's notice of recovery clears the same alert: same component,
// issue and handler, another text.
TEST_F(Pass, TheClearMeetsTheRaise)
{
    answers[Rec + "/b1"].code = ReturnCode::InvalidResponseData;
    EXPECT_FALSE(run());
    handleInternalEvent(InternalEvent(InternalEvent::RecoveryComplete), e().handler, e().handler.recoveryMgr());
    const auto records = Manager::instance().records("RecoveryAlert");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].raised);
    EXPECT_FALSE(records[1].raised);
    EXPECT_EQ(records[1].componentName, records[0].componentName);
    EXPECT_EQ(records[1].secondaryKey, records[0].secondaryKey);
    EXPECT_EQ(records[1].description, "Recovered successfully");
}

TEST_F(Pass, NoTopicRecoversAtOnce)
{
    EngineHandler bare{e(), {}};  // the same component
    ASSERT_TRUE(bare.handler.recoveryMgr().initialize());
    QVScopedLogCapture log(QVLog::Info);
    EXPECT_TRUE(bare.handler.recoveryMgr().recoverAndProcessOrders());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(log.texts(), std::vector<std::string>{" HandlerID=" + std::to_string(bare.handler.instanceID()) +
                                                    "; recovered fully. Starting up now"});
}

// The operator's view of the wait: the symbols not yet ready, ascending,
// in the format asked for; none once every row has its data.
TEST(WaitingSymbols, ListedAscendingInTheFormatAskedFor)
{
    kre::app::core::AdminMgrImplPtr adminMgr(new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)),
                                             QVExplicitInit());
    kre::app::core::Event::enableDispatch();
    EngineHandler e({"MSFT.Q", "IBM.N", "AAPL.Q"});
    e.component.setAdminMgr(kre::app::core::AdminMgrPtr(adminMgr));
    e.component.start();
    ASSERT_TRUE(e.handler.recoveryMgr().initialize());
    const auto ask = [&](const std::string& line) {
        QVAdminCommandArgList words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        return adminMgr->execute(words).std();
    };
    EXPECT_EQ(ask("disp_symbols_awaiting_data --format csv"), "AAPL.Q\nIBM.N\nMSFT.Q\n");
    EXPECT_EQ(ask("disp_symbols_awaiting_data --format foo"), "Format foo not supported.\n");
    const std::string table = ask("disp_symbols_awaiting_data");
    EXPECT_EQ(table.rfind("Symbol", 0), 0u) << table;
    EXPECT_NE(table.find("IBM.N"), std::string::npos) << table;

    for (size_t i = 0; i < 2; ++i) e.handler.recoveryMgr().dataReceived(StartupEvent::Filter, e.row(i));
    EXPECT_EQ(ask("disp_symbols_awaiting_data --format csv"), "MSFT.Q\n");
    e.handler.recoveryMgr().dataReceived(StartupEvent::Filter, e.row(2));
    EXPECT_EQ(ask("disp_symbols_awaiting_data --format csv"), "");
    e.component.shutdown();
    kre::app::core::Event::disableDispatch();
}

}
