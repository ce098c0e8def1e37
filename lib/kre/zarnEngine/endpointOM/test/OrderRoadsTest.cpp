// Whole lives of orders through the order manager's entry points, crossed by
// the symbol's own matcher: new orders acknowledged and filled, cancelled,
// replaced, and the internal events. Every report
// is checked field by field as it left on the reply line.
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <app/base/ProcAlert.h>
#include <kre/appKernel/test/FilterTestSupport.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;
using Message = kre::fix::bin::Message;
using MessagePtr = kre::fix::bin::MessagePtr;

// 2024-03-05 13:14:15.678 UTC.
int fixedClock(timeval* tv, void*)
{
    *tv = {1709644455, 678000};
    return 0;
}
const std::string Now = "20240305-13:14:15.678";

struct Expect {
    int tag;
    std::string value;
};
void expectFields(const Message& m, const std::vector<Expect>& fields, const char* what)
{
    for (const Expect& e : fields) EXPECT_EQ(field(m, e.tag), e.value) << what << ", tag " << e.tag;
}

// The ten cross tags and the eight fill fields.
const int CrossAndFillTags[] = {11129, 10237, 7433, 7261, 7284, 7277, 10009, 29, 76, 7320,
                                10492, 30, 10484, 11914, 7276, 10901, 10904, 10903};

std::string uuidText(const Message& m)
{
    QVUuid u;
    TagAccess(const_cast<Message&>(m)).getPair<10914>(u);
    return u.asBase64String();
}

struct Roads : ::testing::Test {
    void SetUp() override
    {
        line.clear();
        line.setFail(false);
        Manager::instance().reset();
        handler.setInstanceID(3);
        handler.setAdminAddress("admin:9000");
        handler.setAppData("zarnEngine", "2.1");
        USHandlerConfig config;
        config.get<cfg::enricher::execBroker>() = "XB";
        config.get<cfg::enricher::agencyExecBroker>() = "AXB";
        config.get<cfg::enricher::washAccount>() = "WASH";
        config.get<cfg::enricher::agencyWashAccount>() = "AWASH";
        handler.setHandlerConfig(config);
        ASSERT_TRUE(om.initialize(16, 1.0, 1000));
        sym.quote(1052000, 1048000);  // mid 10.50
    }

    // A request as the engine handler hands it over, in its own transaction.
    MessagePtr newOrder(const std::vector<Field>& changes)
    {
        MessagePtr m = request(changes);
        om.transactionStart();
        om.processNewOrder(ZarnBFixProxyPtr(m), sym.row(), "orders.in");
        return m;
    }
    MessagePtr sell(const char* qty, const char* px, const char* rule80A = "A")
    {
        return newOrder({{54, "2"}, {38, qty}, {44, px}, {47, rule80A}});
    }
    // A cancel or replace of the order the message names.
    MessagePtr secondary(const char* msgType, const MessagePtr& of, std::vector<Field> changes)
    {
        const std::string uuid = uuidText(*of);
        changes.insert(changes.begin(), {{10914, uuid.c_str()}, {11, "CL2"}, {41, "CL1"}});
        return request(changes, msgType);
    }
    MessagePtr cancel(const MessagePtr& of, std::vector<Field> changes = {})
    {
        MessagePtr m = secondary("F", of, std::move(changes));
        om.transactionStart();
        om.processCancelRequest(ZarnBFixProxyPtr(m), "orders.in");
        return m;
    }
    MessagePtr replace(const MessagePtr& of, std::vector<Field> changes)
    {
        changes.insert(changes.begin(), {10916, "2"});
        MessagePtr m = secondary("G", of, std::move(changes));
        om.transactionStart();
        om.processReplaceRequest(ZarnBFixProxyPtr(m), "orders.in");
        return m;
    }
    Order* live(const MessagePtr& m)
    {
        std::string error;
        QVUuid u;
        TagAccess(*m).getPair<10914>(u);
        return om.findOpenMatcherOrder(u, error);
    }
    const Message& sent(size_t i) { return *line.sent().at(i); }

    kre::router::vumo::test::RecordingSrcLine& line = replyLine();
    PoolHandlerBase handler;
    OM om{handler, &fixedClock};
    SymbolRow sym;
};

// A buy of 500 against sells of 200, 200 and 300 that rank in that order
// (better price first, whatever the arrival): the acknowledgement, then the
// buy's and the sell's fill of each pair.
TEST_F(Roads, NewBuyCrossesThreeRestingSells)
{
    MessagePtr s3 = sell("300", "10.50", "P");
    MessagePtr s1 = sell("200", "10.40");
    MessagePtr s2 = sell("200", "10.45", "P");
    ASSERT_EQ(line.sent().size(), 3u) << "three acknowledgements, nothing crosses";
    line.clear();
    MessagePtr buy = newOrder({});
    ASSERT_EQ(line.sent().size(), 7u);

    expectFields(sent(0),
                 {{35, "8"}, {150, "0"}, {39, "0"}, {14, "0"}, {151, "500"}, {37, uuidText(*buy)}, {7509, Now},
                  {60, Now}, {12461, "3"}, {10827, field(*buy, 10827)}},
                 "acknowledgement");
    EXPECT_NE(field(sent(0), 10827), "<absent>");
    struct Pair {
        const MessagePtr& sell;
        const char *qty, *buyCum, *buyLeaves, *buyStatus, *sellCum, *sellLeaves, *sellStatus, *sellSeq;
        const char *indicator, *capacity, *account, *broker, *contra80A;
    };
    const Pair pairs[] = {
        {s1, "200", "200", "300", "1", "200", "0", "2", "1", "1", "2", "AWASH", "AXB", "A"},
        {s2, "200", "400", "100", "1", "200", "0", "2", "2", "2", "3", "WASH", "XB", "P"},
        {s3, "100", "500", "0", "2", "100", "200", "1", "0", "2", "3", "WASH", "XB", "P"},
    };
    for (size_t i = 0; i < 3; ++i) {
        const Pair& p = pairs[i];
        const Message& b = sent(1 + 2 * i);
        const Message& s = sent(2 + 2 * i);
        const std::vector<Expect> both = {
            {35, "8"}, {20, "0"}, {32, p.qty}, {31, "10.5"}, {60, Now}, {7339, Now}, {10492, "ZAVORA"},
            {30, "TH"}, {10484, "ZAVR"}, {11914, "0"}, {10903, "1"}, {11129, "WS"}, {10237, "<absent>"},
            {7320, p.indicator}, {29, p.capacity}, {7277, p.account}, {10009, p.account}, {76, p.broker},
            {273, "13:14:15"}, {7521, "10.48"}, {7523, "10.52"}, {11090, "zarnEngine"}, {11091, "2.1"}};
        expectFields(b, both, "buy fill");
        expectFields(s, both, "sell fill");
        expectFields(b,
                     {{39, p.buyStatus}, {150, p.buyStatus}, {14, p.buyCum}, {6, "10.5"}, {151, p.buyLeaves},
                      {7261, "2"}, {7284, p.contra80A}, {7433, "R"}, {10914, field(*buy, 10914)}},
                     "buy fill");
        expectFields(s,
                     {{39, p.sellStatus}, {150, p.sellStatus}, {14, p.sellCum}, {151, p.sellLeaves}, {7261, "1"},
                      {7284, "A"}, {7433, "A"}, {12461, p.sellSeq}, {10914, field(*p.sell, 10914)}},
                     "sell fill");
        EXPECT_EQ(field(b, 7276), field(s, 7276)) << "one cross id";
        EXPECT_NE(field(b, 17), field(s, 17));
        EXPECT_EQ(field(b, 17).size(), 24u);
        EXPECT_NE(field(b, 10904), field(b, 10901));
        if (i > 0) {
            EXPECT_NE(field(b, 7276), field(sent(2 * i - 1), 7276)) << "a new cross id per pair";
        }
    }
    EXPECT_EQ(live(buy), nullptr) << "filled and retired";
    EXPECT_EQ(live(s1), nullptr);
    ASSERT_NE(live(s3), nullptr);

    // Nothing of the fill survives into the partly filled sell's next report.
    line.clear();
    cancel(s3);
    ASSERT_EQ(line.sent().size(), 1u);
    for (int tag : CrossAndFillTags) EXPECT_EQ(field(sent(0), tag), "<absent>") << tag;
    expectFields(sent(0), {{39, "4"}, {150, "4"}, {14, "100"}, {6, "10.5"}, {151, "0"}}, "cancel of the rest");
}

// Two fills at two midpoints: 300 at 10.50 then 200 at 10.60 make 500 at 10.54.
TEST_F(Roads, AveragePriceOverFills)
{
    MessagePtr buy = newOrder({{44, "10.70"}});
    sell("300", "10.50");
    sym.quote(1062000, 1058000);  // mid 10.60
    sell("200", "10.60");
    ASSERT_EQ(line.sent().size(), 7u);
    expectFields(sent(2), {{39, "1"}, {14, "300"}, {6, "10.5"}, {151, "200"}, {31, "10.5"}}, "first fill");
    expectFields(sent(5), {{39, "2"}, {14, "500"}, {6, "10.54"}, {151, "0"}, {32, "200"}, {31, "10.6"}},
                 "second fill");
    EXPECT_EQ(field(sent(5), 30), "TH");
}

TEST_F(Roads, TimeInForce)
{
    const struct {
        const char* tif;  // null: absent
        bool accepted;
    } cases[] = {{nullptr, true}, {"0", true}, {"1", false}, {"6", false}, {"03", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tif ? c.tif : "absent");
        line.clear();
        MessagePtr m = newOrder({{59, c.tif}});
        ASSERT_EQ(line.sent().size(), 1u);
        expectFields(sent(0), {{37, uuidText(*m)}, {7509, Now}}, "first report");
        if (c.accepted) {
            expectFields(sent(0), {{150, "0"}, {39, "0"}}, "acknowledgement");
        } else {
            expectFields(sent(0), {{150, "8"}, {39, "8"}, {58, "Unsupported TimeInForce"}, {151, "0"}}, "reject");
            EXPECT_EQ(live(m), nullptr);
        }
    }
}

// An immediate-or-cancel order that finds nothing: its acknowledgement, then
// the cancel of all of it; a later cancel finds no order.
TEST_F(Roads, ImmediateOrCancelWithoutCross)
{
    MessagePtr m = newOrder({{59, "3"}, {7203, "TRVN"}});
    ASSERT_EQ(line.sent().size(), 2u);
    expectFields(sent(0), {{150, "0"}, {39, "0"}}, "acknowledgement");
    expectFields(sent(1),
                 {{35, "8"}, {150, "4"}, {39, "4"}, {378, "4"}, {151, "0"}, {14, "0"}, {32, "0"}, {31, "0"},
                  {20, "0"}, {10010, "ZAVORA"}, {7565, "admin:9000"}, {60, Now}, {273, "13:14:15"}},
                 "cancel of the rest");
    cancel(m);
    expectFields(line.last(), {{35, "9"}, {58, "Order not found"}}, "second cancel");
}

TEST_F(Roads, CancelRequests)
{
    // Client cancel: the request's identity fields, the order's quantities.
    MessagePtr a = newOrder({});
    cancel(a, {{12475, "src.topic"}});
    expectFields(line.last(),
                 {{35, "8"}, {150, "4"}, {39, "4"}, {151, "0"}, {14, "0"}, {11, "CL2"}, {41, "CL1"},
                  {12475, "src.topic"}, {378, "<absent>"}, {7565, "admin:9000"}, {10010, "ZAVORA"}, {60, Now},
                  {7521, "10.48"}, {11090, "zarnEngine"}},
                 "confirmation");
    EXPECT_EQ(live(a), nullptr);

    // Never seen, or gone: the reject, sent even when the request claims to
    // be an administrator's (378 "4" on the bus is a client's request).
    for (const char* restatement : {static_cast<const char*>(nullptr), "4"}) {
        line.clear();
        MessagePtr r = cancel(a, {{378, restatement}});
        ASSERT_EQ(line.sent().size(), 1u);
        expectFields(sent(0),
                     {{35, "9"}, {39, "8"}, {434, "1"}, {58, "Order not found"}, {102, "1"}, {20, "0"}, {32, "0"},
                      {31, "0"}, {60, Now}, {7339, Now}, {7565, "admin:9000"}, {10010, "ZAVORA"},
                      {11090, "zarnEngine"}, {273, "<absent>"}, {7521, "<absent>"}},
                     "reject");
    }

    // A bus cancel with 378 "4" of a live order: a client's confirmation.
    MessagePtr b = newOrder({});
    cancel(b, {{378, "4"}, {9001, "extra"}});
    expectFields(line.last(), {{150, "4"}, {378, "<absent>"}, {9001, "<absent>"}}, "bus 378=4");

    // The administration path: 378 "4" and the request's fields the order lacked.
    MessagePtr c = newOrder({});
    MessagePtr admin = secondary("F", c, {{9001, "extra"}, {10916, "7"}});
    om.transactionStart();
    live(c)->processCancel<true>(ZarnBFixProxyPtr(admin), live(c)->requestTopic());
    expectFields(line.last(), {{150, "4"}, {378, "4"}, {9001, "extra"}, {11, "CL2"}, {41, "CL1"}, {10916, "1"}},
                 "administrator's confirmation");

    // The administrator's reject is only logged.
    line.clear();
    QVScopedLogCapture log;
    MessagePtr gone = secondary("F", c, {});
    TagAccess t(*gone);
    om.rejectSecondaryRequest<1, true>(t, "Order not found", ZVFixCancelRejectReasonTraits::UnknownOrder, "orders.in");
    EXPECT_TRUE(line.sent().empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind("Cancel Rejected. Reject FixMsg {", 0), 0u) << log.texts()[0];
    EXPECT_NE(log.texts()[0].find("58=Order not found"), std::string::npos);
}

// A cancel naming another reply topic is confirmed there only when that
// topic is tied to the cancel's own request topic; the order goes either way.
TEST_F(Roads, CancelToAnotherReplyTopic)
{
    auto& a = replyLine("reply.a");
    auto& c = replyLine("reply.c");
    a.clear();
    c.clear();
    MessagePtr tied = newOrder({});
    line.clear();
    cancel(tied, {{7202, "reply.a"}});
    EXPECT_TRUE(line.sent().empty());
    ASSERT_EQ(a.sent().size(), 1u);
    expectFields(a.last(), {{150, "4"}, {7202, "reply.a"}}, "confirmation on the named topic");
    EXPECT_EQ(live(tied), nullptr);

    MessagePtr untied = newOrder({});
    line.clear();
    Manager::instance().reset();
    cancel(untied, {{7202, "reply.c"}});
    EXPECT_TRUE(line.sent().empty());
    EXPECT_TRUE(c.sent().empty());
    const auto drops = Manager::instance().records("MalformedMessage");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].description, "Invalid ReturnAddress(7202)");
    EXPECT_EQ(live(untied), nullptr) << "cancelled without a confirmation";
    EXPECT_EQ(om.moFactory().freeCount(), om.moFactory().capacity());
}

TEST_F(Roads, ReplaceConfirmations)
{
    MessagePtr a = newOrder({});
    const std::string initEntry = field(line.last(), 7509);
    MessagePtr r = replace(a, {{38, "400"}});
    expectFields(line.last(),
                 {{35, "8"}, {150, "5"}, {39, "5"}, {20, "0"}, {14, "0"}, {6, "0"}, {151, "400"}, {32, "0"},
                  {31, "0"}, {7509, initEntry}, {7565, "admin:9000"}, {10010, "ZAVORA"}, {11, "CL2"}, {41, "CL1"},
                  {12461, "0"}, {378, "<absent>"}, {273, "13:14:15"}, {11090, "zarnEngine"}},
                 "client confirmation");
    EXPECT_EQ(field(*r, 41), "<absent>") << "erased after the send";

    // A bus replace that says 378 "4" is a client's: ExecType "5".
    replace(a, {{38, "300"}, {10916, "3"}, {378, "4"}});
    expectFields(line.last(), {{150, "5"}, {378, "4"}, {151, "300"}}, "bus 378=4");

    // The administration path: "D" and 378 "4".
    MessagePtr admin = secondary("G", a, {{38, "250"}, {10916, "4"}});
    om.transactionStart();
    live(a)->processReplace<true>(ZarnBFixProxyPtr(admin));
    expectFields(line.last(), {{150, "D"}, {378, "4"}, {39, "5"}, {151, "250"}}, "administrator's confirmation");

    // After a fill the status stays partially filled; down to the filled
    // quantity fills the order without a round.
    sell("100", "10.50");
    line.clear();
    replace(a, {{38, "300"}, {10916, "5"}});
    expectFields(line.last(), {{150, "5"}, {39, "1"}, {14, "100"}, {151, "200"}}, "after a fill");
    line.clear();
    sell("150", "10.00");
    ASSERT_EQ(line.sent().size(), 3u) << "the sell crosses the replaced buy";
    line.clear();
    replace(a, {{38, "100"}, {10916, "6"}});
    ASSERT_EQ(line.sent().size(), 1u) << "no round";
    expectFields(line.last(), {{150, "5"}, {39, "2"}, {38, "250"}, {14, "250"}, {151, "0"}}, "down to CumQty");
    EXPECT_EQ(live(a), nullptr);
}

// Rejects carry the order's current terms, the request's ids and version.
TEST_F(Roads, ReplaceRejects)
{
    const struct {
        const char* what;
        std::vector<Field> changes;
        const char* text;
    } cases[] = {
        {"time in force", {{38, "400"}, {59, "1"}}, "Unsupported TimeInForce"},
        {"no reply topic", {{38, "400"}, {7202, nullptr}}, "ReturnAdress missing"},
        {"side, to the book", {{38, "400"}, {54, "2"}}, "Invalid Side"},
        {"side, down to CumQty", {{38, "0"}, {54, "2"}}, "Invalid Side"},
        {"zero without fills", {{38, "0"}}, "Invalid OrderQty"},
        {"book validation", {{38, "400"}, {40, "9"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessagePtr a = newOrder({});
        line.clear();
        replace(a, c.changes);
        ASSERT_EQ(line.sent().size(), 1u);
        const Message& rej = sent(0);
        if (c.text) {
            EXPECT_EQ(field(rej, 58), c.text);
        }
        expectFields(rej,
                     {{35, "9"}, {434, "2"}, {39, "0"}, {150, "<absent>"}, {102, "<absent>"}, {38, "500"},
                      {44, "10.6"}, {54, "1"}, {11, "CL2"}, {41, "CL1"}, {10916, "2"}, {7509, Now},
                      {7565, "admin:9000"}, {273, "13:14:15"}, {11090, "zarnEngine"}},
                     "reject");
        ASSERT_NE(live(a), nullptr) << "the order stands";
        EXPECT_EQ(live(a)->getLatestVID(), 2u);
        EXPECT_EQ(live(a)->orderQty(), 500.0);
    }

    // The administrator's replace reject is only logged.
    MessagePtr a = newOrder({});
    line.clear();
    QVScopedLogCapture log;
    MessagePtr admin = secondary("G", a, {{38, "400"}, {59, "1"}});
    live(a)->processReplace<true>(ZarnBFixProxyPtr(admin));
    EXPECT_TRUE(line.sent().empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0].rfind("Replace rejected. Rejected FixMsg {", 0), 0u);
}

TEST_F(Roads, InternalEvents)
{
    ContextMgrUS rows;
    RecoveryMgrUS recovery(om, rows);
    QVScopedLogCapture log;
    handleInternalEvent(InternalEvent(static_cast<InternalEvent::Source>(3)), handler, recovery);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[0], "Unknwon InternalEvent::Source");
    EXPECT_FALSE(handler.ownInstanceState().any());

    for (int i = 0; i < 2; ++i) handleInternalEvent(InternalEvent(InternalEvent::MessageSendFailure), handler, recovery);
    EXPECT_EQ(handler.ownInstanceState().to_ulong(), 0x10u);
    EXPECT_EQ(Manager::instance().records("MessageSendFailure").size(), 1u) << "only when it newly suspends";

    handleInternalEvent(InternalEvent(InternalEvent::StartSourcesComplete), handler, recovery);
    EXPECT_TRUE(recovery.started()) << "no symbol waits";
    handleInternalEvent(InternalEvent(InternalEvent::RecoveryComplete), handler, recovery);
    const auto cleared = Manager::instance().records("RecoveryAlert");
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_FALSE(cleared[0].raised);
    EXPECT_EQ(cleared[0].description, "Recovered successfully");
}

// Sources started while a symbol awaits its data: recovery waits for it.
TEST_F(Roads, RecoveryWaitsForSymbolData)
{
    kre::product::Manager::instance().reset();
    kre::product::Data d;
    std::string error;
    kre::product::Data::parse("MSFT.O issueID=MSFT marketID=MSFT.O marketPrimaryFlag=Y", d, error);
    kre::product::Manager::instance().insertProduct(kre::product::Data::make(d));
    ContextMgrUS rows;
    ASSERT_TRUE(rows.initialize({"MSFT.O"}, MatcherLogMode(MatcherLogModeTrait::LogNoEvents)));
    RecoveryMgrUS recovery(om, rows);
    recovery.initialize();
    EXPECT_EQ(recovery.waitingSymbols(), (std::set<std::string>{"MSFT.O"}));
    recovery.sourcesStarted();
    EXPECT_FALSE(recovery.started());
    recovery.dataReceived(StartupEvent::Filter, *rows.contextRows()[0]);
    EXPECT_TRUE(recovery.waitingSymbols().empty());
    EXPECT_TRUE(recovery.started());
}

}
