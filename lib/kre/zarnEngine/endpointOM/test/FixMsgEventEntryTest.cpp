// Client requests through the engine handler's event entry, handed in as a
// request topic's receiving pool hands them: binary bytes received on the
// bus stand-in, retained and wrapped into the pool's bodies, which carry the
// handler's context table. Replies are read back from a recording line per
// reply topic; alerts, drops and log lines from their services.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <app/base/ProcAlert.h>
#include <dmc/Resource.h>
#include <lbm/lbm.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cctype>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;
using kre::fix::bin::MessagePtr;
using kre::router::vumo::FixMsgEvent;
using kre::router::vumo::UMPLinePool;
using kre::router::vumo::UMPObjectPoolUtil;
using kre::router::vumo::test::RecordingSrcLine;

// 2024-03-05 13:14:15.123456789 UTC.
constexpr uint64_t ReceiveTime = 1709644455ULL * 1000000000ULL + 123456789;

// One request topic's receiver and its pool of bodies. Each received
// message is retained and becomes an event over a pooled body.
class RequestTopic {
public:
    RequestTopic(lbm_context_t* ctx, const std::string& topic, void* table) : _topic(topic), _table(table)
    {
        lbm_topic_t* t = nullptr;
        if (lbm_rcv_topic_lookup(&t, ctx, topic.c_str(), nullptr) != 0 ||
            lbm_rcv_create(&_rcv, ctx, t, &RequestTopic::onMessage, this, nullptr) != 0)
            throw std::runtime_error(lbm_errmsg());
        if (!UMPObjectPoolUtil::AddLine(RWCString(topic), _line) ||
            !UMPObjectPoolUtil::RegisterObjectPool(RWCString(topic), 16, kre::fix::bin::Message()))
            throw std::runtime_error("no pool for " + topic);
    }
    ~RequestTopic()
    {
        lbm_rcv_delete(_rcv);
        UMPObjectPoolUtil::RemoveLine(RWCString(_topic), _line);
    }
    RequestTopic(const RequestTopic&) = delete;
    RequestTopic& operator=(const RequestTopic&) = delete;

    kre::app::core::EventPtr receive(const std::string& bytes)
    {
        lbm_test_msg_t m{};
        m.type = LBM_MSG_DATA;
        m.sequence_number = ++_seq;
        m.data = bytes.data();
        m.len = bytes.size();
        if (lbm_test_rcv_msg(_rcv, &m) != 0) throw std::runtime_error(lbm_errmsg());
        kre::app::core::EventPtr e = _received;
        _received = kre::app::core::EventPtr();
        return e;
    }
    size_t freeBodies() const { return _line.pool()->size(); }

private:
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<RequestTopic*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        lbm_msg_retain(msg);
        FixMsgEvent* e = self->_line.createEvent(msg, self->_table, ReceiveTime);
        e->body()->setTimeOfReceiving(ReceiveTime);
        self->_received = kre::app::core::EventPtr(e, QVExplicitInit());
        return 0;
    }

    std::string _topic;
    void* _table;
    lbm_rcv_t* _rcv = nullptr;
    lbm_uint_t _seq = 0;
    UMPLinePool _line;
    kre::app::core::EventPtr _received;
};

std::string uuidText(const kre::fix::bin::Message& m)
{
    QVUuid u;
    TagAccess(const_cast<kre::fix::bin::Message&>(m)).getPair<10914>(u);
    return u.asBase64String();
}

struct Expect {
    int tag;
    std::string value;
};
// A date-time text "YYYYMMDD-HH:MM:SS.mmm" of the clock.
const std::string Stamped = "<stamped>";

// One request and what it must leave: the reports on one reply line (none
// anywhere when empty), at most one alert, at most one log line.
struct Step {
    const char* what;
    RequestTopic* topic;
    std::string bytes;
    RecordingSrcLine* line;
    std::vector<std::vector<Expect>> reports;
    const char* issue;
    const char* description;
    QVLog::Priority priority;
    std::string log;
};

class EventEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (RecordingSrcLine* l : {&om, &c}) {
            l->clear();
            l->setFail(false);
        }
        Manager::instance().reset();
        kre::dmc::Resource::instance().clear();
        ASSERT_EQ(0, lbm_context_create(&_ctx, nullptr)) << lbm_errmsg();
        // A pool of ten that alerts below half of it free.
        engine = std::make_unique<EngineHandler>(std::vector<std::string>{"IBM.N"},
                                                 MatcherLogMode(MatcherLogModeTrait::LogNoEvents), 10, 0.5);
        void* table = &engine->handler.contextMgr().contextTable();
        in = std::make_unique<RequestTopic>(_ctx, "orders.in", table);
        other = std::make_unique<RequestTopic>(_ctx, "orders.c", table);
    }
    void TearDown() override
    {
        engine.reset();
        in.reset();
        other.reset();
        EXPECT_EQ(0, lbm_context_delete(_ctx));
    }

    // A day buy of 500 at 10.60 on IBM.N, replies to "reply.om", changed as given.
    static MessagePtr order(std::vector<Field> changes = {}, const char* msgType = "D")
    {
        changes.insert(changes.begin(), {7319, "IBM.N"});
        return request(changes, msgType);
    }
    void handle(RequestTopic& topic, const std::string& bytes)
    {
        const kre::app::core::EventPtr e = topic.receive(bytes);
        engine->handler.handleSpecificEvent(static_cast<const FixMsgEvent&>(*e));
    }
    size_t active() const { return engine->handler.orderMgr().moFactory().capacity() - engine->handler.orderMgr().moFactory().freeCount(); }

    RecordingSrcLine& om = replyLine("reply.om");
    RecordingSrcLine& c = replyLine("reply.c");
    std::unique_ptr<EngineHandler> engine;
    std::unique_ptr<RequestTopic> in, other;

private:
    lbm_context_t* _ctx = nullptr;
};

TEST_F(EventEntry, RequestsFromTheirTopics)
{
    const MessagePtr acked = order({{12599, "17"}});
    const MessagePtr unknown = order({{7319, "K"}});
    const MessagePtr ioc = order({{59, "3"}, {7203, "TRVN"}});
    std::string garbage = acked->asBinBuffer();
    garbage.replace(4, garbage.size() - 4, std::string(garbage.size() - 4, '\xff'));
    const std::string receiveTime = std::to_string(ReceiveTime);
    const std::string unknownBytes = unknown->asBinBuffer();
    const QVLog::Priority none = QVLog::Debug;
    const Step steps[] = {
        {"acknowledged, the receive time over the client's", in.get(), acked->asBinBuffer(), &om,
         {{{35, "8"}, {150, "0"}, {39, "0"}, {37, uuidText(*acked)}, {7509, Stamped}, {12599, receiveTime}}}, nullptr, nullptr, none, ""},
        {"unknown MarketID", in.get(), unknownBytes, &om,
         {{{150, "8"}, {58, "Unknown symbol"}, {103, "1"}, {12599, receiveTime}}}, nullptr, nullptr, QVLog::Error,
         "could not find key 'K' in context map"},
        {"the same request again", in.get(), unknownBytes, nullptr, {}, "DUPE", "Duplicate new request", QVLog::Error,
         "could not find key 'K' in context map"},
        {"no MarketID", in.get(), order({{7319, nullptr}})->asBinBuffer(), &om, {{{58, "Unknown symbol"}, {103, "1"}}},
         nullptr, nullptr, QVLog::Error, "could not extract key from msg"},
        {"no OrderUUId", in.get(), order({{10914, nullptr}})->asBinBuffer(), nullptr, {}, "InvalidMessage",
         "Missing mandatory tag OrderUUId(10914)", none, ""},
        {"no OrderVId", in.get(), order({{10916, nullptr}})->asBinBuffer(), nullptr, {}, "InvalidMessage",
         "Missing mandatory tag OrderVId(10916)", none, ""},
        {"no ReturnAddress", in.get(), order({{7202, nullptr}})->asBinBuffer(), nullptr, {}, "MalformedMessage",
         "ReturnAddress(7202) Missing", none, ""},
        {"ReturnAddress without a line", in.get(), order({{7202, "reply.none"}})->asBinBuffer(), nullptr, {},
         "MalformedMessage", "Invalid ReturnAddress(7202)", none, ""},
        {"ReturnAddress not tied to the request's topic", other.get(), order()->asBinBuffer(), nullptr, {},
         "MalformedMessage", "Invalid ReturnAddress(7202)", QVLog::Warning,
         "ReturnAddress(7202) {reply.om} is not a reply topic of request topic {orders.c}"},
        {"ReturnAddress tied to the request's topic", other.get(), order({{7202, "reply.c"}})->asBinBuffer(), &c,
         {{{150, "0"}, {7202, "reply.c"}}}, nullptr, nullptr, none, ""},
        {"no MsgType", in.get(), order({{35, nullptr}})->asBinBuffer(), nullptr, {}, "MalformedMessage",
         "invalid message type", none, ""},
        {"MsgType of two characters", in.get(), order({}, "DD")->asBinBuffer(), nullptr, {}, "MalformedMessage",
         "invalid message type", none, ""},
        {"a report as request", in.get(), order({}, "8")->asBinBuffer(), nullptr, {}, "MalformedMessage",
         "invalid message type", none, ""},
        {"not a binary message", in.get(), garbage, nullptr, {}, "MalformedMessage", "bad fix message", none, ""},
        {"TimeInForce 1", in.get(), order({{59, "1"}})->asBinBuffer(), &om,
         {{{150, "8"}, {58, "Unsupported TimeInForce"}}}, nullptr, nullptr, none, ""},
        {"TimeInForce 00", in.get(), order({{59, "00"}})->asBinBuffer(), &om,
         {{{150, "8"}, {58, "Unsupported TimeInForce"}}}, nullptr, nullptr, none, ""},
        {"immediate or cancel, nothing to cross", in.get(), ioc->asBinBuffer(), &om,
         {{{150, "0"}, {37, uuidText(*ioc)}, {7509, Stamped}}, {{150, "4"}, {39, "4"}, {378, "4"}}}, nullptr, nullptr, none, ""},
    };
    // YYYYMMDD-HH:MM:SS.mmm
    const auto isStamp = [](const std::string& t) {
        const std::string shape = "dddddddd-dd:dd:dd.ddd";
        if (t.size() != shape.size()) return false;
        for (size_t i = 0; i < t.size(); ++i)
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
        return true;
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        om.clear();
        c.clear();
        Manager::instance().reset();
        QVScopedLogCapture log(QVLog::Warning);
        handle(*s.topic, s.bytes);

        for (RecordingSrcLine* l : {&om, &c}) {
            const size_t expected = l == s.line ? s.reports.size() : 0;
            ASSERT_EQ(l->sent().size(), expected) << l->getTopicName().std() << ": "
                                                  << (l->sent().empty() ? "" : l->last().asString());
        }
        for (size_t i = 0; i < s.reports.size(); ++i) {
            const kre::fix::bin::Message& r = *s.line->sent()[i];
            for (const Expect& e : s.reports[i]) {
                if (e.value == Stamped)
                    EXPECT_TRUE(isStamp(field(r, e.tag))) << field(r, e.tag);
                else
                    EXPECT_EQ(field(r, e.tag), e.value) << "report " << i << ", tag " << e.tag;
            }
        }
        const auto alerts = Manager::instance().records();
        if (s.issue == nullptr) {
            EXPECT_TRUE(alerts.empty()) << alerts.front().issueName << ": " << alerts.front().description;
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].issueName, s.issue);
            EXPECT_EQ(alerts[0].description, s.description);
            EXPECT_EQ(alerts[0].componentName, "zarnEngine");
        }
        // The engine's own lines (the conversion logs its refusals itself).
        std::vector<QVLogRecord> lines;
        for (const QVLogRecord& r : log.records())
            if (r.file.find("zarnEngine/") != std::string::npos || r.file.find("appKernel/") != std::string::npos)
                lines.push_back(r);
        if (s.log.empty()) {
            EXPECT_TRUE(lines.empty()) << lines.front().text;
        } else {
            ASSERT_EQ(lines.size(), 1u) << lines.front().text;
            EXPECT_EQ(lines[0].text, s.log);
            EXPECT_EQ(lines[0].priority, s.priority);
            // The key lookup's lines name the subscriber's source.
            if (s.priority == QVLog::Error) {
                EXPECT_NE(lines[0].file.find("subscriber/PoolFix.h"), std::string::npos);
            }
        }
    }
    EXPECT_EQ(kre::dmc::Resource::instance().size(), 9u) << "every drop with a message kept its text";
    EXPECT_EQ(active(), 2u) << "the acknowledged buy and the one tied to orders.c rest";
    EXPECT_EQ(in->freeBodies() + other->freeBodies(), 30u) << "a resting order keeps its request's body";

    // Orders from the pool of ten: an alert for each one taken while fewer
    // than half are free, then the reject when none is.
    Manager::instance().reset();
    while (active() < 5) handle(*in, order()->asBinBuffer());
    EXPECT_TRUE(Manager::instance().records().empty());
    handle(*in, order()->asBinBuffer());
    auto alerts = Manager::instance().records("MatcherOrderFactoryError");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].description, "ActiveOrders{6} has reached 60 percent of the capacity {10}");
    while (active() < 10) handle(*in, order()->asBinBuffer());
    EXPECT_EQ(Manager::instance().records("MatcherOrderFactoryError").size(), 5u);
    om.clear();
    const MessagePtr eleventh = order();
    handle(*in, eleventh->asBinBuffer());
    ASSERT_EQ(om.sent().size(), 1u);
    EXPECT_EQ(field(om.last(), 58), "Unspecified error");
    EXPECT_EQ(field(om.last(), 103), "99") << "the FIX code of Other";
    alerts = Manager::instance().records("OrderRejected");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].description, "Exhausted all pre-allocated MatcherOrder objects");
    EXPECT_EQ(alerts[0].secondaryKey, uuidText(*eleventh));
}

// Two refused reports (cancel confirmations of resting orders): two drops,
// one suspension alert; the level stays for the operator.
TEST_F(EventEntry, TwoRefusedReportsSuspendOnce)
{
    const MessagePtr a = order(), b = order();
    handle(*in, a->asBinBuffer());
    handle(*in, b->asBinBuffer());
    ASSERT_EQ(om.sent().size(), 2u);
    ASSERT_EQ(active(), 2u);
    Manager::instance().reset();
    kre::dmc::Resource::instance().clear();
    om.clear();
    om.setFail(true);
    for (const MessagePtr& m : {a, b}) {
        const std::string uuid = uuidText(*m);
        handle(*in, request({{10914, uuid.c_str()}, {11, "CL2"}, {41, "CL1"}, {12599, "3"}}, "F")->asBinBuffer());
    }
    om.setFail(false);
    EXPECT_EQ(om.attempts(), 2u);
    EXPECT_TRUE(om.sent().empty());
    EXPECT_EQ(active(), 0u) << "the orders are cancelled all the same";
    const auto drops = Manager::instance().records("SendResponseFailure");
    ASSERT_EQ(drops.size(), 2u);
    for (const auto& d : drops) EXPECT_EQ(d.description, "ZuvEvozor send failed");
    // No resend: each refused report is kept whole by the drop capture.
    const auto kept = kre::dmc::Resource::instance().drops();
    ASSERT_EQ(kept.size(), 2u);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].reason, "SendResponseFailure");
        ASSERT_TRUE(kept[i].message);
        const ZVFixMessage& r = *kept[i].message;
        std::string v;
        for (const auto& [tag, value] : std::vector<std::pair<int, std::string>>{
                 {35, "8"}, {150, "4"}, {39, "4"}, {11, "CL2"}, {41, "CL1"}, {10914, uuidText(i == 0 ? *a : *b)}})
            EXPECT_TRUE(r.getField(tag, v) && v == value) << tag << " in " << r.asString(';');
        for (int tag : {37, 17, 60, 7319, 54, 38, 151, 14})
            EXPECT_TRUE(r.getField(tag, v)) << tag << " in " << r.asString(';');
    }
    const auto suspended = Manager::instance().records("MessageSendFailure");
    ASSERT_EQ(suspended.size(), 1u);
    EXPECT_EQ(suspended[0].description, "Suspending instance");
    EXPECT_EQ(engine->handler.marketStateMgr().instanceSuspended().to_ulong(), 0x10u);
    EXPECT_TRUE(engine->locked(0));
    EXPECT_EQ(in->freeBodies(), 16u);
}

}
