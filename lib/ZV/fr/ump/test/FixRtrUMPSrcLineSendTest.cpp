// The publishing line's sends on real in-process contexts: what reaches a
// receiver on another context, the bus calls of the stand-in's call log,
// the log records, the alerts and the log lines.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/utility/core/ProbePoint.h>
#include <ZV/utility/core/test-support/AllocationCount.h>
#include <app/base/NanoTimerBase.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include "RouterLogModes.h"

namespace kre::router::vumo {

// What the tests need of a line's insides.
struct FixRtrUMPSrcLineTestAccess {
    static void setLastDelta(FixRtrUMPSrcLine& line, std::int32_t delta) { line._lastDelta = delta; }
};

} // namespace kre::router::vumo

namespace {

using kre::router::vumo::FixRtrUMPSrcLineTestAccess;
using kre::app::core::LogModeMgr;
using kre::app::proc::Manager;
using kre::app::proc::Message;
using kre::fix::bin::MessageFactory;
using kre::router::vumo::FixRtrUMPSrcLine;
using kre::router::vumo::LogCallbackData;
using kre::router::vumo::TopicAlertInfo;
using kre::router::vumo::UMPContext;
using kre::router::vumo::UMPLBMOptions;
using kre::router::vumo::ZuvEvozorLogModeTraits;
namespace UMPCommon = kre::router::vumo::UMPCommon;
using BinMessage = kre::fix::bin::Message;

std::uint64_t nanosNow() { return __rdtsc() * 1000 / kre::utility::NanoTimerBase::CpuFreqMhz; }

// The data messages a receiver on its own context heard, control messages
// (those with properties) left out.
class Receiver {
public:
    Receiver(UMPContext& ctx, const std::string& topic)
    {
        lbm_topic_t* t = nullptr;
        EXPECT_EQ(lbm_rcv_topic_lookup(&t, ctx.getLbmCtx(), topic.c_str(), nullptr), 0);
        EXPECT_EQ(lbm_rcv_create(&_rcv, ctx.getLbmCtx(), t, &Receiver::onMessage, this, nullptr), 0);
    }
    ~Receiver() { lbm_rcv_delete(_rcv); }

    // Waits for the n-th message and answers it.
    std::string message(size_t n)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _cv.wait(lock, [&] { return _messages.size() > n; });
        return _messages[n];
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _messages.size();
    }

private:
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<Receiver*>(clientd);
        if ((msg->type != LBM_MSG_DATA && msg->type != LBM_MSG_REQUEST) || msg->properties != nullptr) return 0;
        std::lock_guard<std::mutex> lock(self->_mutex);
        self->_messages.emplace_back(msg->data, msg->len);
        self->_cv.notify_all();
        return 0;
    }

    lbm_rcv_t* _rcv = nullptr;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::string> _messages;
};

struct LogRecord {
    std::string connName;
    std::string data;
    std::uint32_t seqNo;
    LogCallbackData::DataFormat msgFormat;
    LogCallbackData::DataFormat wireFormat;
};

// A started line on one context and a receiver on another.
class SendTest : public ::testing::Test {
protected:
    static constexpr const char* Topic = "ump.send.test";

    void SetUp() override
    {
        kre::router::vumo::test::registerRouterLogModes(_modes);
        Manager::instance().reset();
    }
    void TearDown() override
    {
        lbm_test_call_log(0);
        lbm_test_fail_clear();
        stop();
    }
    void stop()
    {
        if (!_line) return;
        _pub.execute([&] {
            _line->stopSource(false);
            _line.reset();
        });
    }

    FixRtrUMPSrcLine& start(const std::string& rule = "", const UMPLBMOptions& options = UMPLBMOptions())
    {
        _receiver = std::make_unique<Receiver>(_sub, Topic);
        _pub.execute([&] {
            _line = std::make_unique<FixRtrUMPSrcLine>(Topic, options, "", &_pub, &_modes, RWCString(rule), false);
            _line->setLogCallbackFunctor([this](const LogCallbackData& d) {
                _records.push_back({d.connName().std(), std::string(d.data(), d.length()), d.seqNo(),
                                    d.msgFormat(), d.wireFormat()});
            });
            ASSERT_TRUE(_line->startSource());
        });
        return *_line;
    }
    void logModes(bool outgoing, bool ump, bool debug)
    {
        _modes.setLogMode("LogOutgoingFix", outgoing);
        _modes.setLogMode("LogUMPFix", ump);
        _modes.setLogMode("LogDebuggableOutgoingBFix", debug);
    }
    // The call log's records of one function.
    static std::vector<lbm_test_call_t> calls(const char* function)
    {
        std::vector<lbm_test_call_t> all(lbm_test_calls(nullptr, 0));
        all.resize(lbm_test_calls(all.data(), all.size()));
        std::vector<lbm_test_call_t> out;
        for (const auto& c : all)
            if (std::strcmp(c.function, function) == 0) out.push_back(c);
        return out;
    }
    static std::unique_ptr<BinMessage> report(size_t textLength = 8)
    {
        auto msg = std::make_unique<BinMessage>();
        msg->setPair(35, "8");
        msg->setPair(11, "ORDER-1");
        msg->setPair(58, std::string(textLength, 'x'));
        return msg;
    }
    static std::unique_ptr<BinMessage> parsed(const std::string& wire)
    {
        return std::unique_ptr<BinMessage>(MessageFactory::allocate(wire.data(), wire.size()));
    }

    std::unique_ptr<LogModeMgr> _modesPtr = std::make_unique<LogModeMgr>();
    LogModeMgr& _modes = *_modesPtr;
    UMPContext _pub{"pub", "dom", "", {}};
    UMPContext _sub{"sub", "dom", "", {}};
    std::unique_ptr<Receiver> _receiver;
    std::unique_ptr<FixRtrUMPSrcLine> _line;
    std::vector<LogRecord> _records;
};

// ---- The stamp ------------------------------------------------------------------------

TEST_F(SendTest, BinaryReportCarriesItsSendTimeAsInt64)
{
    auto& line = start();
    auto msg = report();
    const std::uint64_t before = nanosNow();
    ASSERT_TRUE(line.send(*msg, false));
    const std::uint64_t after = nanosNow();

    auto wire = parsed(_receiver->message(0));
    ASSERT_NE(wire, nullptr);
    const auto* pair = wire->getTVPairPointer(12600);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->_header._type, kre::fix::bin::TagValuePair::Int64);
    unsigned long stamp = 0;
    ASSERT_TRUE(wire->getPair(12600, stamp));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    std::string text;
    ASSERT_TRUE(wire->getPair(11, text));
    EXPECT_EQ(text, "ORDER-1");
}

TEST_F(SendTest, StampIsWrittenInPlaceWhenThePairHasRoomElseAppendedAndMerged)
{
    auto& line = start();
    // Room for eight bytes: written in place, the message keeps its length.
    auto roomy = report();
    roomy->setPair(12600, 1UL);
    kre::fix::bin::TagValueBuffer before{};
    const size_t length = roomy->asBinBuffer(before);
    ASSERT_TRUE(line.send(*roomy, false));
    EXPECT_EQ(_receiver->message(0).size(), length);

    // A one-byte text: erased and appended; the buffers are merged before the send.
    auto tight = report();
    tight->setPair(12600, "1");
    ASSERT_TRUE(line.send(*tight, false));
    EXPECT_TRUE(tight->getExtraBuffers().empty());
    auto wire = parsed(_receiver->message(1));
    ASSERT_NE(wire, nullptr);
    unsigned long stamp = 0;
    ASSERT_TRUE(wire->getPair(12600, stamp));
    EXPECT_GT(stamp, 1UL);
    EXPECT_EQ(wire->getTVPairPointer(12600)->_header._type, kre::fix::bin::TagValuePair::Int64);
}

TEST_F(SendTest, TextMessageCarriesItsSendTimeAsDigits)
{
    auto& line = start();
    ZVFixMessage msg;
    msg.setField(35, "8");
    msg.setField(12600, "old");
    const std::uint64_t before = nanosNow();
    ASSERT_TRUE(line.send(msg, false));
    const std::uint64_t after = nanosNow();
    const std::string wire = _receiver->message(0);
    const auto at = wire.find("12600=");
    ASSERT_NE(at, std::string::npos);
    const std::uint64_t stamp = std::stoull(wire.substr(at + 6, wire.find('\x01', at) - at - 6));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(wire.find("old"), std::string::npos);
}

TEST_F(SendTest, RawBytesStringsAndRequestsGoAsTheyAre)
{
    auto& line = start();
    const std::string bytes("raw\x01bytes", 9);
    ASSERT_TRUE(line.send(bytes.data(), bytes.size()));
    ASSERT_TRUE(line.safeSend(bytes.data(), bytes.size()));
    ASSERT_TRUE(line.send(RWCString("a string")));
    ASSERT_TRUE(line.safeSend(RWCString("a safe string")));
    UMPCommon::RequestDescriptor request;
    ASSERT_TRUE(line.sendRequest(RWCString("a request"), request));
    EXPECT_EQ(lbm_request_delete(request._lbm_req), 0);
    ASSERT_TRUE(line.safeSendRequest(bytes.data(), bytes.size(), request));
    EXPECT_EQ(lbm_request_delete(request._lbm_req), 0);
    const std::vector<std::string> expected = {bytes, bytes, "a string", "a safe string", "a request", bytes};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(_receiver->message(i), expected[i]) << i;
}

TEST_F(SendTest, RefusingRuleSendsNothingAndLogsNothing)
{
    auto& line = start("function modify(msg) return false end");
    logModes(true, true, true);
    lbm_test_call_log(1);
    auto bin = report();
    EXPECT_FALSE(line.send(*bin, false));
    EXPECT_TRUE(bin->getTVPairPointer(12600) != nullptr);  // stamped before the rule
    ZVFixMessage text;
    text.setField(35, "8");
    EXPECT_FALSE(line.send(text, false));
    std::string stamp;
    EXPECT_FALSE(text.getField(12600, stamp));  // the rule came first
    EXPECT_TRUE(calls("lbm_src_send").empty());
    EXPECT_TRUE(_records.empty());
}

TEST_F(SendTest, NullMessageIsRefusedWithAnErrorNamingTheTopic)
{
    auto& line = start();
    QVScopedLogCapture log;
    EXPECT_FALSE(line.send(FixRtrUMPSrcLine::FixMessagePtr()));
    EXPECT_FALSE(line.send(FixRtrUMPSrcLine::BinMessagePtr()));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.priority, QVLog::Error);
        EXPECT_NE(r.text.find(Topic), std::string::npos) << r.text;
    }
}

// ---- The bus calls --------------------------------------------------------------------

TEST_F(SendTest, EverySendAndRequestGoesWithFlags12)
{
    auto& line = start();
    lbm_test_call_log(1);
    auto bin = report();
    ZVFixMessage text;
    text.setField(35, "8");
    UMPCommon::RequestDescriptor request;
    ASSERT_TRUE(line.send(*bin, false));
    ASSERT_TRUE(line.send(*bin, true));
    ASSERT_TRUE(line.send(text, false));
    ASSERT_TRUE(line.send(text, true));
    ASSERT_TRUE(line.send("x", 1));
    ASSERT_TRUE(line.safeSend(RWCString("y")));
    ASSERT_TRUE(line.sendRequest("r", 1, request));
    EXPECT_EQ(lbm_request_delete(request._lbm_req), 0);
    ASSERT_TRUE(line.safeSendRequest(RWCString("s"), request));
    EXPECT_EQ(lbm_request_delete(request._lbm_req), 0);
    const auto sends = calls("lbm_src_send");
    const auto requests = calls("lbm_send_request");
    EXPECT_EQ(sends.size(), 6u);
    EXPECT_EQ(requests.size(), 2u);
    for (const auto& c : sends) EXPECT_EQ(c.flags, 12);
    for (const auto& c : requests) EXPECT_EQ(c.flags, 12);
}

// The seven probe points of the send paths, each measuring its stretch once
// per send while enabled, and nothing while disabled.
TEST_F(SendTest, ProbePointsMeasureTheirStretches)
{
    auto& line = start();
    logModes(true, true, false);
    const char* const names[] = {"APP::UMP::Send",  "UMP::BFixSerialize", "UMP::SFixSerialize", "UMP::LBMSend",
                                 "UMP::LBMSend_ex", "UMP::LBMSendRequest", "UMP::LogSend"};
    std::vector<kre::utility::ProbePoint*> points;
    for (const char* name : names) {
        points.push_back(kre::utility::ProbePoint::find(name));
        ASSERT_NE(points.back(), nullptr) << name;
    }
    const auto sendEach = [&] {
        auto bin = report();
        ZVFixMessage text;
        text.setField(35, "8");
        UMPCommon::RequestDescriptor request;
        ASSERT_TRUE(line.send(*bin, false));
        ASSERT_TRUE(line.send(text, false));
        ASSERT_TRUE(line.sendRequest("r", 1, request));
        EXPECT_EQ(lbm_request_delete(request._lbm_req), 0);
        ASSERT_TRUE(line.send_ex(*bin, UMPCommon::US));
    };
    for (auto* p : points) p->impl()->reset();
    sendEach();
    for (auto* p : points) EXPECT_EQ(p->impl()->stats().count, 0u) << p->name();
    for (auto* p : points) p->enable();
    sendEach();
    for (auto* p : points) p->enable(false);
    // Each public send and the request; the binary message's two serialisations
    // (its send and its report); the two bus sends; the three logged sends.
    const std::uint64_t expected[] = {3, 2, 1, 2, 1, 1, 3};
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i]->impl()->stats().count, expected[i]) << names[i];
}

TEST_F(SendTest, BusRefusalIsReportedWithTheTopicAndAnswersFalse)
{
    auto& line = start();
    QVScopedLogCapture log;
    lbm_test_fail_next("lbm_src_send", 1, 77, "would block");
    auto bin = report();
    EXPECT_FALSE(line.send(*bin, false));
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("LBM/UMP Error @ "), std::string::npos);
    EXPECT_NE(texts[0].find("(lbm_errnum=77) would block for the topic [" + std::string(Topic) + "]"),
              std::string::npos)
        << texts[0];
}

// ---- Size limits ----------------------------------------------------------------------

TEST_F(SendTest, SizeIsLoggedAbove2048AndAlertedAbove5120)
{
    auto& line = start();
    // The wire length grows by one with each byte of the text field.
    auto probe = report(1000);
    ASSERT_TRUE(line.send(*probe, false));
    const size_t base = _receiver->message(0).size();
    struct Case {
        size_t length;
        bool logged;
        bool alerted;
    };
    const Case cases[] = {{2048, false, false}, {2049, true, false}, {5120, true, false}, {5121, true, true}};
    size_t n = 1;
    for (const auto& c : cases) {
        Manager::instance().reset();
        QVScopedLogCapture log;
        auto msg = report(1000 + c.length - base);
        ASSERT_TRUE(line.send(*msg, false)) << c.length;
        ASSERT_EQ(_receiver->message(n++).size(), c.length);
        const std::string text = "Message size breached for Publisher: " + std::string(Topic)
                                 + " Length: " + std::to_string(c.length) + "\n";
        const auto records = log.records();
        ASSERT_EQ(records.size(), c.logged ? 1u : 0u) << c.length;
        if (c.logged) {
            EXPECT_EQ(records[0].priority, QVLog::Error);
            EXPECT_EQ(records[0].text, text);
        }
        const auto alerts = Manager::instance().records("UMPSrc~" + std::string(Topic) + "~MessageSize");
        ASSERT_EQ(alerts.size(), c.alerted ? 1u : 0u) << c.length;
        if (c.alerted) {
            EXPECT_EQ(alerts[0].severity, Message::Major);
            EXPECT_EQ(alerts[0].description, text);
            EXPECT_EQ(alerts[0].componentName, "ZuvEvozor");
            EXPECT_EQ(alerts[0].sensorType, 0);
        }
    }
}

// ---- Send logging ---------------------------------------------------------------------

TEST_F(SendTest, LogRecordsNeedBothModes)
{
    auto& line = start();
    auto bin = report();
    for (auto [outgoing, ump] : {std::pair{false, false}, {true, false}, {false, true}}) {
        logModes(outgoing, ump, true);
        ASSERT_TRUE(line.send(*bin, false));
        ASSERT_TRUE(line.send("raw", 3));
    }
    EXPECT_TRUE(_records.empty());
}

TEST_F(SendTest, LogRecordsOfEachKindOfSend)
{
    auto& line = start();
    const std::string srcInfo = std::string(Topic) + "[ N/A:N/A ]";
    using F = LogCallbackData;
    struct Case {
        const char* what;
        bool autoConverting;
        kre::fix::bin::TagValueGroup::Encoding encoding;
        bool binary;  // a binary message, else a text message object
        F::DataFormat msgFormat;
        F::DataFormat wireFormat;
    };
    const Case cases[] = {
        {"binary", false, kre::fix::bin::TagValueGroup::ASCII, true, F::BFIX, F::BFIX},
        {"binary to ASCII", true, kre::fix::bin::TagValueGroup::ASCII, true, F::BFIX, F::SFIX},
        {"text", false, kre::fix::bin::TagValueGroup::Binary, false, F::SFIX, F::SFIX},
        {"text to binary", true, kre::fix::bin::TagValueGroup::Binary, false, F::SFIX, F::BFIX},
    };
    logModes(true, true, false);
    size_t n = 0;
    for (const auto& c : cases) {
        _records.clear();
        line.setAutoConverting(c.encoding, c.autoConverting);
        auto bin = report();
        ZVFixMessage text;
        text.setField(35, "8");
        text.setField(11, "ORDER-1");
        ASSERT_TRUE(c.binary ? line.send(*bin, false) : line.send(text, false)) << c.what;
        const std::string wire = _receiver->message(n++);
        ASSERT_EQ(_records.size(), 1u) << c.what;
        const auto& r = _records[0];
        EXPECT_EQ(r.msgFormat, c.msgFormat) << c.what;
        EXPECT_EQ(r.wireFormat, c.wireFormat) << c.what;
        EXPECT_EQ(r.connName, srcInfo);
        EXPECT_EQ(r.data, c.binary ? bin->asString() : text.asString(';')) << c.what;
        EXPECT_NE(r.data.find("12600="), std::string::npos) << c.what;  // rendered after the stamp
        EXPECT_EQ(kre::fix::bin::TagValueGroup::getEncoding(wire) == kre::fix::bin::TagValueGroup::Binary,
                  c.wireFormat == F::BFIX)
            << c.what;
        if (c.wireFormat == F::SFIX) {
            EXPECT_NE(wire.find("35=8\x01"), std::string::npos) << c.what;
        }
    }
    line.setAutoConverting(kre::fix::bin::TagValueGroup::Binary, false);

    // Raw bytes and strings, exactly as sent.
    _records.clear();
    ASSERT_TRUE(line.send("raw\x01", 4));
    ASSERT_TRUE(line.safeSend(RWCString("string")));
    ASSERT_EQ(_records.size(), 2u);
    EXPECT_EQ(_records[0].data, std::string("raw\x01", 4));
    EXPECT_EQ(_records[1].data, "string");
    for (const auto& r : _records) {
        EXPECT_EQ(r.msgFormat, F::RAW);
        EXPECT_EQ(r.wireFormat, F::DONTLOG);
        EXPECT_EQ(r.connName, srcInfo);
    }

    // With the debug mode a binary message gets its dump too, with the same number.
    logModes(true, true, true);
    _records.clear();
    auto bin = report();
    ASSERT_TRUE(line.send(*bin, false));
    ASSERT_EQ(_records.size(), 2u);
    EXPECT_EQ(_records[0].data, bin->asString());
    EXPECT_EQ(_records[1].data, bin->asDebugBuffer());
    EXPECT_EQ(_records[1].msgFormat, F::BFIX);
    EXPECT_EQ(_records[0].seqNo, _records[1].seqNo);
}

// ---- Safe sends while the source goes and comes -------------------------------------

// Four threads send while the source stops and starts: two with the
// engine's unsafe send, whose caller keeps it off the source while the
// source is deleted (here they pause around each stop, and go on while
// there is no source and while it starts), two with the safe sends, which
// need no such care.
TEST_F(SendTest, SendsWhileTheSourceStopsAndStarts)
{
    auto& line = start();
    QVScopedLogCapture log(QVLog::Error);
    std::atomic<bool> done{false};
    std::atomic<bool> paused{false};
    std::atomic<int> unsafeSending{0};
    std::atomic<long> sent{0};
    std::atomic<long> refused{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            auto msg = report();
            while (!done.load()) {
                bool ok = false;
                if (t < 2) {
                    unsafeSending.fetch_add(1);
                    if (!paused.load()) ok = line.send(*msg, false);
                    unsafeSending.fetch_sub(1);
                } else {
                    ok = t == 2 ? line.send(*msg, true) : line.safeSend(RWCString("raw"));
                }
                (ok ? sent : refused).fetch_add(1);
            }
        });
    }
    // The cycles start once a send has gone, so that one always does.
    while (sent.load() == 0) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        paused = true;
        while (unsafeSending.load() != 0) std::this_thread::yield();
        _pub.execute([&] { line.stopSource(false); });
        paused = false;
        _pub.execute([&] { line.startSource(); });
    }
    done = true;
    for (auto& s : senders) s.join();
    EXPECT_GT(sent.load(), 0);
    // Every refusal says why: the stop under way, or no source at that moment.
    const std::string deleted = "Source: [" + std::string(Topic) + "] is about to be deleted. Unable to send";
    const std::string noSource = " for the topic [" + std::string(Topic) + "]";
    for (const auto& text : log.texts()) {
        const bool known = text == deleted
                           || (text.rfind("LBM/UMP Error @ ", 0) == 0 && text.find(noSource) != std::string::npos);
        EXPECT_TRUE(known) << text;
    }
}

// ---- Allocations ----------------------------------------------------------------------

// Once warm, the engine's reply path allocates nothing on the sending thread
// while logging is off, either mode off being enough (nothing is rendered),
// and also while an OVER notice stands. No receiver: the bus's own copies of
// the messages go back to its pool at once.
TEST_F(SendTest, WarmReplyPathAllocatesNothingWhileLoggingIsOff)
{
    if (!kre::utility::testsupport::allocationsCounted()) GTEST_SKIP() << "allocations are not counted in this build";
    FixRtrUMPSrcLine* line = nullptr;
    _pub.execute([&] {
        _line = std::make_unique<FixRtrUMPSrcLine>("ump.send.alone", UMPLBMOptions(), "", &_pub, &_modes, "", false);
        _line->setLogCallbackFunctor([](const LogCallbackData&) {});
        ASSERT_TRUE(_line->startSource());
        line = _line.get();
    });
    ASSERT_NE(line, nullptr);
    struct Case {
        bool outgoing;
        bool ump;
        bool over;
        bool safe;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, false, false}, {false, true, false, false},
                          {true, false, true, false},   {true, false, false, true},  {true, false, true, true}};
    auto msg = report(200);
    msg->setPair(12600, 0UL);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.outgoing << c.ump << c.over << c.safe);
        logModes(c.outgoing, c.ump, true);
        lbm_src_event_flight_size_notification_t notice{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME,
                                                        c.over ? LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER
                                                               : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER};
        ASSERT_EQ(lbm_test_src_event(line->getLbmSrc(), LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &notice), 0);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(line->send(*msg, c.safe));
        const kre::utility::testsupport::AllocationScope scope;
        for (int i = 0; i < 1000; ++i) line->send(*msg, c.safe);
        EXPECT_EQ(scope.count(), 0);
    }
}

// ---- Flight-size control ---------------------------------------------------------------

class FlightTest : public SendTest {
protected:
    void TearDown() override
    {
        FixRtrUMPSrcLine::set_inflight_threshold(5000);
        SendTest::TearDown();
    }
    // A flight-size notice, as the bus gives it; the alerts it raises are left out.
    static void over(FixRtrUMPSrcLine& line, bool standing = true)
    {
        lbm_src_event_flight_size_notification_t notice{};
        notice.type = LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME;
        notice.state = standing ? LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER
                                : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_UNDER;
        ASSERT_EQ(lbm_test_src_event(line.getLbmSrc(), LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &notice), 0);
        Manager::instance().reset();
    }
    // Sends one report with `inflight` messages in flight; the alerts of the topic's in-flight issue.
    bool sendWith(FixRtrUMPSrcLine& line, int inflight)
    {
        EXPECT_EQ(lbm_test_set_inflight(line.getLbmSrc(), inflight), 0);
        auto msg = report();
        return line.send(*msg, false);
    }
    static std::vector<Message::Severity> flightAlerts()
    {
        std::vector<Message::Severity> out;
        for (const auto& r : Manager::instance().records("UMPSrc~" + std::string(Topic) + "~InFlight"))
            out.push_back(r.severity);
        return out;
    }
    // A fresh line for each case: the mark starts at 0.
    void restart()
    {
        stop();
        _receiver.reset();
        Manager::instance().reset();
        start();
    }
};

TEST_F(FlightTest, InFlightCountAgainstTheThresholdWhileAnOverNoticeStands)
{
    struct Case {
        std::uint64_t threshold;
        int inflight;
        std::vector<Message::Severity> alerts;  // Minor 50 %, Major 75 %, Critical blocked
        bool sent;
    };
    const Case cases[] = {
        {5000, 2499, {}, true},
        {5000, 2500, {Message::Minor}, true},
        {5000, 3750, {Message::Major}, true},
        {5000, 5000, {Message::Critical}, true},
        {5000, 5001, {Message::Critical}, false},
        {5001, 2499, {}, true},
        {5001, 2500, {Message::Minor}, true},
        {5001, 3749, {Message::Minor}, true},
        {5001, 3750, {Message::Major}, true},
        {0, 0, {}, true},
        {0, 1, {Message::Critical}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.threshold) + " / " + std::to_string(c.inflight));
        restart();
        FixRtrUMPSrcLine::set_inflight_threshold(c.threshold);
        over(*_line);
        Manager::instance().reset();
        EXPECT_EQ(sendWith(*_line, c.inflight), c.sent);
        EXPECT_EQ(flightAlerts(), c.alerts);
        EXPECT_EQ(_line->getFlightSizeHM(), std::uint64_t(c.inflight));
    }
}

TEST_F(FlightTest, MarkOnlyGrowsAndAlertsOnNewHighsOnly)
{
    auto& line = start();
    over(line);
    Manager::instance().reset();
    EXPECT_TRUE(sendWith(line, 2600));
    EXPECT_TRUE(sendWith(line, 2700));
    EXPECT_TRUE(sendWith(line, 2650));
    EXPECT_EQ(line.getFlightSizeHM(), 2700u);
    EXPECT_EQ(flightAlerts(), std::vector<Message::Severity>{Message::Minor});  // one level, published once
    EXPECT_FALSE(sendWith(line, 7000));
    EXPECT_FALSE(sendWith(line, 6000));  // not a new high: refused, the mark stays
    EXPECT_EQ(line.getFlightSizeHM(), 7000u);
}

TEST_F(FlightTest, NoQueryWithoutAnOverNotice)
{
    auto& line = start();
    // A query would fail: a send that goes through asked nothing.
    ASSERT_EQ(lbm_test_fail_next("lbm_src_get_inflight", 1, 9, "no count"), 0);
    EXPECT_TRUE(sendWith(line, 100000));
    over(line);
    over(line, false);
    EXPECT_TRUE(sendWith(line, 100000));
    EXPECT_TRUE(flightAlerts().empty());
}

TEST_F(FlightTest, FailedQueryRefusesTheSendRaisesBlockedAndKeepsTheMark)
{
    auto& line = start();
    over(line);
    EXPECT_TRUE(sendWith(line, 1000));
    Manager::instance().reset();
    QVScopedLogCapture log;
    ASSERT_EQ(lbm_test_fail_next("lbm_src_get_inflight", 2, 9, "no count"), 0);
    auto msg = report();
    EXPECT_FALSE(line.send(*msg, false));
    EXPECT_FALSE(line.send(*msg, false));
    EXPECT_EQ(line.getFlightSizeHM(), 1000u);
    EXPECT_EQ(flightAlerts(), std::vector<Message::Severity>{Message::Critical});
    EXPECT_FALSE(line.isInFlightHMAboveThis(50));
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("(lbm_errnum=9) no count"), std::string::npos) << texts[0];
    // Later counts are judged again, and alerted on their own.
    EXPECT_TRUE(sendWith(line, 2500));
    EXPECT_FALSE(sendWith(line, 5001));
}

TEST_F(FlightTest, ThresholdFromTheEnvironmentText)
{
    struct Case {
        const char* text;
        std::uint64_t value;
        bool warned;
    };
    const Case cases[] = {
        {nullptr, 5000, false}, {"", 5000, false},    {"7000", 7000, false}, {"  7000 ", 7000, false},
        {"0", 0, false},        {"abc", 5000, true},  {"-1", 5000, true},    {"12x", 5000, true},
        {"99999999999999999999", 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(absent)");
        QVScopedLogCapture log;
        EXPECT_EQ(FixRtrUMPSrcLine::flightBlockThresholdFrom(c.text), c.value);
        const auto records = log.records();
        ASSERT_EQ(records.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(records[0].priority, QVLog::Warning);
        }
    }
}

TEST_F(FlightTest, MarkPercentOfTheThresholdDoesNotWrap)
{
    auto& line = start();
    over(line);
    EXPECT_TRUE(sendWith(line, 50));
    FixRtrUMPSrcLine::set_inflight_threshold(101);
    EXPECT_TRUE(line.isInFlightHMAboveThis(50));   // 5050 / 100 = 50
    EXPECT_FALSE(line.isInFlightHMAboveThis(51));  // 51
    EXPECT_TRUE(line.isInFlightHMAboveThis(0));
    FixRtrUMPSrcLine::set_inflight_threshold(std::uint64_t(1) << 63);
    EXPECT_FALSE(line.isInFlightHMAboveThis(200));  // 2^64 wrapped would be 0
    EXPECT_EQ(FixRtrUMPSrcLine::get_inflight_threshold(), std::uint64_t(1) << 63);
}

TEST_F(FlightTest, SetInflightTakesTheStoreDelta)
{
    auto& line = start();
    FixRtrUMPSrcLineTestAccess::setLastDelta(line, 5);
    QVScopedLogCapture log;
    EXPECT_EQ(FixRtrUMPSrcLine::set_inflight(12, &line), 7);
    EXPECT_EQ(FixRtrUMPSrcLine::set_inflight(5, &line), 0);
    EXPECT_EQ(FixRtrUMPSrcLine::set_inflight(3, &line), 0);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.texts()[0], "FixRtrUMPSrcLine, topic=" + std::string(Topic)
                                  + " : store consensus and source stable seqno differ by 5, resetting inflight to 7");
}

TEST_F(FlightTest, ForcedReclaimLogsRunsTheFunctorsAndAlerts)
{
    auto& line = start();
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    line.registerForceReclaimCallback(FixRtrUMPSrcLine::ForceReclaimFunctor(
        [&](const UMPCommon::ForceReclaimInfo& info) { seen.emplace_back(info.topic.std(), info.seqNo); }));
    line.registerForceReclaimCallback(FixRtrUMPSrcLine::ForceReclaimFunctor(
        [](const UMPCommon::ForceReclaimInfo&) { throw std::runtime_error("consumer failed"); }));
    Manager::instance().reset();
    QVScopedLogCapture log;
    ASSERT_EQ(lbm_test_force_reclaim(line.getLbmSrc(), 42), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string(Topic), std::uint32_t(42)));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].priority, QVLog::Info);
    EXPECT_EQ(records[0].text, "LBM_SRC : LBM_SRC_force_reclaim_callback of the msg seq num [42] topic: '"
                                   + std::string(Topic) + "'");
    EXPECT_EQ(records[1].priority, QVLog::Error);
    EXPECT_NE(records[1].text.find("force_reclaim_callback"), std::string::npos);
    EXPECT_NE(records[1].text.find(Topic), std::string::npos);
    const auto alerts = Manager::instance().records("UMPSrc~" + std::string(Topic) + "~Reclaim");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].severity, Message::Major);
    EXPECT_EQ(alerts[0].description, "Publisher for topic [" + std::string(Topic)
                                         + "] has a message with seqno 42 was overwritten in the sending buffer "
                                           "without acknowledgement");
}

TEST_F(FlightTest, ThresholdCannotGoBelowTheLargestFlightSize)
{
    std::vector<std::unique_ptr<FixRtrUMPSrcLine>> lines;
    _pub.execute([&] {
        for (const char* size : {"3000", "5000"}) {
            UMPLBMOptions options;
            options.insert("ume_flight_size", size, false);
            lines.push_back(std::make_unique<FixRtrUMPSrcLine>(RWCString(std::string("ump.flight.size.") + size),
                                                               options, "", &_pub, &_modes, "", false));
            ASSERT_TRUE(lines.back()->startSource());
        }
    });
    EXPECT_EQ(FixRtrUMPSrcLine::set_inflight_threshold(4999), "Unable to set flight block threshold below: 5000");
    EXPECT_EQ(FixRtrUMPSrcLine::get_inflight_threshold(), 5000u);
    EXPECT_EQ(FixRtrUMPSrcLine::set_inflight_threshold(5000), "flight_size_block_count set to: 5000");
    _pub.execute([&] {
        for (auto& l : lines) l->stopSource(false);
        lines.clear();
    });
}

} // namespace
