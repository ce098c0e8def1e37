// A receiving line's records of its remote publishers: the up rule and its
// transitions, the line's connect and disconnect notices, connection-status
// events and session records, the bus's notices and source callbacks, the
// recovery range and the queries on it.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/UMPSession.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RcvLineProbe.h"

namespace {

using namespace kre::router::vumo;
using kre::router::vumo::rcvtest::AppEvents;
using kre::router::vumo::rcvtest::ProbeRcvLine;
using kre::router::vumo::rcvtest::textsAt;
using SourceInfo = FixRtrUMPRcvLine::SourceInfo;

// The states of a record as the status tracking names them.
char stateOf(const SourceInfo& s)
{
    if (s.handshake_rcvd()) return 'H';
    if (s.storeless()) return s.bos_rcvd() ? 'B' : 'A';
    if (s.compl_rcvd()) return s.bos_rcvd() ? 'F' : 'E';
    return s.bos_rcvd() ? 'D' : 'C';
}

void apply(SourceInfo& s, const std::vector<SourceInfo::StatusEvent>& events)
{
    bool raise = false;
    for (auto e : events) s.changeStatus(e, raise);
}

TEST(RcvLineSourceInfo, TransitionsOfTheUpRule)
{
    using E = SourceInfo::StatusEvent;
    // How each state is reached from A; "h" is a handshake of a publisher
    // that never had stores, "H" of one that has.
    const std::vector<std::pair<std::string, std::vector<E>>> reach = {
        {"A", {}},
        {"B", {SourceInfo::BOS}},
        {"C", {SourceInfo::REG_SUCCESS}},
        {"D", {SourceInfo::REG_SUCCESS, SourceInfo::BOS}},
        {"E", {SourceInfo::REG_COMPLETE}},
        {"F", {SourceInfo::REG_COMPLETE, SourceInfo::BOS}},
        {"h", {SourceInfo::HANDSHAKE}},
        {"H", {SourceInfo::REG_SUCCESS, SourceInfo::HANDSHAKE}},
    };
    struct Case {
        const char* from;
        E event;
        char to;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"A", SourceInfo::BOS, 'B', true},          {"A", SourceInfo::EOS, 'A', false},
        {"A", SourceInfo::REPLACED, 'A', false},    {"A", SourceInfo::REG_ERROR, 'C', false},
        {"A", SourceInfo::REG_SUCCESS, 'C', false}, {"A", SourceInfo::REG_COMPLETE, 'E', false},
        {"A", SourceInfo::HANDSHAKE, 'H', true},    {"A", SourceInfo::REG_CHANGE, 'A', false},
        {"B", SourceInfo::BOS, 'B', false},         {"B", SourceInfo::EOS, 'A', true},
        {"B", SourceInfo::REG_SUCCESS, 'D', true},  {"B", SourceInfo::REG_ERROR, 'D', true},
        {"B", SourceInfo::REG_COMPLETE, 'F', false}, {"B", SourceInfo::HANDSHAKE, 'H', false},
        {"B", SourceInfo::APP_STOP, 'A', true},     {"B", SourceInfo::REG_CHANGE, 'B', false},
        {"C", SourceInfo::BOS, 'D', false},         {"C", SourceInfo::EOS, 'C', false},
        {"C", SourceInfo::REG_SUCCESS, 'C', false}, {"C", SourceInfo::REG_COMPLETE, 'E', false},
        {"C", SourceInfo::HANDSHAKE, 'H', true},    {"D", SourceInfo::BOS, 'D', false},
        {"D", SourceInfo::EOS, 'C', false},         {"D", SourceInfo::REG_SUCCESS, 'D', false},
        {"D", SourceInfo::REG_COMPLETE, 'F', true}, {"D", SourceInfo::HANDSHAKE, 'H', true},
        {"E", SourceInfo::BOS, 'F', true},          {"E", SourceInfo::EOS, 'C', false},
        {"E", SourceInfo::REG_ERROR, 'E', false},   {"E", SourceInfo::REG_COMPLETE, 'E', false},
        {"E", SourceInfo::HANDSHAKE, 'H', true},    {"F", SourceInfo::BOS, 'F', false},
        {"F", SourceInfo::EOS, 'C', true},          {"F", SourceInfo::REPLACED, 'C', true},
        {"F", SourceInfo::REG_SUCCESS, 'F', false}, {"F", SourceInfo::REG_COMPLETE, 'F', false},
        {"F", SourceInfo::HANDSHAKE, 'H', false},   {"F", SourceInfo::APP_STOP, 'C', true},
        {"h", SourceInfo::BOS, 'H', false},         {"h", SourceInfo::EOS, 'A', true},
        {"h", SourceInfo::APP_STOP, 'A', true},     {"h", SourceInfo::REG_SUCCESS, 'H', false},
        {"H", SourceInfo::EOS, 'C', true},          {"H", SourceInfo::APP_STOP, 'C', true},
        {"H", SourceInfo::REG_COMPLETE, 'H', false}, {"H", SourceInfo::HANDSHAKE, 'H', false},
    };
    for (const Case& c : cases) {
        SourceInfo s("src");
        for (const auto& [name, events] : reach)
            if (name == c.from) apply(s, events);
        bool raise = false;
        const bool changed = s.changeStatus(c.event, raise);
        EXPECT_EQ(stateOf(s), c.to) << c.from << " on " << c.event;
        EXPECT_EQ(changed, c.changed) << c.from << " on " << c.event;
        // A stop leaves the alert to the caller.
        if (changed && c.event != SourceInfo::APP_STOP) {
            EXPECT_TRUE(raise) << c.from << " on " << c.event;
        }
    }
}

TEST(RcvLineSourceInfo, FirstStoreEventAsksForAnAlertOnce)
{
    SourceInfo s("src");
    s.setTopicName("a/b/c");
    bool raise = false;
    EXPECT_FALSE(s.changeStatus(SourceInfo::REG_SUCCESS, raise));
    EXPECT_TRUE(raise);
    s.raiseAlert(false);
    EXPECT_TRUE(s.alerted());
    raise = false;
    EXPECT_FALSE(s.changeStatus(SourceInfo::REG_ERROR, raise));
    EXPECT_FALSE(raise);
    // APP_STOP counts as a change without asking for an alert.
    EXPECT_TRUE(s.changeStatus(SourceInfo::APP_STOP, raise));
    EXPECT_FALSE(raise);
}

// Two store-less publishers of one topic, as the bus tells the line.
TEST(RcvLineSources, LineNoticesEventsAndSessionsFollowThePublishers)
{
    UMPContext ctx("rcvSrcCtx", "east", "inproc", {});
    ProbeRcvLine line("T.sources.1", &ctx);
    AppEvents events;
    std::vector<std::pair<UMPSession::State, std::string>> sessions;
    line.registerSessionCallback(FixRtrUMPRcvLine::SessionFunctor(
        [&](const UMPSession& s) { sessions.emplace_back(s.state(), s.source().std()); }));
    bool started = false;
    ctx.execute([&] { started = line.startReceiver(); });
    ASSERT_TRUE(started);
    SourceInfo* p1 = line.publisher("srcP1");
    SourceInfo* p2 = line.publisher("srcP2");
    QVScopedLogCapture log;

    line.notice(LBM_MSG_BOS, "srcP1", p1);
    ASSERT_EQ(line.changes().size(), 1u);
    EXPECT_TRUE(line.changes()[0]._isUp);
    EXPECT_EQ(line.changes()[0]._reason, "Begin_Of_Session");
    EXPECT_EQ(line.changes()[0]._topic, "T.sources.1");
    EXPECT_EQ(line.changes()[0]._location, "srcP1");
    EXPECT_TRUE(events.of<ZuvEvozorConnStatusEvent>().empty());

    line.notice(LBM_MSG_BOS, "srcP2", p2);
    EXPECT_EQ(line.changes().size(), 1u) << "the line is up already";
    const auto posted = events.of<ZuvEvozorConnStatusEvent>();
    ASSERT_EQ(posted.size(), 1u);
    const auto& ev = dynamic_cast<const ZuvEvozorConnStatusEvent&>(*posted[0]);
    EXPECT_TRUE(ev.isUp());
    EXPECT_EQ(ev.reason(), "Begin_Of_Session");
    EXPECT_EQ(ev.senderLocation(), "srcP2");
    EXPECT_EQ(ev.lineType(), "FixRtrUMPRcvLine");
    EXPECT_FALSE(ev.isLogical());

    // A second BOS changes nothing but the log.
    line.notice(LBM_MSG_BOS, "srcP2", p2);
    EXPECT_EQ(events.of<ZuvEvozorConnStatusEvent>().size(), 1u);
    EXPECT_TRUE(rcvtest::hasText(log, "LBM_RCV : Ignoring Status Change:  isUp: true Reason: Begin_Of_Session. This "
                                      "may be either because the line is not fully up yet or the status is already "
                                      "changed due to a previous event."));

    line.notice(LBM_MSG_EOS, "srcP1", p1);
    EXPECT_EQ(line.changes().size(), 1u);
    EXPECT_EQ(events.of<ZuvEvozorConnStatusEvent>().size(), 2u);
    line.notice(LBM_MSG_EOS, "srcP2", p2);
    ASSERT_EQ(line.changes().size(), 2u);
    EXPECT_FALSE(line.changes()[1]._isUp);
    EXPECT_EQ(line.changes()[1]._reason, "All_Sources_DOWN");
    EXPECT_EQ(line.changes()[1]._location, "srcP2");
    EXPECT_TRUE(rcvtest::hasText(
        log, "processStatusChange: source= srcP2, topic = T.sources.1, isUp = false, old_total = 1, new_total = 0"));

    const std::vector<std::pair<UMPSession::State, std::string>> expected = {
        {UMPSession::BOS, "srcP1"}, {UMPSession::BOS, "srcP2"}, {UMPSession::EOS, "srcP1"}, {UMPSession::EOS, "srcP2"}};
    EXPECT_EQ(sessions, expected);
    const auto connectivity = ctx.connectivityMessages();
    ASSERT_EQ(connectivity.size(), 5u);
    EXPECT_EQ(connectivity[0].role, "sub");
    EXPECT_EQ(connectivity[0].status, "up");
    EXPECT_EQ(connectivity[4].status, "down");
    EXPECT_EQ(connectivity[4].source, "srcP2");

    // A stop with both up: one disconnect each, and no event.
    line.notice(LBM_MSG_BOS, "srcP1", p1);
    line.notice(LBM_MSG_BOS, "srcP2", p2);
    line.clearChanges();
    events.clear();
    ctx.execute([&] { line.stopReceiver(true); });
    ASSERT_EQ(line.changes().size(), 2u);
    for (const StatusChange& c : line.changes()) {
        EXPECT_FALSE(c._isUp);
        EXPECT_EQ(c._reason, "All_Sources_DOWN");
    }
    EXPECT_TRUE(events.of<ZuvEvozorConnStatusEvent>().empty());
    EXPECT_TRUE(rcvtest::hasText(
        log, "processStatusChange: source= srcP1, topic = T.sources.1, isUp = false, old_total = 2, new_total = 1"));
}

// A publisher with stores whose BOS comes before its registration.
TEST(RcvLineSources, StoreRegistrationAfterTheSessionBegan)
{
    ProbeRcvLine line("T/rcvsrc/stores");
    auto& alerts = kre::app::proc::Manager::instance();
    alerts.reset();
    SourceInfo* p = line.publisher("srcS");
    line.notice(LBM_MSG_BOS, "srcS", p);
    ASSERT_EQ(line.changes().size(), 1u);
    EXPECT_TRUE(alerts.records("UMPRcv~T/rcvsrc~Status").empty()) << "store-less publishers raise no alert";

    lbm_msg_ume_registration_ex_t reg{0, 7, 42, 0, 0, "storeA"};
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcS", p, &reg, sizeof(reg));
    ASSERT_EQ(line.changes().size(), 2u);
    EXPECT_FALSE(line.changes()[1]._isUp);
    EXPECT_EQ(line.changes()[1]._reason, "All_Sources_DOWN");
    ASSERT_EQ(alerts.records("UMPRcv~T/rcvsrc~Status").size(), 1u);
    EXPECT_EQ(alerts.records("UMPRcv~T/rcvsrc~Status")[0].severity, kre::app::proc::Message::Major);

    lbm_msg_ume_registration_complete_ex_t done{0, 9};
    line.notice(LBM_MSG_UME_REGISTRATION_COMPLETE_EX, "srcS", p, &done, sizeof(done));
    ASSERT_EQ(line.changes().size(), 3u);
    EXPECT_TRUE(line.changes()[2]._isUp);
    EXPECT_EQ(line.changes()[2]._reason, "LBM_MSG_UME_REGISTRATION_COMPLETE_EX");
    ASSERT_EQ(alerts.records("UMPRcv~T/rcvsrc~Status").size(), 2u);
    EXPECT_EQ(alerts.records("UMPRcv~T/rcvsrc~Status")[1].severity, kre::app::proc::Message::Cleared)
        << "cleared when it comes up";

    // A registration error once registered changes nothing.
    QVScopedLogCapture log;
    line.notice(LBM_MSG_UME_REGISTRATION_ERROR, "srcS", p, "store down", 10);
    EXPECT_EQ(line.changes().size(), 3u);
    EXPECT_EQ(textsAt(log, QVLog::Error),
              std::vector<std::string>{"LBM_RCV : LBM_MSG_UME_REGISTRATION_ERROR topic: 'T/rcvsrc/stores' source: "
                                       "[srcS] subscribed for topic 'T/rcvsrc/stores' data='store down'"});
}

TEST(RcvLineSources, RegistrationOfAnotherSourceReplacesTheOld)
{
    ProbeRcvLine line("T/rcvsrc/replace");
    SourceInfo* oldP = line.publisher("srcOld");
    SourceInfo* newP = line.publisher("srcNew");
    lbm_msg_ume_registration_ex_t reg{0, 1, 77, 0, 0, "storeR"};
    lbm_msg_ume_registration_complete_ex_t done{0, 1};
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcOld", oldP, &reg, sizeof(reg));
    line.notice(LBM_MSG_UME_REGISTRATION_COMPLETE_EX, "srcOld", oldP, &done, sizeof(done));
    line.notice(LBM_MSG_BOS, "srcOld", oldP);
    ASSERT_TRUE(oldP->status());
    TopicAlertInfo* alert = oldP->topicAlertInfo();
    ASSERT_NE(alert, nullptr);

    QVScopedLogCapture log;
    // The same key again from the same source changes no entry.
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcOld", oldP, &reg, sizeof(reg));
    EXPECT_FALSE(oldP->replaced());
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcNew", newP, &reg, sizeof(reg));
    EXPECT_TRUE(oldP->replaced());
    EXPECT_FALSE(oldP->status());
    EXPECT_EQ(oldP->topicAlertInfo(), nullptr);
    EXPECT_EQ(newP->topicAlertInfo(), alert);
    EXPECT_TRUE(rcvtest::hasText(log, "REG_SUCCESS old StoreInfo for srcOld found in Reg2SrcInfoMap, replacing, "
                                      "_store_full=1"));
    ASSERT_FALSE(line.changes().empty());
    EXPECT_FALSE(line.changes().back()._isUp);
    // The replaced publisher is left out of the status unless debugging.
    const std::string status = line.printStatus("  ").std();
    if (!QVSingleton<UMPConfigMgr>::instance().frUMPDebug()) {
        EXPECT_EQ(status.find("srcOld"), std::string::npos) << status;
    }
}

// Notices that need the publisher's record are logged and ignored without
// one; the Error about the missing record comes once per source string.
TEST(RcvLineSources, NoticesWithoutPerSourceStateAreIgnored)
{
    ProbeRcvLine line("T.rcvsrc.nostate");
    QVScopedLogCapture log;
    lbm_msg_ume_registration_ex_t reg{0, 1, 5, 0, 0, "storeN"};
    lbm_msg_ume_registration_complete_ex_t done{0, 1};
    for (int round = 0; round < 2; ++round) {
        line.notice(LBM_MSG_BOS, "srcX", nullptr);
        line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcX", nullptr, &reg, sizeof(reg));
        line.notice(LBM_MSG_UME_REGISTRATION_COMPLETE_EX, "srcX", nullptr, &done, sizeof(done));
        line.notice(LBM_MSG_UME_REGISTRATION_ERROR, "srcX", nullptr);
        line.notice(LBM_MSG_EOS, "srcX", nullptr);
    }
    line.notice(LBM_MSG_BOS, "srcY", nullptr);
    EXPECT_TRUE(line.changes().empty());
    EXPECT_EQ(textsAt(log, QVLog::Error),
              (std::vector<std::string>{
                  "LBM_RCV : no per-source state for source [srcX] on topic 'T.rcvsrc.nostate' subscribed for topic "
                  "'T.rcvsrc.nostate'",
                  "LBM_RCV : LBM_MSG_UME_REGISTRATION_ERROR topic: 'T.rcvsrc.nostate' source: [srcX] subscribed for "
                  "topic 'T.rcvsrc.nostate' data=''",
                  "LBM_RCV : LBM_MSG_UME_REGISTRATION_ERROR topic: 'T.rcvsrc.nostate' source: [srcX] subscribed for "
                  "topic 'T.rcvsrc.nostate' data=''",
                  "LBM_RCV : no per-source state for source [srcY] on topic 'T.rcvsrc.nostate' subscribed for topic "
                  "'T.rcvsrc.nostate'"}));
}

TEST(RcvLineSources, UnrecoverableLossRunsTheCallbacksAndRaisesTheAlert)
{
    ProbeRcvLine line("P.rcvsrc.*", nullptr, true);
    std::vector<UMPCommon::MessageLossInfo> seen;
    for (int i = 0; i < 2; ++i)
        line.registerMessageLossCallback(
            FixRtrUMPRcvLine::MessageLossFunctor([&](const UMPCommon::MessageLossInfo& l) { seen.push_back(l); }));
    auto& alerts = kre::app::proc::Manager::instance();
    alerts.reset();
    const char* source = "LBTRM:10.1.2.3:14390:5f3a2c1d:239.100.1.2:14400[1]";
    QVScopedLogCapture log;
    lbm_msg_t m = line.message(LBM_MSG_UNRECOVERABLE_LOSS, source, nullptr, "P.rcvsrc.one");
    m.sequence_number = 41;
    line.processReceiverEvent(&m);
    m.type = LBM_MSG_UNRECOVERABLE_LOSS_BURST;
    m.sequence_number = 42;
    line.processReceiverEvent(&m);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], (UMPCommon::MessageLossInfo{"P.rcvsrc.*", source, "P.rcvsrc.one"}));
    const auto raised = alerts.records("UMPRcv~P.rcvsrc.*~MsgLoss");
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].severity, kre::app::proc::Message::Major);
    EXPECT_EQ(raised[0].componentName, "ZuvEvozor");
    EXPECT_EQ(raised[0].description,
              "Subscriber for topic [P.rcvsrc.*] from host IP 10.1.2.3 with multicast address 239.100.1.2:14400 is "
              "experiencing unrecoverable message loss, msg seq 41");
    EXPECT_EQ(raised[1].description,
              "Subscriber for topic [P.rcvsrc.*] from host IP 10.1.2.3 with multicast address 239.100.1.2:14400 is "
              "experiencing unrecoverable message loss burst, msg seq 42");
    const std::string tail =
        std::string(" topic: 'P.rcvsrc.one' source: [") + source + "] subscribed for topic 'P.rcvsrc.*'";
    EXPECT_EQ(textsAt(log, QVLog::Error),
              (std::vector<std::string>{"LBM_RCV : LBM_MSG_UNRECOVERABLE_LOSS seq num [41" + tail,
                                        "LBM_RCV : LBM_MSG_UNRECOVERABLE_LOSS_BURST seq num [42]" + tail}));
}

TEST(RcvLineSources, OtherNoticesAreOnlyLogged)
{
    ProbeRcvLine line("T.rcvsrc.other");
    const std::string tail = " topic: 'T.rcvsrc.other' source: [s] subscribed for topic 'T.rcvsrc.other'";
    struct Case {
        int type;
        QVLog::Priority priority;
        std::string text;
    };
    const std::vector<Case> cases = {
        {3, QVLog::Info, "LBM_RCV : unexpected or unused receiver EVENT : 3" + tail},
        {8, QVLog::Info, "LBM_RCV : unexpected or unused receiver EVENT : 8" + tail},
        {18, QVLog::Info, "LBM_RCV : unexpected or unused receiver EVENT : 18" + tail},
        {19, QVLog::Info, "LBM_RCV : unexpected or unused receiver EVENT : 19" + tail},
        {12, QVLog::Error, "LBM_RCV : unknown receiver EVENT : 12" + tail},
        {17, QVLog::Error, "LBM_RCV : unknown receiver EVENT : 17" + tail},
        {21, QVLog::Error, "LBM_RCV : unknown receiver EVENT : 21" + tail},
        {-1, QVLog::Error, "LBM_RCV : unknown receiver EVENT : -1" + tail},
        {LBM_MSG_NO_SOURCE_NOTIFICATION, QVLog::Error, "LBM_RCV : LBM_MSG_NO_SOURCE_NOTIFICATION" + tail},
        {LBM_MSG_UME_REGISTRATION_CHANGE, QVLog::Info, "LBM_RCV : LBM_MSG_UME_REGISTRATION_CHANGE " + tail + " - moved"},
    };
    SourceInfo* s = line.publisher("s");
    for (const Case& c : cases) {
        QVScopedLogCapture log;
        line.notice(c.type, "s", s, "moved", 5);
        EXPECT_EQ(textsAt(log, c.priority), std::vector<std::string>{c.text}) << c.type;
    }
    EXPECT_TRUE(line.changes().empty());
    EXPECT_EQ(stateOf(*s), 'A');
}

TEST(RcvLineSources, SourceNotificationsKeepTheRecords)
{
    ProbeRcvLine line("T.rcvsrc.notify");
    QVScopedLogCapture log;
    SourceInfo* p = line.publisher("srcN");
    ASSERT_NE(p, nullptr);
    line.notice(LBM_MSG_BOS, "srcN", p);
    EXPECT_EQ(FixRtrUMPRcvLine::src_delete_notification_callback("srcN", &line, p), 0);
    EXPECT_TRUE(p->deleted());
    EXPECT_TRUE(p->status()) << "a dropped publisher keeps its flags";
    EXPECT_EQ(line.publisher("srcN"), p);
    EXPECT_FALSE(p->deleted());
    EXPECT_TRUE(rcvtest::hasText(
        log, "LBM_RCV : new_src_notification_callback - Found new publisher : srcN for topic : T.rcvsrc.notify"));
    EXPECT_TRUE(rcvtest::hasText(
        log, "LBM_RCV : src_delete_notification_callback -  Publisher : srcN dropped for topic : T.rcvsrc.notify"));

    log.clear();
    EXPECT_EQ(FixRtrUMPRcvLine::new_src_notification_callback("x", nullptr), nullptr);
    EXPECT_EQ(FixRtrUMPRcvLine::src_delete_notification_callback("x", nullptr, nullptr), 0);
    EXPECT_EQ(FixRtrUMPRcvLine::recovery_info_callback(nullptr, nullptr), 0);
    EXPECT_EQ(textsAt(log, QVLog::Error), std::vector<std::string>(3, "Fatal Error: ReceivedLinePtr is NULL."));
}

TEST(RcvLineSources, RecoveryOfANewReceiverStartsAfterTheHighestNumber)
{
    ProbeRcvLine line("T.rcvsrc.recovery");
    SourceInfo* fresh = line.publisher("srcFresh");
    SourceInfo* known = line.publisher("srcKnown");
    known->new4stores(false);
    struct Case {
        bool liveOnly;
        SourceInfo* record;
        lbm_uint_t high;
        lbm_uint_t low;
    };
    const std::vector<Case> cases = {
        {true, fresh, 500, 501},
        {true, fresh, 4294967295u, 0},
        {true, known, 500, 10},
        {false, fresh, 500, 10},
    };
    const bool before = FixRtrUMPRcvLine::liveStreamOnly();
    for (const Case& c : cases) {
        FixRtrUMPRcvLine::liveStreamOnly(c.liveOnly);
        lbm_ume_rcv_recovery_info_ex_func_info_t info{0, 10, 12, c.high, c.record->source().data(), c.record};
        EXPECT_EQ(FixRtrUMPRcvLine::recovery_info_callback(&info, &line), 0);
        EXPECT_EQ(info.low_sequence_number, c.low) << c.high;
        EXPECT_TRUE(c.record->recovInfo().isSet);
        EXPECT_EQ(c.record->recovInfo().low_sequence_number, c.low);
        EXPECT_EQ(c.record->recovInfo().low_rxreq_max_sequence_number, 12u);
        EXPECT_EQ(c.record->recovInfo().high_sequence_number, c.high);
    }
    FixRtrUMPRcvLine::liveStreamOnly(before);

    // The end of a session forgets the range.
    line.notice(LBM_MSG_BOS, "srcKnown", known);
    line.notice(LBM_MSG_EOS, "srcKnown", known);
    EXPECT_FALSE(known->recovInfo().isSet);

    // Without a record the bus's proposal stands.
    lbm_ume_rcv_recovery_info_ex_func_info_t none{0, 10, 12, 500, "srcZ", nullptr};
    FixRtrUMPRcvLine::liveStreamOnly(true);
    EXPECT_EQ(FixRtrUMPRcvLine::recovery_info_callback(&none, &line), 0);
    FixRtrUMPRcvLine::liveStreamOnly(before);
    EXPECT_EQ(none.low_sequence_number, 10u);
}

// A registration flagged as known to the store makes the receiver old, so
// the recovery range is left as the bus proposes it.
TEST(RcvLineSources, RegistrationKnownToTheStoreEndsTheJoin)
{
    ProbeRcvLine line("T.rcvsrc.old");
    SourceInfo* p = line.publisher("srcO");
    lbm_msg_ume_registration_ex_t reg{LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD, 1, 3, 0, 0, "storeO"};
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcO", p, &reg, sizeof(reg));
    EXPECT_FALSE(p->new4stores());
    SourceInfo* q = line.publisher("srcQ");
    reg.flags = 0;
    line.notice(LBM_MSG_UME_REGISTRATION_SUCCESS_EX, "srcQ", q, &reg, sizeof(reg));
    EXPECT_TRUE(q->new4stores());
}

TEST(RcvLineSourceQueries, RecoveryRangeQueries)
{
    SourceInfo s("srcQ");
    lbm_msg_t m{};
    EXPECT_EQ(FixRtrUMPUtil::getSourceIdentifier(nullptr), nullptr);
    EXPECT_EQ(FixRtrUMPUtil::getSourceIdentifier(m), nullptr);
    EXPECT_TRUE(FixRtrUMPUtil::isRecoveryComplete(m)) << "no record";
    m.source_clientd = &s;
    EXPECT_EQ(FixRtrUMPUtil::getSourceIdentifier(&m), &s);
    EXPECT_EQ(FixRtrUMPUtil::getSourceIdentifier(&m)->getSourceId(), "srcQ");
    // Never set: nothing queued, and complete.
    EXPECT_FALSE(FixRtrUMPUtil::hasQueuedMessages(s));
    EXPECT_TRUE(FixRtrUMPUtil::isRecoveryComplete(m));

    struct Case {
        lbm_uint_t low, high, seq;
        bool queued, complete;
    };
    const std::vector<Case> cases = {
        {100, 150, 149, true, false},
        {100, 150, 150, true, true},
        {100, 150, 151, true, true},
        {151, 150, 10, false, false},
        {100, 4294967295u, 0, false, true},
    };
    for (const Case& c : cases) {
        lbm_ume_rcv_recovery_info_ex_func_info_t info{0, c.low, 0, c.high, "srcQ", &s};
        s.setRecoveryInfo(info);
        m.sequence_number = c.seq;
        EXPECT_EQ(FixRtrUMPUtil::hasQueuedMessages(s), c.queued) << c.low << "-" << c.high;
        EXPECT_EQ(FixRtrUMPUtil::isRecoveryComplete(m), c.complete) << c.high << " at " << c.seq;
    }
}

} // namespace
