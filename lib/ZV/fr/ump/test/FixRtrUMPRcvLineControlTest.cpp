// Control messages on a receiving line: status reports become connection
// status events, with their location bound to the bus source that reported
// it; handshakes bring a publisher up; requests for statuses are answered
// at most once per topic and second; payloads that are no status report are
// logged readably and reach no callback.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/FixRtrUMPRcvLineUSRLimit.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/AckFRConnEvent.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RcvLineProbe.h"

namespace {

using namespace kre::router::vumo;
using kre::router::vumo::rcvtest::AppEvents;
using kre::router::vumo::rcvtest::ProbeRcvLine;
using kre::router::vumo::rcvtest::textsAt;
using SourceInfo = FixRtrUMPRcvLine::SourceInfo;
using Clock = std::chrono::steady_clock;

// A property set with "msg_t" (none when `type` is absent).
struct Properties {
    explicit Properties(const int* type)
    {
        lbm_msg_properties_create(&props);
        if (type != nullptr) lbm_msg_properties_set(props, "msg_t", type, LBM_MSG_PROPERTY_INT, sizeof(int));
    }
    ~Properties() { lbm_msg_properties_delete(props); }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    lbm_msg_properties_t* props = nullptr;
};

// A payload of exactly its size, so that a read past it is caught.
struct Payload {
    explicit Payload(const std::string& bytes) : size(bytes.size()), data(new char[bytes.size()])
    {
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    std::size_t size;
    std::unique_ptr<char[]> data;
};

std::string statusReport(const std::string& connection, const char* status, const char* location)
{
    kre::fix::bin::Message m;
    m.setMsgType(ZVFixMessageType(std::string("US")));
    m.setPair(9606, connection);
    if (status != nullptr) m.setPair(9604, std::string(status));
    if (location != nullptr) m.setPair(142, std::string(location));
    return m.asBinBuffer();
}

// Hands the line a control message of `type` from `source`.
void control(ProbeRcvLine& line, int type, const char* source, SourceInfo* info, const std::string& payload = {})
{
    Properties props(&type);
    Payload p(payload);
    lbm_msg_t m = line.message(LBM_MSG_DATA, source, info);
    m.properties = props.props;
    m.data = p.data.get();
    m.len = p.size;
    m.flags = 4;
    line.processInternalMsg(&m);
}

const ZuvEvozorConnStatusEvent& lastStatus(const AppEvents& events)
{
    const auto all = events.of<ZuvEvozorConnStatusEvent>();
    EXPECT_FALSE(all.empty());
    return dynamic_cast<const ZuvEvozorConnStatusEvent&>(*all.back());
}

TEST(RcvLineControl, StatusReportsBecomeConnectionStatusEvents)
{
    ProbeRcvLine line("T.ctl.status");
    AppEvents events;
    QVScopedLogCapture log;

    control(line, UMPCommon::US, "srcA", nullptr, statusReport("C.ctl.1", "1", "L1"));
    {
        const auto& ev = lastStatus(events);
        EXPECT_EQ(ev.connName(), "C.ctl.1");
        EXPECT_TRUE(ev.isUp());
        EXPECT_EQ(ev.reason(), "Received 35=US");
        EXPECT_EQ(ev.address(), "T.ctl.status");
        EXPECT_EQ(ev.topic(), "T.ctl.status");
        EXPECT_EQ(ev.senderLocation(), "srcA");
        EXPECT_EQ(ev.lineType(), "FixRtrUMPRcvLine");
        EXPECT_TRUE(ev.isLogical());
        EXPECT_FALSE(ev.isTransient());
    }
    EXPECT_TRUE(rcvtest::hasText(
        log, " Received ConnectionStatus for C.ctl.1, isUp: true on topic: T.ctl.status from location: L1"));

    // Another location from another bus source is refused while srcA holds it.
    control(line, UMPCommon::US, "srcB", nullptr, statusReport("C.ctl.1", "1", "L2"));
    EXPECT_EQ(lastStatus(events).reason(), "DisableDest");
    EXPECT_EQ(QVSingleton<UMPConfigMgr>::instance().PrimarySubscriberProc("C.ctl.1"), "L1");

    // Without a location: a rule status, not checked.
    log.clear();
    control(line, UMPCommon::US, "srcB", nullptr, statusReport("C.ctl.rule", "1", nullptr));
    EXPECT_EQ(lastStatus(events).reason(), "Received 35=US");
    EXPECT_TRUE(rcvtest::hasText(log, "Received RuleStatus, RuleName: C.ctl.rule"));

    // Anything but "1" is down; a text report reads the same.
    struct Case {
        std::string payload;
        bool up;
    };
    const std::vector<Case> cases = {
        {statusReport("C.ctl.2", "0", nullptr), false},
        {statusReport("C.ctl.2", "yes", nullptr), false},
        {statusReport("C.ctl.2", nullptr, nullptr), false},
        {"8=FIX.4.2\x01" "35=US\x01" "9606=C.ctl.2\x01" "9604=1\x01" "10=000\x01", true},
        {"8=FIX.4.2\x01" "35=US\x01" "9606=C.ctl.2\x01" "9604=0\x01" "10=000\x01", false},
    };
    for (const Case& c : cases) {
        events.clear();
        control(line, UMPCommon::US, "srcC", nullptr, c.payload);
        ASSERT_EQ(events.of<ZuvEvozorConnStatusEvent>().size(), 1u) << c.payload;
        EXPECT_EQ(lastStatus(events).isUp(), c.up) << c.payload;
        EXPECT_EQ(lastStatus(events).connName(), "C.ctl.2");
    }
}

// The end of the reporting source's session lets another take the place.
TEST(RcvLineControl, ALocationIsHeldOnlyWhileItsSourceIsInSession)
{
    // The registry is the process's: start from no recorded location.
    QVSingleton<UMPConfigMgr>::instance().resetConnStatusEntry("C.ctl.s");
    ProbeRcvLine line("T.ctl.session");
    AppEvents events;
    SourceInfo* a = line.publisher("srcSA");
    line.notice(LBM_MSG_BOS, "srcSA", a);
    control(line, UMPCommon::US, "srcSA", a, statusReport("C.ctl.s", "1", "LA"));
    control(line, UMPCommon::US, "srcSB", nullptr, statusReport("C.ctl.s", "1", "LB"));
    EXPECT_EQ(lastStatus(events).reason(), "DisableDest");
    line.notice(LBM_MSG_EOS, "srcSA", a);
    control(line, UMPCommon::US, "srcSB", nullptr, statusReport("C.ctl.s", "1", "LB"));
    EXPECT_EQ(lastStatus(events).reason(), "Received 35=US");
    EXPECT_EQ(QVSingleton<UMPConfigMgr>::instance().PrimarySubscriberProc("C.ctl.s"), "LB");

    // So does the bus dropping the source.
    control(line, UMPCommon::US, "srcSC", nullptr, statusReport("C.ctl.s", "1", "LC"));
    EXPECT_EQ(lastStatus(events).reason(), "DisableDest");
    FixRtrUMPRcvLine::src_delete_notification_callback("srcSB", &line, nullptr);
    control(line, UMPCommon::US, "srcSC", nullptr, statusReport("C.ctl.s", "1", "LC"));
    EXPECT_EQ(lastStatus(events).reason(), "Received 35=US");
}

TEST(RcvLineControl, PayloadsThatAreNoReportAreShownReadablyAndReachNoCallback)
{
    ProbeRcvLine line("T.ctl.invalid");
    AppEvents events;
    int callbacks = 0;
    line.registerInternelMsgCb([&](const UMPCommon::InternalMsg&) { ++callbacks; });
    // The binary prefix, then a pair cut short.
    std::string binaryJunk = statusReport("C.ctl.j", "1", nullptr);
    binaryJunk.pop_back();
    const std::string longText(3000, 'x');
    struct Case {
        std::string payload;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"8", "8"},
        {"8=F", "8=F"},
        {"8=FIX", "8=FIX"},
        {"a\x01" "b\x7f\n\xc3", "a;b\\x7F\\x0A\\xC3"},
        {longText, std::string(2048, 'x') + "... (3000 bytes)"},
    };
    for (const Case& c : cases) {
        QVScopedLogCapture log;
        control(line, UMPCommon::US, "srcI", nullptr, c.payload);
        EXPECT_EQ(textsAt(log, QVLog::Error), std::vector<std::string>{"Not a valid message: " + c.shown});
    }
    QVScopedLogCapture log;
    control(line, UMPCommon::US, "srcI", nullptr, binaryJunk);
    ASSERT_FALSE(textsAt(log, QVLog::Error).empty());
    EXPECT_EQ(textsAt(log, QVLog::Error).back().rfind("Not a valid message: ", 0), 0u);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(events.of<ZuvEvozorConnStatusEvent>().empty());
}

TEST(RcvLineControl, HandshakeBringsThePublisherUp)
{
    ProbeRcvLine line("T.ctl.handshake");
    SourceInfo* p = line.publisher("srcH");
    std::vector<UMPCommon::MessageType> types;
    line.registerInternelMsgCb([&](const UMPCommon::InternalMsg& m) { types.push_back(m.type); });
    QVScopedLogCapture log;
    control(line, UMPCommon::HandShake, "srcH", p, "x");
    ASSERT_EQ(line.changes().size(), 1u);
    EXPECT_TRUE(line.changes()[0]._isUp);
    EXPECT_EQ(line.changes()[0]._reason, "Handshake");
    EXPECT_TRUE(p->handshake_rcvd());
    EXPECT_EQ(p->topicName(), "T.ctl.handshake");
    EXPECT_TRUE(rcvtest::hasText(log, "LBM_RCV : Received handshake message for topic T.ctl.handshake from source "
                                      "srcH flags [4]"));
    // Without the publisher's record the handshake changes nothing.
    control(line, UMPCommon::HandShake, "srcUnknown", nullptr, "x");
    EXPECT_EQ(line.changes().size(), 1u);
    EXPECT_EQ(types, (std::vector<UMPCommon::MessageType>{UMPCommon::HandShake, UMPCommon::HandShake}));
}

TEST(RcvLineControl, UnknownTypesAreReportedAndStillReachTheCallbacks)
{
    ProbeRcvLine line("T.ctl.unknown");
    std::vector<int> types;
    line.registerInternelMsgCb([&](const UMPCommon::InternalMsg& m) { types.push_back(m.type); });
    QVScopedLogCapture log;
    control(line, UMPCommon::Other, "s", nullptr, "x");
    {
        Properties none(nullptr);
        lbm_msg_t m = line.message(LBM_MSG_DATA, "s", nullptr);
        m.properties = none.props;
        line.processInternalMsg(&m);
    }
    EXPECT_EQ(types, (std::vector<int>{3, -1}));
    EXPECT_EQ(textsAt(log, QVLog::Error),
              std::vector<std::string>(2, "Unknown Message type set in message properties. "));
}

// ---- Requests for statuses ---------------------------------------------------

struct Answers {
    void add(const RWCString& topic)
    {
        std::lock_guard<std::mutex> g(lock);
        topics.push_back(topic.std());
        cv.notify_all();
    }
    bool awaitCount(std::size_t n)
    {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return topics.size() >= n; });
    }
    std::vector<std::string> all()
    {
        std::lock_guard<std::mutex> g(lock);
        return topics;
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> topics;
};

// Time is the test's: the deferred answers are due a millisecond after
// each request that defers them.
TEST(RcvLineUSRLimit, OneAnswerPerTopicAndSecond)
{
    UMPContext ctx("usrLimitCtx", "east", "inproc", {});
    Answers answers;
    const FixRtrUMPRcvLineUSRLimit::Answer answer = [&](const RWCString& t) { answers.add(t); };
    const Clock::time_point t0 = Clock::now();
    Clock::time_point now = t0;
    auto limit = std::make_unique<FixRtrUMPRcvLineUSRLimit>();
    limit->setClock([&] { return now; });
    auto request = [&](Clock::duration at, const char* topic) {
        bool ran = false;
        ctx.execute([&] {
            now = t0 + at;
            ran = limit->request(topic, ctx.getLbmCtx(), answer);
        });
        return ran;
    };
    using std::chrono::milliseconds;
    QVScopedLogCapture log;
    EXPECT_TRUE(request(milliseconds(0), "A"));
    EXPECT_TRUE(request(milliseconds(0), "B")) << "topics are counted apart";
    // Both on one turn of the context thread, so the timer cannot come
    // between them.
    ctx.execute([&] {
        now = t0 + milliseconds(999);
        EXPECT_FALSE(limit->request("A", ctx.getLbmCtx(), answer));
        EXPECT_FALSE(limit->request("A", ctx.getLbmCtx(), answer)) << "joins the deferred answer";
    });
    ASSERT_TRUE(answers.awaitCount(3));
    EXPECT_EQ(answers.all(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(textsAt(log, QVLog::Debug),
              (std::vector<std::string>{
                  "LBM_RCV : USR for topic A within a second of the last answer; answered at the end of the second",
                  "LBM_RCV : USR for topic A joins the answer due at the end of the second"}));
    // The deferred answer counts as the last one.
    EXPECT_FALSE(request(milliseconds(1998), "A"));
    ASSERT_TRUE(answers.awaitCount(4));
    EXPECT_TRUE(request(milliseconds(3000), "A"));
    EXPECT_TRUE(request(milliseconds(1000), "B"));
    EXPECT_EQ(answers.all().size(), 6u);
    ctx.execute([&] { limit.reset(); });

    // Without a context nothing can wait: the answer runs at once.
    FixRtrUMPRcvLineUSRLimit alone;
    alone.setClock([&] { return t0; });
    EXPECT_TRUE(alone.request("C", nullptr, answer));
    log.clear();
    EXPECT_TRUE(alone.request("C", nullptr, answer));
    EXPECT_EQ(textsAt(log, QVLog::Warning),
              std::vector<std::string>{"LBM_RCV : USR for topic C cannot wait for the end of the second; answered now"});
}

// Through the line: the registry's answer (here its Warning that no
// publishing line pairs with the topic) at most once a second; the USR and
// internal callbacks for every request, in that order.
TEST(RcvLineControl, RequestsForStatusesAreAnsweredOncePerSecond)
{
    AckFRConnEvent::install(true);
    UMPContext ctx("usrLineCtx", "east", "inproc", {});
    const char* topic = "prod/us/zarn/5/oms/REQ/usr";
    ProbeRcvLine line(topic, &ctx);
    std::vector<std::string> order;
    FixRtrUMPRcvLine::USRFunctor usr = [&](const char* t) { order.push_back(std::string("usr ") + t); };
    line.registerUSRCallback(usr);
    line.registerInternelMsgCb([&](const UMPCommon::InternalMsg& m) {
        order.push_back("internal " + std::to_string(m.type));
    });
    const std::string noMatch = std::string("No matching topics found for : ") + topic;
    QVScopedLogCapture log;
    ctx.execute([&] {
        for (int i = 0; i < 3; ++i) control(line, UMPCommon::USR, "srcU", nullptr);
    });
    EXPECT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], std::string("usr ") + topic);
    EXPECT_EQ(order[1], "internal 2");
    EXPECT_EQ(textsAt(log, QVLog::Warning), std::vector<std::string>{noMatch});
    EXPECT_EQ(textsAt(log, QVLog::Debug).size(), 2u);
    EXPECT_TRUE(rcvtest::hasText(log, std::string("LBM_RCV : Received USR message for topic ") + topic +
                                          " from source srcU flags [4]"));
    // The requests of that second are answered together when it ends.
    std::mutex m;
    std::condition_variable cv;
    bool second = false;
    for (int i = 0; i < 100 && !second; ++i) {
        ctx.execute([&] { second = textsAt(log, QVLog::Warning).size() == 2; });
        if (!second) {
            std::unique_lock<std::mutex> g(m);
            cv.wait_for(g, std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(second);
    EXPECT_EQ(textsAt(log, QVLog::Warning), std::vector<std::string>(2, noMatch));
    AckFRConnEvent::install(false);
}

} // namespace
