// The receiving line on real in-process bus contexts: set-up, consumers,
// the processing modes, the live-stream join, pooled events, receive
// logging, start and stop, and a message from a publishing line to a
// handler's dispatcher. The registry singleton is used uninitialised here
// (empty access lists let every topic through).
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/fr/ump/FixMsgEventUMPImpl.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/BaseException.h>
#include <ZV/utility/core/EnumBase.h>
#include <app/base/NanoTimerBase.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include "RcvLineProbe.h"

namespace kre::router::vumo {
struct FixRtrUMPRcvLineTestAccess {
    static lbm_rcv_t* rcv(FixRtrUMPRcvLine& l) { return l._lbmRcv_ptr; }
};
}

namespace {

using namespace kre::router::vumo;
using kre::app::core::LogMode;
using kre::app::core::LogModeMgr;
using BinMessage = kre::fix::bin::Message;
using EventPtr = QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>;

std::vector<std::string> textsAt(const QVScopedLogCapture& log, QVLog::Priority priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

std::size_t countStarting(const QVScopedLogCapture& log, const std::string& head)
{
    std::size_t n = 0;
    for (const QVLogRecord& r : log.records())
        if (r.text.rfind(head, 0) == 0) ++n;
    return n;
}

// Keeps every event it is given, as a handler's queue would, until told to
// let them go; wakes a waiter per event.
class HoldingDispatcher : public kre::app::core::EventDispatcher {
public:
    void dispatchEvent(EventPtr& event) override
    {
        std::lock_guard<std::mutex> g(_lock);
        _events.push_back(event);
        _cv.notify_all();
    }
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }

    std::size_t size()
    {
        std::lock_guard<std::mutex> g(_lock);
        return _events.size();
    }
    void waitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] { return _events.size() >= n; });
    }
    // Also until the callback that dispatched the last of them has
    // returned, with the bus's own hold of its message.
    void waitFor(std::size_t n, UMPContext& ctx)
    {
        waitFor(n);
        ctx.execute([] {});
    }
    const FixMsgEvent& at(std::size_t i)
    {
        std::lock_guard<std::mutex> g(_lock);
        return static_cast<const FixMsgEvent&>(*_events.at(i));
    }
    void clear()
    {
        std::deque<EventPtr> gone;
        {
            std::lock_guard<std::mutex> g(_lock);
            gone.swap(_events);
        }
    }
    // Hands the oldest event out, or an empty pointer.
    EventPtr take()
    {
        std::lock_guard<std::mutex> g(_lock);
        if (_events.empty()) return EventPtr();
        EventPtr e = _events.front();
        _events.pop_front();
        return e;
    }

private:
    RWCString _name{"holding"};
    std::mutex _lock;
    std::condition_variable _cv;
    std::deque<EventPtr> _events;
};

struct Received {
    int mode;
    int type;
    std::string data;
};

class RcvLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kre::utility::EnumBase::EnumValueToStringMap names;
        ZuvEvozorLogModeTraits::getMapping(names);
        for (int id = ZuvEvozorLogModeTraits::First; id <= ZuvEvozorLogModeTraits::Last; ++id) {
            if (kre::utility::EnumBase::lookupEnumValue(names[id], LogMode::enumType()) < 0) {
                ASSERT_EQ(kre::utility::EnumBase::extendEnumType(LogMode::enumType(), names[id]), id);
            }
            _modes.registerLogMode(LogMode(id), false);
        }
        _liveBefore = lbm_test_live_msgs();
        FixRtrUMPRcvLine::liveStreamOnly(false);
    }
    void TearDown() override
    {
        lbm_test_fail_clear();
        _dispatcher->clear();
        destroy();
        FixRtrUMPRcvLine::liveStreamOnly(false);
    }

    FixRtrUMPRcvLine& build(const std::string& topic, const std::string& rule = "", bool wildcard = false)
    {
        _topic = topic;
        _ctx.execute([&] {
            _line = std::make_unique<FixRtrUMPRcvLine>(
                RWCString(topic), UMPLBMOptions(),
                wildcard ? boost::optional<UMPLBMOptions>(UMPLBMOptions()) : boost::none, &_ctx, &_modes,
                RWCString(rule), false);
        });
        return *_line;
    }
    bool start()
    {
        bool ok = false;
        _ctx.execute([&] { ok = _line->startReceiver(); });
        return ok;
    }
    void destroy()
    {
        if (!_line) return;
        _ctx.execute([&] {
            _line->stopReceiver(false);
            _line.reset();
        });
    }
    int inject(int type, int flags = 0, const std::string& data = "8=FIX.4.2\x01" "35=D\x01",
               lbm_msg_properties_t* props = nullptr, lbm_uint_t seq = 1)
    {
        lbm_test_msg_t m{};
        m.type = type;
        m.flags = flags;
        m.sequence_number = seq;
        m.data = data.data();
        m.len = data.size();
        m.properties = props;
        return lbm_test_rcv_msg(rcv(), &m);
    }
    lbm_rcv_t* rcv() { return FixRtrUMPRcvLineTestAccess::rcv(*_line); }
    std::size_t liveMsgs() const { return lbm_test_live_msgs() - _liveBefore; }

    std::unique_ptr<LogModeMgr> _modesPtr = std::make_unique<LogModeMgr>();
    LogModeMgr& _modes = *_modesPtr;
    UMPContext _ctx{"rcvctx", "dom", "", {}};
    QVManagedPointer<HoldingDispatcher, QVDefaultRefCountingTraits> _dispatcher{new HoldingDispatcher,
                                                                                QVExplicitInit{}};
    std::unique_ptr<FixRtrUMPRcvLine> _line;
    std::string _topic;
    std::size_t _liveBefore = 0;
    QVScopedLogCapture _log;
};


// ---- Set-up and consumers ------------------------------------------------------------

TEST_F(RcvLineTest, SetUpGivesAPlainLineItsTopicAndAWildcardLineNone)
{
    build("rcv.setup");
    EXPECT_FALSE(_line->isWildcard());
    EXPECT_EQ(_line->getTopicNames(), FixRtrUMPRcvLine::Topics{RWCString("rcv.setup")});
    EXPECT_EQ(_line->processingMode(), UMPCommon::mDefault);
    EXPECT_EQ(_line->type(), RWCString("FixRtrUMPRcvLine"));
    EXPECT_EQ(_line->address(), RWCString("rcv.setup"));
    EXPECT_EQ(_line->numMsgsPersisted(), 0u);
    destroy();
    build("rcv\\.setup\\..*", "", true);
    EXPECT_TRUE(_line->isWildcard());
    EXPECT_TRUE(_line->getTopicNames().empty());
}

TEST_F(RcvLineTest, ARefusedOptionEndsTheSetUpAndNamesTheOption)
{
    UMPLBMOptions options;
    options.insert("first_option", "1", false);
    options.insert("second_option", "2", false);
    lbm_test_fail_next("lbm_rcv_topic_attr_str_setopt", 1, 7, "no such option");
    std::string what;
    _ctx.execute([&] {
        try {
            FixRtrUMPRcvLine line("rcv.badopt", options, boost::none, &_ctx, &_modes, "", false);
        } catch (const kre::utility::BaseException& e) {
            what = e.what();
        }
    });
    EXPECT_EQ(what, "Failed to create Receiver");
    const auto errors = textsAt(_log, QVLog::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("option name [first_option] - option value [1]"), std::string::npos) << errors[0];
    // The topic is free again for a line that is built.
    build("rcv.badopt");
}

TEST_F(RcvLineTest, SendIsRefused)
{
    build("rcv.send");
    EXPECT_FALSE(_line->send(ZVFixMessagePtr()));
    EXPECT_EQ(textsAt(_log, QVLog::Error), std::vector<std::string>{"the lbm rcv line does not support send function"});
}

TEST_F(RcvLineTest, TheLastRegistrationChoosesTheConsumer)
{
    build("rcv.register");
    int raw = 0;
    FixRtrUMPRcvLine::RawMsgFunctor f([&](const char*, size_t) { ++raw; });
    _line->registerCallback(f, nullptr);
    EXPECT_EQ(_line->processingMode(), UMPCommon::mRawMsgFunctor);
    int clientd = 0;
    _line->registerDispatcher(_dispatcher, &clientd);
    EXPECT_EQ(_line->processingMode(), UMPCommon::mDefault);
    ASSERT_TRUE(start());
    ASSERT_EQ(inject(LBM_MSG_DATA), 0);
    EXPECT_EQ(raw, 0);
    ASSERT_EQ(_dispatcher->size(), 1u);
    EXPECT_EQ(_dispatcher->at(0).body()->clientd(), &clientd);
}

// An event built before any consumer was registered carries no client data,
// whatever the memory under the line held before. Unregistered, the line
// posts to its context's dispatcher, which hands events to the application.
TEST_F(RcvLineTest, ClientDataIsNullUntilAConsumerIsRegistered)
{
    alignas(FixRtrUMPRcvLine) unsigned char storage[sizeof(FixRtrUMPRcvLine)];
    std::memset(storage, 0xA5, sizeof(storage));
    FixRtrUMPRcvLine* line = nullptr;
    bool started = false;
    _ctx.execute([&] {
        line = new (storage) FixRtrUMPRcvLine(RWCString("rcv.clientd"), UMPLBMOptions(), boost::none, &_ctx, &_modes,
                                              RWCString(), false);
        started = line->startReceiver();
    });
    ASSERT_TRUE(started);
    {
        rcvtest::AppEvents events;
        const std::string payload = "8=FIX.4.2\x01" "35=D\x01";
        lbm_test_msg_t m{};
        m.type = LBM_MSG_DATA;
        m.data = payload.data();
        m.len = payload.size();
        ASSERT_EQ(lbm_test_rcv_msg(FixRtrUMPRcvLineTestAccess::rcv(*line), &m), 0);
        const auto posted = events.of<FixMsgEvent>();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(static_cast<const FixMsgEvent&>(*posted[0]).body()->clientd(), nullptr);
    }
    EXPECT_EQ(liveMsgs(), 0u);
    _ctx.execute([&] {
        line->stopReceiver(false);
        line->~FixRtrUMPRcvLine();
    });
}

// ---- The seven modes ------------------------------------------------------------------

// Which consumer gets what of a data message, a request and a control
// message (one with properties), and what is still held once the callback
// has returned.
TEST_F(RcvLineTest, EachModeGivesDataToItsOneConsumer)
{
    struct Case {
        UMPCommon::ProcessingMode mode;
        bool getsRequest;
        std::size_t heldAfterData;  // bus messages still alive
    };
    const Case cases[] = {{UMPCommon::mDefault, false, 1},          {UMPCommon::mRawMsgFunctor, false, 0},
                          {UMPCommon::mRawMsgDelegate, false, 0},   {UMPCommon::mLbmMsgFunctor, true, 0},
                          {UMPCommon::mLbmMsgDelegate, true, 0},    {UMPCommon::mFixMsgEventFunctor, false, 0},
                          {UMPCommon::mFixMsgEventDelegate, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        _log.clear();
        build("rcv.modes." + std::to_string(c.mode));
        std::vector<Received> got;
        FixRtrUMPRcvLine::RawMsgFunctor rawF(
            [&](const char* d, size_t n) { got.push_back({1, LBM_MSG_DATA, std::string(d, n)}); });
        struct Sink {
            std::vector<Received>* got;
            static void raw(void* s, const char* d, size_t n)
            {
                static_cast<Sink*>(s)->got->push_back({2, LBM_MSG_DATA, std::string(d, n)});
            }
            static void lbm(void* s, lbm_msg_t* m)
            {
                static_cast<Sink*>(s)->got->push_back({4, m->type, std::string(m->data, m->len)});
            }
            static void event(void* s, const FixMsgEvent& e)
            {
                static_cast<Sink*>(s)->got->push_back(
                    {6, LBM_MSG_DATA, std::string(e.body()->msgStr(), e.body()->msgLen())});
            }
        } sink{&got};
        FixRtrUMPRcvLine::RawMsgDelegate rawD(&sink, &Sink::raw);
        FixRtrUMPRcvLine::LbmMsgFunctor lbmF(
            [&](lbm_msg_t* m) { got.push_back({3, m->type, std::string(m->data, m->len)}); });
        FixRtrUMPRcvLine::LbmMsgDelegate lbmD(&sink, &Sink::lbm);
        FixRtrUMPRcvLine::FixMsgEventFunctor evF([&](const FixMsgEvent& e) {
            got.push_back({5, LBM_MSG_DATA, std::string(e.body()->msgStr(), e.body()->msgLen())});
        });
        FixRtrUMPRcvLine::FixMsgEventDelegate evD(&sink, &Sink::event);
        switch (c.mode) {
        case UMPCommon::mDefault: _line->registerDispatcher(_dispatcher, nullptr); break;
        case UMPCommon::mRawMsgFunctor: _line->registerCallback(rawF, nullptr); break;
        case UMPCommon::mRawMsgDelegate: _line->registerCallback(rawD, nullptr); break;
        case UMPCommon::mLbmMsgFunctor: _line->registerCallback(lbmF, nullptr); break;
        case UMPCommon::mLbmMsgDelegate: _line->registerCallback(lbmD, nullptr); break;
        case UMPCommon::mFixMsgEventFunctor: _line->registerCallback(evF, nullptr); break;
        case UMPCommon::mFixMsgEventDelegate: _line->registerCallback(evD, nullptr); break;
        }
        ASSERT_TRUE(start());

        ASSERT_EQ(inject(LBM_MSG_DATA, 0, "data-1"), 0);
        std::vector<std::string> data;
        for (const Received& r : got) data.push_back(r.data);
        if (c.mode == UMPCommon::mDefault) {
            ASSERT_EQ(_dispatcher->size(), 1u);
            const FixMsgEventImpl* body = _dispatcher->at(0).body();
            data.emplace_back(body->msgStr(), body->msgLen());
        }
        EXPECT_EQ(data, std::vector<std::string>{"data-1"});
        for (const Received& r : got) EXPECT_EQ(r.mode, static_cast<int>(c.mode));
        EXPECT_EQ(liveMsgs(), c.heldAfterData);
        _dispatcher->clear();
        EXPECT_EQ(liveMsgs(), 0u);

        got.clear();
        ASSERT_EQ(inject(LBM_MSG_REQUEST, 0, "request"), 0);
        if (c.getsRequest) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].type, LBM_MSG_REQUEST);
            EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(_dispatcher->size(), 0u);
            EXPECT_EQ(textsAt(_log, QVLog::Error),
                      std::vector<std::string>{"Fatal Error: unsupported processingMode: " +
                                               std::to_string(c.mode) + " for LBM_MSG_REQUEST"});
        }
        EXPECT_EQ(liveMsgs(), 0u);

        // A control message never reaches the consumer.
        got.clear();
        lbm_msg_properties_t* props = nullptr;
        ASSERT_EQ(lbm_msg_properties_create(&props), 0);
        const int type = UMPCommon::HandShake;
        ASSERT_EQ(lbm_msg_properties_set(props, "msg_t", &type, LBM_MSG_PROPERTY_INT, sizeof(type)), 0);
        ASSERT_EQ(inject(LBM_MSG_DATA, 0, "", props), 0);
        lbm_msg_properties_delete(props);
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(_dispatcher->size(), 0u);
        EXPECT_EQ(liveMsgs(), 0u);
        destroy();
    }
}

TEST_F(RcvLineTest, AConsumerThatThrowsIsContainedAndItsEventReleased)
{
    build("rcv.throws");
    FixRtrUMPRcvLine::FixMsgEventFunctor f([](const FixMsgEvent&) { throw std::runtime_error("consumer broke"); });
    _line->registerCallback(f, nullptr);
    ASSERT_TRUE(start());
    EXPECT_EQ(inject(LBM_MSG_DATA), 0);
    EXPECT_EQ(liveMsgs(), 0u);
    EXPECT_EQ(textsAt(_log, QVLog::Error),
              std::vector<std::string>{"LBM_RCV : rcv_event_callback failed for topic 'rcv.throws': consumer broke"});
}

// ---- Live-stream join ---------------------------------------------------------------

// Messages as the bus gives them, with the record of their source.
class JoinTest : public RcvLineTest {
protected:
    using SourceInfo = FixRtrUMPRcvLine::SourceInfo;

    void SetUp() override
    {
        RcvLineTest::SetUp();
        build("rcv.join");
        FixRtrUMPRcvLine::RawMsgFunctor f([this](const char* d, size_t n) { _delivered.emplace_back(d, n); });
        _line->registerCallback(f, nullptr);
        _log.clear();
    }
    void deliver(SourceInfo* info, const char* source, int flags, lbm_uint_t seq)
    {
        const std::string data = "m" + std::to_string(seq);
        lbm_msg_t m{};
        m.type = LBM_MSG_DATA;
        m.flags = flags;
        m.data = data.data();
        m.len = data.size();
        m.sequence_number = seq;
        m.source = source;
        m.topic_name = "rcv.join";
        m.source_clientd = info;
        FixRtrUMPRcvLine::rcv_event_callback(nullptr, &m, _line.get());
    }
    std::vector<std::string> _delivered;
};

TEST_F(JoinTest, ANewSourceIsJoinedAtItsFirstLiveMessage)
{
    FixRtrUMPRcvLine::liveStreamOnly(true);
    SourceInfo src("TCP:h:1:1[c]");
    deliver(&src, "TCP:h:1:1[c]", LBM_MSG_FLAG_RETRANSMIT, 10);
    deliver(&src, "TCP:h:1:1[c]", LBM_MSG_FLAG_RETRANSMIT, 11);
    EXPECT_TRUE(src.new4stores());
    deliver(&src, "TCP:h:1:1[c]", 0, 12);
    EXPECT_FALSE(src.new4stores());
    deliver(&src, "TCP:h:1:1[c]", LBM_MSG_FLAG_RETRANSMIT, 13);
    EXPECT_EQ(_delivered, (std::vector<std::string>{"m12", "m13"}));
    const std::string tail = " topic: 'rcv.join' source: [TCP:h:1:1[c]] subscribed for topic 'rcv.join', flags=";
    EXPECT_EQ(textsAt(_log, QVLog::Info),
              (std::vector<std::string>{"LBM_RCV : Dropping message with seqno=10" + tail + "8",
                                        "LBM_RCV : Dropping message with seqno=11" + tail + "8",
                                        "LBM_RCV : Joined live stream at seqno=12" + tail + "0"}));
}

TEST_F(JoinTest, ARecoveredMessageMarkedForJoiningEndsTheJoin)
{
    FixRtrUMPRcvLine::liveStreamOnly(true);
    SourceInfo src("S");
    deliver(&src, "S", LBM_MSG_FLAG_RETRANSMIT | LBM_MSG_FLAG_LIVE_JOIN, 5);
    EXPECT_FALSE(src.new4stores());
    EXPECT_EQ(_delivered, std::vector<std::string>{"m5"});
}

TEST_F(JoinTest, WithTheSwitchOffRetransmissionsPassAndTheSourceStaysNew)
{
    SourceInfo src("S");
    deliver(&src, "S", LBM_MSG_FLAG_RETRANSMIT, 5);
    EXPECT_TRUE(src.new4stores());
    EXPECT_EQ(_delivered, std::vector<std::string>{"m5"});
}

// The bus gave no record: the data goes through without the rule, and the
// source is reported once.
TEST_F(JoinTest, AMessageWithoutItsSourceRecordIsDeliveredAndReportedOnce)
{
    FixRtrUMPRcvLine::liveStreamOnly(true);
    deliver(nullptr, "X", LBM_MSG_FLAG_RETRANSMIT, 1);
    deliver(nullptr, "X", LBM_MSG_FLAG_RETRANSMIT, 2);
    deliver(nullptr, "Y", LBM_MSG_FLAG_RETRANSMIT, 3);
    EXPECT_EQ(_delivered, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(textsAt(_log, QVLog::Error),
              (std::vector<std::string>{
                  "LBM_RCV : no per-source state for source [X] on topic 'rcv.join' subscribed for topic 'rcv.join'",
                  "LBM_RCV : no per-source state for source [Y] on topic 'rcv.join' subscribed for topic 'rcv.join'"}));
}

// The skip test comes first: a skipped message does not end the join.
TEST_F(RcvLineTest, SkippedMessagesNeverReachTheJoin)
{
    ::setenv("FR_SKIP_SEQNO", "S:rcv.skipjoin:100-200", 1);
    build("rcv.skipjoin");
    ::unsetenv("FR_SKIP_SEQNO");
    std::vector<std::string> delivered;
    FixRtrUMPRcvLine::RawMsgFunctor f([&](const char* d, size_t n) { delivered.emplace_back(d, n); });
    _line->registerCallback(f, nullptr);
    FixRtrUMPRcvLine::liveStreamOnly(true);
    FixRtrUMPRcvLine::SourceInfo src("S");
    lbm_msg_t m{};
    m.type = LBM_MSG_DATA;
    m.flags = LBM_MSG_FLAG_RETRANSMIT | LBM_MSG_FLAG_LIVE_JOIN;
    m.data = "x";
    m.len = 1;
    m.sequence_number = 150;
    m.source = "S";
    m.topic_name = "rcv.skipjoin";
    m.source_clientd = &src;
    FixRtrUMPRcvLine::rcv_event_callback(nullptr, &m, _line.get());
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(src.new4stores());
    EXPECT_EQ(countStarting(_log, "LBM_RCV : Skipping message with seqno=150 topic: 'rcv.skipjoin'"), 1u);
}

TEST_F(RcvLineTest, CallbacksWithoutTheirLineChangeNothing)
{
    lbm_msg_t m{};
    EXPECT_EQ(FixRtrUMPRcvLine::rcv_event_callback(nullptr, &m, nullptr), 0);
    EXPECT_EQ(FixRtrUMPRcvLine::rcv_create_callback("t", nullptr, nullptr), 0);
    EXPECT_EQ(FixRtrUMPRcvLine::rcv_delete_callback("t", nullptr), 0);
    EXPECT_EQ(textsAt(_log, QVLog::Error), std::vector<std::string>(3, "Fatal Error: ReceivedLinePtr is NULL."));
}

// ---- Pooled events ------------------------------------------------------------------

TEST_F(RcvLineTest, PoolTextsAndTheOverflowToHeapBodies)
{
    build("rcv.pool");
    BinMessage sample;
    EXPECT_FALSE(_line->registerObjectPool(12, sample));
    ASSERT_TRUE(_line->registerObjectPool(1024, sample));
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_TRUE(start());
    for (int i = 0; i < 1026; ++i) ASSERT_EQ(inject(LBM_MSG_DATA), 0);
    ASSERT_EQ(_dispatcher->size(), 1026u);
    for (std::size_t i = 0; i < 1026; ++i) {
        const auto* body = static_cast<const FixMsgEventUMPImpl*>(_dispatcher->at(i).body());
        EXPECT_EQ(body->pool() != nullptr, i < 1024) << i;
    }
    EXPECT_EQ(textsAt(_log, QVLog::Error),
              std::vector<std::string>{"Object Pool capacity has to be a power of two. capacity passed: 12"});
    EXPECT_EQ(countStarting(_log, "Registered Objectpool to line rcv.pool of capacity: 1024"), 1u);
    // Once per interval, however many overflow.
    EXPECT_EQ(countStarting(_log, "Cannot get a free FixMsgEvent from the object pool"), 1u);
    EXPECT_EQ(textsAt(_log, QVLog::Warning).size(), 1u);
    _dispatcher->clear();
    EXPECT_EQ(liveMsgs(), 0u);
}

TEST_F(RcvLineTest, BodiesStillOutWhenTheLineGoesAreReportedAndFreedLater)
{
    build("rcv.poolend");
    ASSERT_TRUE(_line->registerObjectPool(8, BinMessage()));
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_TRUE(start());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(inject(LBM_MSG_DATA), 0);
    destroy();
    EXPECT_EQ(textsAt(_log, QVLog::Error),
              std::vector<std::string>{
                  "All Events are not returned back to Object Pool. Pool Capacity: 8 Returned Events: 5"});
    EXPECT_EQ(liveMsgs(), 3u);
    _dispatcher->clear();
    EXPECT_EQ(liveMsgs(), 0u);
}

TEST_F(RcvLineTest, ARefusingRuleDispatchesNothingAndGivesTheBodyBack)
{
    build("rcv.rule", "function modify(msg) return false end");
    ASSERT_TRUE(_line->registerObjectPool(8, BinMessage()));
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_TRUE(start());
    for (int i = 0; i < 9; ++i) ASSERT_EQ(inject(LBM_MSG_DATA), 0);
    EXPECT_EQ(_dispatcher->size(), 0u);
    EXPECT_EQ(liveMsgs(), 0u);
    // Every body came back: none was needed from the heap.
    EXPECT_EQ(countStarting(_log, "Cannot get a free FixMsgEvent"), 0u);
    destroy();
    EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
}

// ---- Receive logging ----------------------------------------------------------------

TEST_F(RcvLineTest, IncomingRecordsWhenBothModesAreOn)
{
    build("rcv.log");
    std::vector<std::tuple<std::string, std::string, std::uint32_t, int, int>> records;
    _line->setLogCallbackFunctor([&](const LogCallbackData& d) {
        records.emplace_back(d.connName().std(), std::string(d.data(), d.length()), d.seqNo(), d.msgFormat(),
                             d.wireFormat());
    });
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_TRUE(start());
    BinMessage bin;
    bin.setPair(35, "D");
    bin.setPair(11, "ORD-1");
    const std::string wire = bin.asBinBuffer();
    const std::string text = "8=FIX.4.2\x01" "35=D\x01";

    _modes.setLogMode("LogIncomingFix", true);
    ASSERT_EQ(inject(LBM_MSG_DATA, 0, text, nullptr, 7), 0);
    EXPECT_TRUE(records.empty());
    _modes.setLogMode("LogUMPFix", true);
    ASSERT_EQ(inject(LBM_MSG_DATA, 0, text, nullptr, 7), 0);
    ASSERT_EQ(inject(LBM_MSG_DATA, 0, wire, nullptr, 8), 0);
    _modes.setLogMode("LogDebuggableIncomingBFix", true);
    ASSERT_EQ(inject(LBM_MSG_DATA, 0, wire, nullptr, 9), 0);
    const std::string conn = "rcv.log[ injected ] flags=0";
    using L = LogCallbackData;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0], std::make_tuple(conn, text, 7u, int(L::DONTLOG), int(L::SFIX)));
    EXPECT_EQ(records[1], std::make_tuple(conn, bin.asString(), 8u, int(L::DONTLOG), int(L::BFIX)));
    EXPECT_EQ(records[2], std::make_tuple(conn, bin.asString(), 9u, int(L::DONTLOG), int(L::BFIX)));
    EXPECT_EQ(records[3], std::make_tuple(conn, bin.asDebugBuffer(), 9u, int(L::DONTLOG), int(L::BFIX)));
}

// The records of every kind of message, as a message of its own renders
// them, on every kind of body: pooled (new and filled again after another
// message), beyond the pool (made, then kept and used again), a line
// without a pool and a raw consumer. The handler reads the message the log
// showed; a message that is not a valid binary one is logged as it came,
// with the same warnings as before, and is reported by the handler's read.
TEST_F(RcvLineTest, IncomingRecordsMatchTheMessagesOwnRenderingOnEveryBody)
{
    using L = LogCallbackData;
    using Record = std::tuple<std::string, std::string, std::uint32_t, int, int>;
    BinMessage small;
    small.setPair(35, "D");
    small.setPair(11, "ORD-1");
    BinMessage wide;
    wide.setPair(35, "G");
    wide.setPair(11, "ORD-2");
    wide.setPair(38, 500);
    wide.setPair(44, 12.25);
    wide.setPair(54, '1');
    wide.setPair(60, 1234567890123L);
    wide.setPair(9001, "not-common");
    wide.setPair(9002, std::string(3000, 'x')); // beyond a pooled body's room
    std::string bad = small.asBinBuffer();
    bad.resize(8);
    bad += "\xFF\xFF\xFF";
    std::string otherVersion = small.asBinBuffer();
    otherVersion[4] = '\x7F';
    const std::vector<std::string> wires = {"8=FIX.4.2\x01" "35=D\x01", small.asBinBuffer(), wide.asBinBuffer(),
                                            bad, otherVersion};
    // What a message of its own made of each: its text, or the bytes as
    // they came; the warnings that parse gave.
    struct Expected {
        std::string text, debug;
        int format;
        std::size_t warnings;
    };
    std::vector<Expected> expected;
    for (const std::string& w : wires) {
        QVScopedLogCapture own;
        std::unique_ptr<BinMessage> m;
        if (kre::fix::bin::TagValueGroup::getEncoding(w) == kre::fix::bin::TagValueGroup::Binary)
            m.reset(kre::fix::bin::MessageFactory::allocate(w.data(), w.size()));
        expected.push_back(m ? Expected{m->asString(), m->asDebugBuffer(), L::BFIX, 0}
                             : Expected{w, "", L::SFIX, textsAt(own, QVLog::Warning).size()});
    }
    ASSERT_EQ(expected[3].warnings, 1u);
    ASSERT_EQ(expected[4].warnings, 1u);

    enum class Line { Pooled, NoPool, Raw };
    for (const Line kind : {Line::Pooled, Line::NoPool, Line::Raw}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string topic = "rcv.logs." + std::to_string(static_cast<int>(kind));
        build(topic);
        std::vector<Record> records;
        _line->setLogCallbackFunctor([&](const LogCallbackData& d) {
            records.emplace_back(d.connName().std(), std::string(d.data(), d.length()), d.seqNo(), d.msgFormat(),
                                 d.wireFormat());
        });
        std::size_t raw = 0;
        FixRtrUMPRcvLine::RawMsgFunctor rawF([&](const char*, size_t) { ++raw; });
        BinMessage sample(2048, 32);
        sample.setPair(35, "8");
        sample.setPair(9003, "from the sample");
        if (kind == Line::Pooled) {
            ASSERT_TRUE(_line->registerObjectPool(8, sample));
        }
        if (kind == Line::Raw)
            _line->registerCallback(rawF, nullptr);
        else
            _line->registerDispatcher(_dispatcher, nullptr);
        ASSERT_TRUE(start());
        _modes.setLogMode("LogIncomingFix", true);
        _modes.setLogMode("LogUMPFix", true);
        const std::string conn = topic + "[ injected ] flags=0";
        lbm_uint_t seq = 1;
        // Three rounds of twelve held at once: the pooled bodies, then four
        // beyond them; the rounds after fill all of them again.
        for (int round = 0; round < 3; ++round) {
            const bool debug = round == 2;
            _modes.setLogMode("LogDebuggableIncomingBFix", debug);
            std::vector<Record> want;
            std::size_t warnings = 0;
            records.clear();
            _log.clear();
            for (std::size_t i = 0; i < 12; ++i) {
                const std::size_t k = (i + round) % wires.size();
                ASSERT_EQ(inject(LBM_MSG_DATA, 0, wires[k], nullptr, seq), 0);
                want.emplace_back(conn, expected[k].text, seq, int(L::DONTLOG), expected[k].format);
                if (debug && expected[k].format == L::BFIX)
                    want.emplace_back(conn, expected[k].debug, seq, int(L::DONTLOG), int(L::BFIX));
                warnings += expected[k].warnings;
                ++seq;
            }
            EXPECT_EQ(records, want) << round;
            // The handler's read of each message.
            std::size_t criticals = 0;
            if (kind != Line::Raw) {
                ASSERT_EQ(_dispatcher->size(), 12u);
                for (std::size_t i = 0; i < 12; ++i) {
                    const std::size_t k = (i + round) % wires.size();
                    const FixMsgEvent& e = _dispatcher->at(i);
                    if (k == 0) continue;
                    const auto& bin = e.bFixMessage();
                    if (expected[k].format == L::BFIX) {
                        ASSERT_TRUE(bin.isValid()) << i;
                        EXPECT_EQ(bin->asString(), expected[k].text) << i;
                    } else {
                        EXPECT_FALSE(bin.isValid()) << i;
                        warnings += expected[k].warnings;
                        ++criticals;
                    }
                }
                _dispatcher->clear();
            } else {
                EXPECT_EQ(raw, 12u * (round + 1));
            }
            const auto warned = textsAt(_log, QVLog::Warning);
            const std::size_t overflowWarnings = static_cast<std::size_t>(
                std::count_if(warned.begin(), warned.end(), [](const std::string& t) {
                    return t.rfind("Cannot get a free FixMsgEvent", 0) == 0;
                }));
            EXPECT_EQ(overflowWarnings, kind == Line::Pooled && round == 0 ? 1u : 0u);
            EXPECT_EQ(warned.size() - overflowWarnings, warnings) << round;
            EXPECT_EQ(textsAt(_log, QVLog::Critical).size(), criticals) << round;
        }
        EXPECT_EQ(liveMsgs(), 0u);
        destroy();
        EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
    }
}

// With a functor hearing the records, the body's own parse serves the log:
// the handler finds the message parsed once, in the pooled body's object.
// Without one nothing is rendered and the body waits for its handler.
TEST_F(RcvLineTest, TheLogAndTheHandlerShareOneParse)
{
    BinMessage bin;
    bin.setPair(35, "D");
    bin.setPair(55, "IBM");
    const std::string wire = bin.asBinBuffer();
    for (const bool heard : {false, true}) {
        SCOPED_TRACE(heard);
        build(std::string("rcv.oneparse.") + (heard ? "heard" : "unheard"));
        std::size_t records = 0;
        if (heard) _line->setLogCallbackFunctor([&](const LogCallbackData&) { ++records; });
        ASSERT_TRUE(_line->registerObjectPool(8, BinMessage()));
        _line->registerDispatcher(_dispatcher, nullptr);
        ASSERT_TRUE(start());
        _modes.setLogMode("LogIncomingFix", true);
        _modes.setLogMode("LogUMPFix", true);
        ASSERT_EQ(inject(LBM_MSG_DATA, 0, wire, nullptr, 1), 0);
        EXPECT_EQ(records, heard ? 1u : 0u);
        const FixMsgEvent& e = _dispatcher->at(0);
        EXPECT_EQ(e.body()->parsed(), heard);
        std::string symbol;
        ASSERT_TRUE(e.bFixMessage().isValid());
        EXPECT_TRUE(e.bFixMessage()->getPair(55, symbol));
        EXPECT_EQ(symbol, "IBM");
        _dispatcher->clear();
        destroy();
    }
}

// ---- Start and stop -----------------------------------------------------------------

TEST_F(RcvLineTest, StartAndStopTexts)
{
    build("rcv.start");
    ASSERT_TRUE(start());
    ASSERT_TRUE(start());
    EXPECT_EQ(countStarting(_log, "LBM_RCV :  Receiver: Already Started"), 1u);
    bool stopped = false;
    _ctx.execute([&] { stopped = _line->stopReceiver(true); });
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(_line->isStarted());
    _ctx.execute([&] { stopped = _line->stopReceiver(true); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(countStarting(_log, "Receiver [rcv.start] already stopped"), 1u);
    EXPECT_EQ(countStarting(_log, "Receiver [rcv.start] has been deleted succesfully."), 1u);
}

// A receiver the bus refuses leaves the line stopped, so a later start tries again.
TEST_F(RcvLineTest, ARefusedReceiverLeavesTheLineStopped)
{
    struct Case {
        const char* function;
        bool wildcard;
    };
    for (const Case& c : {Case{"lbm_rcv_create", false}, Case{"lbm_wildcard_rcv_create", true}}) {
        SCOPED_TRACE(c.function);
        _log.clear();
        build(c.wildcard ? "rcv\\.refused\\..*" : "rcv.refused", "", c.wildcard);
        lbm_test_fail_next(c.function, 1, 9, "refused");
        EXPECT_FALSE(start());
        EXPECT_FALSE(_line->isStarted());
        const auto errors = textsAt(_log, QVLog::Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].rfind("LBM/UMP Error @ ", 0), 0u);
        EXPECT_TRUE(start());
        EXPECT_TRUE(_line->isStarted());
        destroy();
    }
}

TEST_F(RcvLineTest, AWildcardLineKnowsTheTopicsItHears)
{
    build("^rcv\\.wc\\.", "", true);
    ASSERT_TRUE(start());
    UMPContext pub{"wcpub", "dom", "", {}};
    auto source = [&](const char* topic) {
        lbm_src_t* src = nullptr;
        pub.execute([&] {
            lbm_topic_t* t = nullptr;
            ASSERT_EQ(lbm_src_topic_alloc(&t, pub.getLbmCtx(), topic, nullptr), 0);
            ASSERT_EQ(lbm_src_create(&src, pub.getLbmCtx(), t, nullptr, nullptr, nullptr), 0);
        });
        return src;
    };
    lbm_src_t* a = source("rcv.wc.A");
    lbm_src_t* b = source("rcv.wc.B");
    // The wildcard receiver hears a topic once a message of it comes.
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_EQ(lbm_src_send(a, "a", 1, LBM_MSG_FLUSH), 0);
    ASSERT_EQ(lbm_src_send(b, "b", 1, LBM_MSG_FLUSH), 0);
    _dispatcher->waitFor(2);
    auto topics = _line->getTopicNames();
    std::sort(topics.begin(), topics.end());
    EXPECT_EQ(topics, (FixRtrUMPRcvLine::Topics{RWCString("rcv.wc.A"), RWCString("rcv.wc.B")}));
    pub.execute([&] { lbm_src_delete(b); });
    // The delete notice has run once a later message of A has come.
    ASSERT_EQ(lbm_src_send(a, "a", 1, LBM_MSG_FLUSH), 0);
    _dispatcher->waitFor(3);
    EXPECT_EQ(_line->getTopicNames(), FixRtrUMPRcvLine::Topics{RWCString("rcv.wc.A")});
    _dispatcher->clear();
    destroy();
    pub.execute([&] { lbm_src_delete(a); });
}

// ---- From a publishing line to a handler -------------------------------------------

TEST_F(RcvLineTest, AReportFromAPublishingLineReachesTheHandlersDispatcher)
{
    UMPConfigMgr& registry = QVSingleton<UMPConfigMgr>::instance();
    const RWCString topic("rcv.e2e");
    build(topic.std());
    ASSERT_TRUE(registry.addReceiver(_line.get()));
    ASSERT_TRUE(UMPObjectPoolUtil::RegisterObjectPool(topic, 8, BinMessage()));
    int table = 0;
    ASSERT_TRUE(registry.registerMsgHandlerWithReceiverLine(topic, _dispatcher, &table));
    EXPECT_FALSE(registry.registerMsgHandlerWithReceiverLine("rcv.e2e.none", _dispatcher, &table));
    EXPECT_EQ(countStarting(_log, "Unable to Register Dispatcher: Receiver Topic does not exist:rcv.e2e.none"), 1u);
    ASSERT_TRUE(registry.startReceiver(topic));
    RWCString contextId;
    ASSERT_TRUE(registry.getContextIdByRcvTopic(topic, contextId));
    EXPECT_EQ(contextId, RWCString("rcvctx"));

    UMPContext pubCtx{"e2epub", "dom", "", {}};
    std::unique_ptr<FixRtrUMPSrcLine> src;
    pubCtx.execute([&] {
        src = std::make_unique<FixRtrUMPSrcLine>(topic, UMPLBMOptions(), "", &pubCtx, nullptr, "", false);
        ASSERT_TRUE(src->startSource());
    });
    BinMessage report;
    report.setPair(35, "8");
    report.setPair(11, "ORD-7");
    ASSERT_TRUE(src->send(report, false));
    std::int64_t stamped = 0;
    ASSERT_TRUE(report.getPair(12600, stamped));

    _dispatcher->waitFor(1, _ctx);
    {
        const FixMsgEvent& event = _dispatcher->at(0);
        EXPECT_EQ(event.body()->clientd(), &table);
        const auto& msg = event.bFixMessage();
        ASSERT_TRUE(msg);
        std::int64_t received = 0;
        ASSERT_TRUE(msg->getPair(12600, received));
        EXPECT_EQ(received, stamped);
        EXPECT_GE(event.body()->timeOfReceiving(), static_cast<nanotime_t>(stamped));
        EXPECT_NE(static_cast<const FixMsgEventUMPImpl*>(event.body())->pool(), nullptr);
    }
    _dispatcher->clear();
    EXPECT_EQ(liveMsgs(), 0u);
    // All eight bodies are free again: eight more messages held at once
    // all get one.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(src->send(report, false));
    _dispatcher->waitFor(8, _ctx);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NE(static_cast<const FixMsgEventUMPImpl*>(_dispatcher->at(i).body())->pool(), nullptr) << i;
    _dispatcher->clear();
    EXPECT_EQ(liveMsgs(), 0u);
    pubCtx.execute([&] {
        src->stopSource(false);
        src.reset();
    });
    EXPECT_TRUE(textsAt(_log, QVLog::Warning).empty());
    EXPECT_TRUE(textsAt(_log, QVLog::Error).size() == 1u);
}

TEST_F(RcvLineTest, RegistryAnswersForATopicWithoutALine)
{
    UMPConfigMgr& registry = QVSingleton<UMPConfigMgr>::instance();
    RWCString id("unchanged");
    EXPECT_FALSE(registry.getContextIdByRcvTopic("rcv.none", id));
    EXPECT_EQ(id, RWCString("unchanged"));
    EXPECT_EQ(registry.getReceiver("rcv.none"), nullptr);
    EXPECT_FALSE(registry.sendConnStatusAll("rcv.none", true));
    EXPECT_FALSE(registry.startReceiver("rcv.none"));
    EXPECT_EQ(countStarting(_log, "Failed to get receiver topic line of rcv.none"), 1u);
}

// ---- Many threads releasing --------------------------------------------------------

// The context thread takes bodies while other threads drop the last
// references, some through a second copy of the event: at the end every
// body is back exactly once and every bus message is released.
TEST_F(RcvLineTest, ConcurrencyLastReleasesFromManyThreads)
{
    const RWCString topic("rcv.many");
    build(topic.std());
    ASSERT_TRUE(_line->registerObjectPool(64, BinMessage()));
    _line->registerDispatcher(_dispatcher, nullptr);
    ASSERT_TRUE(start());
    UMPContext pubCtx{"manypub", "dom", "", {}};
    lbm_src_t* src = nullptr;
    pubCtx.execute([&] {
        lbm_topic_t* t = nullptr;
        ASSERT_EQ(lbm_src_topic_alloc(&t, pubCtx.getLbmCtx(), "rcv.many", nullptr), 0);
        ASSERT_EQ(lbm_src_create(&src, pubCtx.getLbmCtx(), t, nullptr, nullptr, nullptr), 0);
    });
    constexpr int Messages = 20000;
    std::atomic<int> released{0};
    std::atomic<bool> done{false};
    std::mutex handLock;
    std::vector<std::unique_ptr<FixMsgEvent>> handed;  // copies passed to another thread
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            while (!done.load()) {
                EventPtr e = _dispatcher->take();
                std::unique_ptr<FixMsgEvent> other;
                {
                    std::lock_guard<std::mutex> g(handLock);
                    if (!handed.empty()) {
                        other = std::move(handed.back());
                        handed.pop_back();
                    }
                }
                other.reset();
                if (!e) {
                    std::this_thread::yield();
                    continue;
                }
                if (w % 2 == 0) {
                    std::lock_guard<std::mutex> g(handLock);
                    handed.push_back(std::make_unique<FixMsgEvent>(static_cast<const FixMsgEvent&>(*e)));
                }
                e = EventPtr();
                released.fetch_add(1);
            }
        });
    for (int i = 0; i < Messages; ++i) ASSERT_EQ(lbm_src_send(src, "m", 1, 0), 0);
    while (released.load() < Messages) std::this_thread::yield();
    done = true;
    for (std::thread& t : workers) t.join();
    handed.clear();
    pubCtx.execute([&] { lbm_src_delete(src); });
    _ctx.execute([] {});
    EXPECT_EQ(liveMsgs(), 0u);
    destroy();
    EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
}

} // namespace
