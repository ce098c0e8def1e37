// The publishing line's set-up, start and stop, source events, control
// messages and entitlement, on real in-process bus contexts. This file
// initialises the registry singleton, so it links after the registry's own
// tests, which read the singleton uninitialised.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <QVBase/QVSingleton.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/test-support/ControlListener.h>
#include <ZV/utility/core/BaseException.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/UMPContext.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include "RouterLogModes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kre::app::core::LogModeMgr;
using kre::app::proc::Manager;
using kre::app::proc::Message;
using namespace kre::router::vumo;

// The process's bus configuration: domain "east" with collections of stores
// named per test, and a publishing list that refuses "T.refused".
UMPConfigMgr& registry()
{
    static UMPConfigMgr& m = [] () -> UMPConfigMgr& {
        UMPConfigMgr& mgr = QVSingleton<UMPConfigMgr>::instance();
        const char* xml = R"(<UMPConfig product="zarnEngine">
  <Admin address="host1:7070"/>
  <Domain name="east" prefix="zv.east">
    <StoreCollection name="abc"><Store name="a"/><Store name="b"/><Store name="c"/></StoreCollection>
    <StoreCollection name="pair"><Store name="lifeS1"/><Store name="lifeS2"/></StoreCollection>
    <StoreCollection name="trio"><Store name="tS1"/><Store name="tS2"/><Store name="tS3"/></StoreCollection>
  </Domain>
  <Context id="ctx1" domain="east"/>
  <Context id="regA" domain="east"><Source topic="T.regA1"/><Source topic="T.regA2" storeCollection="pair"/>
    <Source topic="prod/us/oms/1/zarn/RSP/b7"/></Context>
  <Context id="cos" domain="east"><Source topic="T.cos1"/><Source topic="T.cos2"/></Context>
  <Context id="regB" domain="east"><Source topic="T.regB1"/><Source topic="prod/us/zarn/1/oms/REQ/b7"/></Context>
  <AccessControl>
    <Publish product="zarnEngine"><Allow topic="T.*"/><Allow topic="prod/.*"/><Deny topic="T.refused"/></Publish>
    <Subscribe product="zarnEngine"><Allow topic="T.refused"/><Allow topic="R\..*" wildcard="true"/></Subscribe>
  </AccessControl>
</UMPConfig>)";
        EXPECT_TRUE(mgr.initialize(QVHDOMDocument::parseString(xml)->getRootElement()));
        return mgr;
    }();
    return m;
}

std::vector<std::string> textsAt(const QVScopedLogCapture& log, QVLog::Priority priority)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : log.records())
        if (r.priority == priority) out.push_back(r.text);
    return out;
}

bool hasText(const QVScopedLogCapture& log, const std::string& text)
{
    for (const QVLogRecord& r : log.records())
        if (r.text == text) return true;
    return false;
}

using Received = kre::router::vumo::test::ControlReceived;
using Listener = kre::router::vumo::test::ControlListener;

class SrcLineLife : public ::testing::Test {
protected:
    SrcLineLife() : _ctx("ctx1", "east", "", {})
    {
        registry();
        kre::router::vumo::test::registerRouterLogModes(_modes);
        Manager::instance().reset();
    }
    ~SrcLineLife() override
    {
        if (_line) _ctx.execute([&] { _line.reset(); });
        lbm_test_fail_clear();
        Manager::instance().reset();
    }

    void build(const char* topic, const UMPLBMOptions& options = {}, const char* stores = "",
               LogModeMgr* modes = nullptr)
    {
        _ctx.execute([&] {
            _line = std::make_unique<FixRtrUMPSrcLine>(topic, options, stores, &_ctx, modes, "", false);
            _line->setStatusFunctor([this](const StatusChange& c) {
                std::lock_guard<std::mutex> g(_lock);
                _status.push_back(std::string(c._isUp ? "up " : "down ") + c._reason.std());
                _cv.notify_all();
            });
        });
    }
    bool start(const FixRtrUMPSrcLine::RegistrationCompleteFunctor& f = {})
    {
        bool ok = false;
        _ctx.execute([&] { ok = _line->startSource(f); });
        return ok;
    }
    bool stop(bool notify)
    {
        bool ok = false;
        _ctx.execute([&] { ok = _line->stopSource(notify); });
        return ok;
    }
    std::vector<std::string> awaitStatus(size_t n)
    {
        std::unique_lock<std::mutex> g(_lock);
        _cv.wait(g, [&] { return _status.size() >= n; });
        return _status;
    }

    QVScopedLogCapture _log;
    // Held by pointer: the manager's end may throw, the fixture's may not.
    std::unique_ptr<LogModeMgr> _modesPtr = std::make_unique<LogModeMgr>();
    LogModeMgr& _modes = *_modesPtr;
    UMPContext _ctx;
    std::unique_ptr<FixRtrUMPSrcLine> _line;
    std::mutex _lock;
    std::condition_variable _cv;
    std::vector<std::string> _status;
};

TEST_F(SrcLineLife, StoreOptionsComeAfterTheConfiguredOnes)
{
    UMPLBMOptions options;
    options.insert("ume_flight_size", "100", false);
    options.insert("ume_store_name", "x:0:0", false);
    build("T.opts", options, "abc");
    const auto debug = textsAt(_log, QVLog::Debug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "options of src [T.opts]\n=======================\n"
                            "\tume_flight_size : 100\n\tume_store_name : x:0:0\n\tume_store_group : 0:3\n"
                            "\tume_store_name : a:0:0\n\tume_store_name : b:0:0\n\tume_store_name : c:0:0");
    EXPECT_EQ(_line->dumpStoreState(),
              "suspended: store group[abc] state[all down] - store[a] state[down] - store[b] state[down] - "
              "store[c] state[down];");
}

TEST_F(SrcLineLife, SetUpFailuresThrowTheirTexts)
{
    struct Case {
        const char* failing;  // bus call made to fail, or null
        const char* stores;
        const char* error;    // the line's own Error
    };
    const Case cases[] = {
        {nullptr, "nosuch", "Store Collection Does not exist: nosuch"},
        {"lbm_src_topic_attr_create", "", "Failed to create lbm source attribute object for topic: T.fail"},
        {"lbm_src_topic_attr_str_setopt", "", "Failed to set src option ume_flight_size = 10 for topic: T.fail"},
        {"lbm_src_topic_attr_setopt", "", "Failed to set src option ume_force_reclaim_function = function pointer"},
    };
    UMPLBMOptions options;
    options.insert("ume_flight_size", "10", false);
    for (const Case& c : cases) {
        _log.clear();
        if (c.failing) lbm_test_fail_next(c.failing, 1, 1, "refused");
        std::string what;
        _ctx.execute([&] {
            try {
                FixRtrUMPSrcLine line("T.fail", options, c.stores, &_ctx, nullptr, "", false);
            } catch (const kre::utility::BaseException& e) {
                what = e.what();
            }
        });
        lbm_test_fail_clear();
        EXPECT_EQ(what, "Failed to initialize publisher, topic: T.fail") << c.error;
        const auto errors = textsAt(_log, QVLog::Error);
        ASSERT_FALSE(errors.empty()) << c.error;
        EXPECT_EQ(errors.back(), c.error);
    }
}

TEST_F(SrcLineLife, AddressOptionsMakeTheAddressText)
{
    UMPLBMOptions options;
    options.insert("transport_lbtrm_destination_port", "14401", false);
    build("T.addr", options);
    EXPECT_EQ(_line->address(), "N/A:14401");
    options.insert("transport_lbtrm_multicast_address", "239.1.1.1", false);
    _ctx.execute([&] { _line.reset(); });
    build("T.addr", options);
    EXPECT_EQ(_line->address(), "239.1.1.1:14401");
    EXPECT_EQ(_line->monInfo(), "publisher topic T.addr with multicast address 239.1.1.1:14401");
    _ctx.execute([&] { _line.reset(); });
    build("T.addr");
    EXPECT_EQ(_line->address(), "N/A:N/A");
    EXPECT_EQ(_line->type(), "FixRtrUMPSrcLine");
}

TEST_F(SrcLineLife, WithoutStoresTheLineConnectsBeforeStartReturns)
{
    Listener listener("T.nostore");
    build("T.nostore");
    int ran = 0;
    ASSERT_TRUE(start([&](FixRtrUMPSrcLine* l) { ran += l == _line.get(); }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(_status, std::vector<std::string>{"up LBM_SRC_EVENT_NO_STORE_START_COMPLETE"});
    EXPECT_TRUE(_line->isStarted());
    EXPECT_TRUE(_line->isConnected());
    EXPECT_TRUE(hasText(_log, "LBM_SRC : Sent handshake message for topic :  T.nostore"));
    EXPECT_TRUE(hasText(_log, "LBM_SRC : started src line with ume_flight_size:  0"));
    EXPECT_TRUE(start());
    EXPECT_TRUE(hasText(_log, "Source Already Started. "));

    // The handshake and a USR: empty, with their types.
    EXPECT_TRUE(_line->sendUSR());
    const auto got = listener.await(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].length, 0u);
    EXPECT_EQ(got[0].msgType, UMPCommon::HandShake);
    EXPECT_EQ(got[1].length, 0u);
    EXPECT_EQ(got[1].msgType, UMPCommon::USR);

    ASSERT_TRUE(stop(true));
    EXPECT_EQ(_status.back(), "down STOPPED_BY_APPLICATION");
    EXPECT_FALSE(_line->isStarted());
    EXPECT_FALSE(_line->isConnected());
    EXPECT_TRUE(stop(true));
    EXPECT_TRUE(hasText(_log, "Source [T.nostore] already stopped"));
    EXPECT_EQ(_status.size(), 2u);
}

TEST_F(SrcLineLife, WithStoresTheHandshakesStabilityConnects)
{
    build("T.stores", {}, "pair");
    std::mutex m;
    std::condition_variable cv;
    int ran = 0;
    ASSERT_TRUE(start([&](FixRtrUMPSrcLine*) {
        std::lock_guard<std::mutex> g(m);
        ++ran;
        cv.notify_all();
    }));
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return ran > 0; });
    }
    EXPECT_EQ(awaitStatus(1), std::vector<std::string>{"up HANDSHAKE_SUCCESS"});
    EXPECT_TRUE(hasText(_log, "LBM_SRC : Received handshake message for  topic: 'T.stores'"));
    EXPECT_TRUE(hasText(_log, "LBM_SRC : LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX with flags [0] seq num [0] topic: 'T.stores'"));
    EXPECT_EQ(_line->dumpStoreState(),
              "serving: store group[pair] state[all up] - store[lifeS1(lifeS1)] state[up] - store[lifeS2(lifeS2)] state[up];");

    // Another stable handshake connects again and runs no functor.
    lbm_src_event_ume_ack_ex_info_t ack{};
    ack.flags = LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE;
    ack.msg_clientd = _line.get();
    ASSERT_EQ(lbm_test_src_event(_line->getLbmSrc(), LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack), 0);
    EXPECT_EQ(awaitStatus(2).back(), "up HANDSHAKE_SUCCESS");
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(stop(false));
    EXPECT_EQ(_status.size(), 2u);
}

TEST_F(SrcLineLife, EntitlementDecidesTheStart)
{
    build("T.allowed");
    ASSERT_TRUE(start());
    auto records = Manager::instance().records("UMPSrc~T.allowed~Entitlement");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Message::Cleared);
    EXPECT_EQ(records[0].description, "Entitlement allowed for publisher for topic [T.allowed] context [ctx1]");
    EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
    ASSERT_TRUE(stop(false));
    _ctx.execute([&] { _line.reset(); });

    build("T.refused");
    EXPECT_FALSE(start());
    records = Manager::instance().records("UMPSrc~T.refused~Entitlement");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, Message::Critical);
    EXPECT_EQ(records[0].description, "Entitlement rejected for publisher for topic [T.refused] context [ctx1]");
    EXPECT_EQ(textsAt(_log, QVLog::Error), std::vector<std::string>{"publishing not allowed for topic T.refused"});
    EXPECT_FALSE(_line->isStarted());
    EXPECT_TRUE(_line->failedACLCheck());
}

TEST_F(SrcLineLife, DeleterCallbacksRunOnceInOrder)
{
    build("T.deleter");
    std::vector<int> order;
    EXPECT_TRUE(_line->setDeleterCB([&](UMPSender* s) { order.push_back(s == _line.get() ? 1 : -1); }));
    EXPECT_TRUE(_line->setDeleterCB([&](UMPSender*) { order.push_back(2); }));
    EXPECT_FALSE(_line->setDeleterCB({}));
    EXPECT_EQ(textsAt(_log, QVLog::Error), std::vector<std::string>{"Invalid Deleter Callback passed for topic: T.deleter"});
    _line->callDeleteCBs();
    _line->callDeleteCBs();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(_line->setDeleterCB([](UMPSender*) {}));
    EXPECT_EQ(textsAt(_log, QVLog::Error).back(),
              "Cannot set Deleter Callback as the sender is already deleted or being deleted. topic : T.deleter");
}

// The log stream's form of a pointer.
std::string pointerText(const void* p)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// Each source event, injected on a line without stores that connected at
// its start, and the records it leaves, in order; the log modes of the
// stability notices and of the delivery confirmations on or off.
TEST_F(SrcLineLife, SourceEventsAsATable)
{
    UMPLBMOptions tcp;
    tcp.insert("transport", "tcp", false);
    tcp.insert("ume_flight_size", "2000", false);
    build("T.ev", tcp, "", &_modes);
    ASSERT_TRUE(start());
    std::vector<int> directions;
    _line->registerFlightSizeCallback(
        [&](const UMPCommon::FlightSizeInfo& i) { directions.push_back(i.direction); });
    std::vector<lbm_uint_t> stable;
    _line->registerMessageStableCallback([&](const UMPCommon::MessageStableInfo& i) { stable.push_back(i.seqNo); });

    lbm_src_event_flight_size_notification_t over{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, 1};
    lbm_src_event_flight_size_notification_t under{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, 3};
    lbm_src_event_sequence_number_info_t seq{0, 4, 9};
    int marker = 0;
    lbm_src_event_ume_ack_ex_info_t ack{LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE, 9, 3, "s1", &marker, 1};
    lbm_src_event_ume_ack_ex_info_t unstable{0, 8, 3, nullptr, &marker, 2};
    lbm_src_event_ume_registration_ex_t registered{1, 77, 5, 0, "10.0.0.1:14567"};
    const std::string t = " topic: 'T.ev'";
    const std::string stableL6 = "LBM_SRC : LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX with flags [4] seq num [9] rcv reg id [3] "
                                 "store [s1] store idx [1]  topic: 'T.ev'";
    const std::string stableL7 = "Last SeqNo: 9 clientd: " + pointerText(_line.get()) + " ack's clientd: " +
                                 pointerText(&marker);
    const std::string refused = "LBM_SRC : LBM_SRC_EVENT_UME_REGISTRATION_ERROR with error message ";
    struct Case {
        int event;
        const void* ed;
        bool modes;                        // stability and delivery notices logged
        std::vector<QVLogRecord> records;  // their priorities and texts, in order
    };
    const auto info = [](const std::string& text) { return QVLogRecord{QVLog::Info, "", 0, {}, {}, text}; };
    const auto error = [](const std::string& text) { return QVLogRecord{QVLog::Error, "", 0, {}, {}, text}; };
    const Case cases[] = {
        {LBM_SRC_EVENT_CONNECT, "rcv1", false,
         {info("LBM_SRC : Tcp source event: LBM_SRC_EVENT_CONNECT from receiver: rcv1" + t)}},
        {LBM_SRC_EVENT_DISCONNECT, nullptr, false,
         {info("LBM_SRC : Tcp source event: LBM_SRC_EVENT_DISCONNECT from receiver: " + t)}},
        {3, nullptr, false, {info("LBM_SRC : unexpected or unused source EVENT 3" + t)}},
        {7, nullptr, false, {info("LBM_SRC : unexpected or unused source EVENT 7" + t)}},
        {10, nullptr, false, {}},
        {30, nullptr, false, {}},
        {0, nullptr, false, {info("LBM_SRC : unknown source EVENT 0" + t)}},
        {31, nullptr, false, {info("LBM_SRC : unknown source EVENT 31" + t)}},
        {-2, nullptr, false, {info("LBM_SRC : unknown source EVENT -2" + t)}},
        // A line without stores has no store 0 to mark up.
        {LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX, &registered, false,
         {info("LBM_SRC : LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX with flags [1] reg id [77] seq num [5] "
               "store index [0] store [10.0.0.1:14567]" + t),
          error("Cannot update store state, incorrect store index: 0")}},
        {LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO, &seq, false, {}},
        {LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO, &seq, true,
         {info("LBM_SRC : LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO flags=0, first_sequence_number=4, "
               "last_sequence_number=9")}},
        {LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX, &ack, false, {}},
        {LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX, &ack, true,
         {info("LBM_SRC : LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX with flags [4] seq num [9] rcv reg id [3] "
               "store [s1] msg clientd [" + pointerText(&marker) + "] store index [1]" + t)}},
        // Connected: the stability notices only with their mode.
        {LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack, false, {}},
        {LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack, true, {info(stableL6), info(stableL7)}},
        {LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &unstable, true,
         {info("LBM_SRC : LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX with flags [0] seq num [8] rcv reg id [3] store [] "
               "store idx [2]  topic: 'T.ev'")}},
        {LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &over, false,
         {info("LBM_SRC : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION with type [1] state [OVER]" + t)}},
        {LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &under, false,
         {info("LBM_SRC : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION with type [1] state [UNDER]" + t)}},
        // Nor a store to mark down: the line goes down each time.
        {LBM_SRC_EVENT_UME_REGISTRATION_ERROR, "store 0 registration failed: store down", false,
         {error(refused + "'store 0 registration failed: store down'" + t),
          error("Cannot parse LBM registration error, incorrect store index: store 0 registration failed: "
                "store down on the topic T.ev")}},
        {LBM_SRC_EVENT_UME_REGISTRATION_ERROR, nullptr, false,
         {error(refused + "''" + t), error("Cannot parse LBM registration error message:  on the topic T.ev")}},
        // Not connected: every stability notice is logged.
        {LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack, false, {info(stableL6), info(stableL7)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        _modes.setLogMode("LogUMPMessageStableNotice", c.modes);
        _modes.setLogMode("LogUMPDeliveryConfirmation", c.modes);
        _log.clear();
        ASSERT_EQ(lbm_test_src_event(_line->getLbmSrc(), c.event, c.ed), 0);
        const auto records = _log.records();
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].text, c.records[i].text);
            EXPECT_EQ(records[i].priority, c.records[i].priority) << records[i].text;
        }
    }
    EXPECT_EQ(directions, (std::vector<int>{1, 3}));
    EXPECT_EQ(stable, (std::vector<lbm_uint_t>{9, 9, 8, 9}));
    EXPECT_EQ(_line->getFlightSizeHM(), 2000u);
    EXPECT_EQ(Manager::instance().records("UMPSrc~T.ev~InFlight").size(), 2u);
    EXPECT_EQ(_status, (std::vector<std::string>{"up LBM_SRC_EVENT_NO_STORE_START_COMPLETE",
                                                 "down LBM_SRC_EVENT_UME_REGISTRATION_ERROR",
                                                 "down LBM_SRC_EVENT_UME_REGISTRATION_ERROR"}));
}

// Stores that the bus takes down and brings back: the store states, the
// group's alert, the status text and the line's connection follow them.
TEST_F(SrcLineLife, StoresGoingDownAndComingBack)
{
    build("T.down", {}, "trio");
    ASSERT_TRUE(start());
    ASSERT_EQ(awaitStatus(1).back(), "up HANDSHAKE_SUCCESS");
    struct Restore {
        ~Restore()
        {
            for (const char* s : {"tS1", "tS2", "tS3"}) lbm_test_store_up(s);
        }
    } restore;
    // The bus's store events run on the context thread: the empty work waits for them.
    const auto change = [&](int (*call)(const char*), const char* store) {
        Manager::instance().reset();
        _log.clear();
        ASSERT_EQ(call(store), 0);
        _ctx.execute([] {});
    };
    const auto storeAlert = [] {
        const auto records = Manager::instance().records("UMPStore~trio.");
        return records.size() == 1 ? std::to_string(records[0].severity) + " " + records[0].description : "none";
    };
    const std::string major = std::to_string(Message::Major) + " ";
    const std::string critical = std::to_string(Message::Critical) + " ";
    const auto errors = [](const char* unresponsive, int index) {
        const std::string n = std::to_string(index);
        return std::vector<std::string>{
            std::string("LBM_SRC : LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE with error message '") + unresponsive +
                "' for topic T.down",
            "LBM_SRC : LBM_SRC_EVENT_UME_REGISTRATION_ERROR with error message 'store " + n +
                " registration failed: store down' topic: 'T.down'"};
    };

    change(lbm_test_store_down, "tS1");
    EXPECT_EQ(textsAt(_log, QVLog::Error), errors("store 0 unresponsive", 0));
    EXPECT_EQ(storeAlert(), major + "stores [tS1:down tS2:up tS3:up] of the group [trio]");
    EXPECT_EQ(_line->dumpStoreState(), "serving: store group[trio] state[majority up] - store[tS1] state[down] - "
                                       "store[tS2(tS2)] state[up] - store[tS3(tS3)] state[up];");
    EXPECT_TRUE(_line->isConnected());

    change(lbm_test_store_down, "tS2");
    EXPECT_EQ(textsAt(_log, QVLog::Error), errors("store 1 unresponsive (quorum lost)", 1));
    EXPECT_EQ(storeAlert(), critical + "stores [tS1:down tS2:down tS3:up] of the group [trio]");
    const std::string suspended = "suspended: store group[trio] state[majority down] - store[tS1] state[down] - "
                                  "store[tS2] state[down] - store[tS3(tS3)] state[up];";
    EXPECT_EQ(_line->dumpStoreState(), suspended);
    EXPECT_NE(_line->printStatus("").std().find("StoreStatus       : " + suspended + "\n"), std::string::npos);
    EXPECT_FALSE(_line->isConnected());
    EXPECT_EQ(_status.back(), "down LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE");

    // Already suspended: no second disconnect.
    change(lbm_test_store_down, "tS3");
    EXPECT_EQ(textsAt(_log, QVLog::Error), errors("store 2 unresponsive", 2));
    EXPECT_EQ(storeAlert(), critical + "stores [tS1:down tS2:down tS3:down] of the group [trio]");
    EXPECT_EQ(_status.size(), 2u);

    // Back to a majority: registered again, a new handshake connects the line.
    change(lbm_test_store_up, "tS1");
    EXPECT_EQ(storeAlert(), critical + "stores [tS1:up tS2:down tS3:down] of the group [trio]");
    change(lbm_test_store_up, "tS2");
    EXPECT_EQ(storeAlert(), major + "stores [tS1:up tS2:up tS3:down] of the group [trio]");
    EXPECT_EQ(awaitStatus(3).back(), "up HANDSHAKE_SUCCESS");
    change(lbm_test_store_up, "tS3");
    EXPECT_EQ(storeAlert(), std::to_string(Message::Cleared) + " stores [tS1:up tS2:up tS3:up] of the group [trio]");
    EXPECT_EQ(_line->dumpStoreState(), "serving: store group[trio] state[all up] - store[tS1(tS1)] state[up] - "
                                       "store[tS2(tS2)] state[up] - store[tS3(tS3)] state[up];");
    EXPECT_TRUE(textsAt(_log, QVLog::Error).empty());
    ASSERT_TRUE(stop(false));
}

// What a user's functor throws stays in the line: an Error names the
// callback and the topic, and the other functors still run.
TEST_F(SrcLineLife, AThrowingFunctorIsLoggedAndContained)
{
    build("T.throw");
    ASSERT_TRUE(start());
    int later = 0;
    _line->registerMessageStableCallback([](const UMPCommon::MessageStableInfo&) { throw std::runtime_error("boom"); });
    _line->registerMessageStableCallback([&](const UMPCommon::MessageStableInfo& i) { later += i.seqNo; });
    _line->registerDeliveryConfirmationCallback([](const UMPCommon::DeliveryConfirmationInfo&) { throw 7; });
    lbm_src_event_ume_ack_ex_info_t ack{};
    ack.flags = LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE;
    ack.sequence_number = 5;
    _log.clear();
    ASSERT_EQ(lbm_test_src_event(_line->getLbmSrc(), LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX, &ack), 0);
    ASSERT_EQ(lbm_test_src_event(_line->getLbmSrc(), LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX, &ack), 0);
    EXPECT_EQ(later, 5);
    EXPECT_EQ(textsAt(_log, QVLog::Error),
              (std::vector<std::string>{"LBM_SRC : message stable callback failed for topic: 'T.throw': boom",
                                        "LBM_SRC : delivery confirmation callback failed for topic: 'T.throw': unknown exception"}));
}

TEST_F(SrcLineLife, QueriesAndStatusOfAStartedAndAStoppedLine)
{
    UMPLBMOptions options;
    options.insert("ume_flight_size", "5000", false);
    build("T.status", options, "abc");
    RWCString value("kept");
    EXPECT_FALSE(_line->option("ume_flight_size", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(_line->getStats(), "Source for T.status not initialized");
    EXPECT_EQ(_line->numMsgsPersisted(), 0u);
    EXPECT_EQ(_line->printStatus("  "),
              "  Address           : N/A:N/A\n"
              "  LineType          : Publisher\n\n"
              "  LineStatus        : Stopped\n"
              "  Stable SeqNo      : 0\n"
              "  Entitlements      : Passed\n"
              "  StoreStatus       : suspended: store group[abc] state[all down] - store[a] state[down] - "
              "store[b] state[down] - store[c] state[down];\n"
              "  Primary Subscriber: N/A\n");

    ASSERT_TRUE(start());
    EXPECT_TRUE(_line->option("ume_flight_size", value));
    EXPECT_EQ(value, "5000,");
    EXPECT_FALSE(_line->option("no_such_option", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(_line->getStats().std().rfind("Source  ", 0), 0u) << _line->getStats();
    std::ostringstream dump;
    _line->dump(dump);
    EXPECT_EQ(dump.str().rfind("Source for topic T.status options dump:\n", 0), 0u);
    EXPECT_NE(dump.str().find(" ume_flight_size 5000\n"), std::string::npos) << dump.str();
    EXPECT_NE(_line->printStatus("").std().find("LineStatus        : Started\n"), std::string::npos);

    // Messages held in flight are the messages not yet persisted.
    lbm_test_set_inflight(_line->getLbmSrc(), 3);
    EXPECT_EQ(_line->numMsgsPersisted(), 3u);
}

// The registry's contexts "regA" and "regB", with the lines it built on
// them; made once for the tests that share them.
std::pair<UMPContext*, UMPContext*> registryContexts()
{
    static std::pair<UMPContext*, UMPContext*> contexts = [] {
        UMPConfigMgr& m = registry();
        static UMPContext regA("regA", "east", "", {});
        static UMPContext regB("regB", "east", "", {});
        EXPECT_TRUE(m.addContext(&regA));
        EXPECT_TRUE(m.addContext(&regB));
        EXPECT_TRUE(m.createSources("regA"));
        EXPECT_TRUE(m.createSources("regB"));
        return std::make_pair(&regA, &regB);
    }();
    return contexts;
}

// The registry builds each context's lines on its thread, starts lines of
// one context together, and takes only stopped lines out of service.
TEST(SrcLineRegistry, BuildStartAndDeleteThroughTheRegistry)
{
    UMPConfigMgr& m = registry();
    UMPContext& regA = *registryContexts().first;
    EXPECT_FALSE(m.addContext(&regA));
    UMPConfigMgr::ContextSrcMapping mapping;
    m.getContextSrcMapping(mapping);
    std::sort(mapping["regA"].begin(), mapping["regA"].end());
    EXPECT_EQ(mapping["regA"], (std::vector<RWCString>{"T.regA1", "T.regA2", "prod/us/oms/1/zarn/RSP/b7"}));
    std::sort(mapping["regB"].begin(), mapping["regB"].end());
    EXPECT_EQ(mapping["regB"], (std::vector<RWCString>{"T.regB1", "prod/us/zarn/1/oms/REQ/b7"}));

    QVScopedLogCapture log;
    const RWTFunctor1<void*> none;
    EXPECT_FALSE(m.startSources({"T.regA1", "T.nosuch"}, none, nullptr));
    EXPECT_FALSE(m.startSources({"T.regA1", "T.regB1"}, none, nullptr));
    EXPECT_EQ(textsAt(log, QVLog::Error),
              (std::vector<std::string>{"No Source found for topic T.nosuch",
                                        "Cannot start Sources from different contexts: regA and regB"}));

    std::mutex lock;
    std::condition_variable cv;
    void* got = nullptr;
    int marker = 0;
    ASSERT_TRUE(m.startSources({"T.regA1", "T.regA2"}, RWTFunctor1<void*>([&](void* p) {
        std::lock_guard<std::mutex> g(lock);
        got = p;
        cv.notify_all();
    }), &marker));
    {
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return got != nullptr; });
    }
    EXPECT_EQ(got, &marker);
    FixRtrUMPSrcLine* line = m.getSource("T.regA1");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isStarted());

    int deleted = 0;
    ASSERT_EQ(m.getTopicSender("T.regA1", [&](UMPSender* s) { deleted += s == line; }), line);
    EXPECT_FALSE(m.deleteSource("T.regA1"));
    EXPECT_EQ(deleted, 0);
    regA.execute([&] { line->stopSource(false); });
    const std::uint64_t before = m.senderGeneration();
    EXPECT_TRUE(m.deleteSource("T.regA1"));
    EXPECT_NE(m.senderGeneration(), before) << "a kept answer must not outlive its line";
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(m.getSource("T.regA1"), nullptr);
    regA.execute([&] { m.getSource("T.regA2")->stopSource(false); });
}

// A connection status the registry sends, as a receiver decodes it.
struct StatusReport {
    std::string msgType;
    std::string topic;  // 9606
    char up = 0;        // 9604
    std::string admin;  // 142
};

StatusReport decode(const Received& r)
{
    StatusReport out;
    std::unique_ptr<kre::fix::bin::Message> msg(kre::fix::bin::MessageFactory::allocate(r.data.data(), r.data.size()));
    if (!msg) return out;
    msg->getPair(35, out.msgType);
    msg->getPair(9606, out.topic);
    msg->getPair(9604, out.up);
    msg->getPair(142, out.admin);
    return out;
}

// The connection status of a request topic goes out as a "US" report on
// the paired response topic's line; an acknowledgement on a response topic
// asks the paired request topic's line for statuses (USR).
TEST(SrcLineRegistry, ConnectionStatusReportsAndRequests)
{
    UMPConfigMgr& m = registry();
    registryContexts();
    const char* request = "prod/us/zarn/1/oms/REQ/b7";
    const char* reply = "prod/us/oms/1/zarn/RSP/b7";
    Listener replies(reply);
    Listener requests(request);
    FixRtrUMPSrcLine* replyLine = m.getSource(reply);
    FixRtrUMPSrcLine* requestLine = m.getSource(request);
    ASSERT_NE(replyLine, nullptr);
    ASSERT_NE(requestLine, nullptr);
    replyLine->getContext()->execute([&] { ASSERT_TRUE(replyLine->startSource()); });
    requestLine->getContext()->execute([&] { ASSERT_TRUE(requestLine->startSource()); });

    QVScopedLogCapture log;
    EXPECT_TRUE(m.sendConnStatusForTopic(request, true, false));
    EXPECT_TRUE(m.sendConnStatusForTopic(request, false, true));
    EXPECT_FALSE(m.sendConnStatusForTopic("prod/us/zarn/1/oms/REQ/b8", true, false));
    EXPECT_FALSE(m.sendConnStatusForTopic(reply, true, false));
    EXPECT_TRUE(m.sendConnStatusForTopic(reply, true, true));
    EXPECT_FALSE(m.sendConnStatusForTopic("T.regA1", true, true));
    EXPECT_EQ(textsAt(log, QVLog::Warning),
              std::vector<std::string>{"No matching topics found for : prod/us/zarn/1/oms/REQ/b8"});

    // The reply topic's line: its handshake, then the two reports.
    const auto statuses = replies.await(3);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0].msgType, UMPCommon::HandShake);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(statuses[i].msgType, UMPCommon::US);
        const StatusReport report = decode(statuses[i]);
        EXPECT_EQ(report.msgType, "US");
        EXPECT_EQ(report.topic, request);
        EXPECT_EQ(report.up, i == 1 ? '1' : '0');
        EXPECT_EQ(report.admin, "host1:7070");
    }
    // The request topic's line: its handshake, then the request for statuses.
    const auto asked = requests.await(2);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].msgType, UMPCommon::HandShake);
    EXPECT_EQ(asked[1].msgType, UMPCommon::USR);
    EXPECT_EQ(asked[1].length, 0u);
    EXPECT_TRUE(hasText(log, std::string("LBM_SRC : Sent USR message for topic :  ") + request));

    replyLine->getContext()->execute([&] { replyLine->stopSource(false); });
    requestLine->getContext()->execute([&] { requestLine->stopSource(false); });
}

// Control messages from four threads while the context stops and starts the
// source: each is sent, or refused while the source is being stopped, or by
// the bus while there is none; nothing is used after it is deleted.
TEST_F(SrcLineLife, ConcurrencyControlMessagesWhileTheSourceStopsAndStarts)
{
    build("T.race");
    ASSERT_TRUE(start());
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            while (!done.load()) sent += _line->sendUSR() ? 1 : 0;
        });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(stop(true));
        ASSERT_TRUE(start());
    }
    done = true;
    for (std::thread& t : senders) t.join();
    EXPECT_TRUE(_line->isStarted());
    for (const std::string& e : textsAt(_log, QVLog::Error))
        EXPECT_EQ(e.rfind("LBM/UMP Error @ ", 0), 0u) << e;
}

// With connect-on-start set the registry starts every context's lines when
// the router starts; cleared (as the engine does), it leaves them alone.
TEST(SrcLineRegistry, ConnectOnStartStartsEveryLine)
{
    UMPConfigMgr& m = registry();
    registryContexts();
    static UMPContext cos("cos", "east", "", {});
    ASSERT_TRUE(m.addContext(&cos));
    ASSERT_TRUE(m.createSources("cos"));
    // The topics of the registry's lines, all or those started.
    const auto topics = [&](bool startedOnly) {
        UMPConfigMgr::ContextSrcMapping mapping;
        m.getContextSrcMapping(mapping);
        std::vector<std::string> out;
        for (const auto& [context, names] : mapping)
            for (const RWCString& topic : names) {
                FixRtrUMPSrcLine* line = m.getSource(topic);
                // The starts run on the contexts' threads, before this empty work.
                line->getContext()->execute([] {});
                if (!startedOnly || line->isStarted()) out.push_back(topic.std());
            }
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_TRUE(m.connectOnStart());
    m.setConnectOnStart(false);
    EXPECT_TRUE(m.startLinesOnRouterStart());
    EXPECT_EQ(topics(true), std::vector<std::string>{});
    m.setConnectOnStart(true);
    EXPECT_TRUE(m.startLinesOnRouterStart());
    const auto started = topics(true);
    EXPECT_EQ(started, topics(false));
    EXPECT_EQ(std::count(started.begin(), started.end(), "T.cos1"), 1);
    EXPECT_EQ(std::count(started.begin(), started.end(), "T.cos2"), 1);
    for (const std::string& topic : started) {
        FixRtrUMPSrcLine* line = m.getSource(RWCString(topic));
        line->getContext()->execute([&] { line->stopSource(false); });
    }
}

// The subscription check consults its own list: a topic the process may not
// publish on may still be heard, and a pattern is matched as a pattern.
TEST_F(SrcLineLife, SubscriptionEntitlementUsesItsOwnList)
{
    struct Case {
        const char* topic;
        bool wildcard;
        bool allowed;
    };
    const Case cases[] = {{"T.refused", false, true}, {"T.other", false, false}, {"R.sub", true, true},
                          {"R.sub", false, false}};
    for (const Case& c : cases) {
        Manager::instance().reset();
        _log.clear();
        FixRtrUMPRcvLine line(c.topic, UMPLBMOptions(),
                              c.wildcard ? boost::optional<UMPLBMOptions>(UMPLBMOptions()) : boost::none, &_ctx,
                              nullptr, RWCString(), false);
        EXPECT_EQ(line.checkEntitlements(), c.allowed) << c.topic;
        const auto records = Manager::instance().records(std::string("UMPRcv~") + c.topic + "~Entitlement");
        ASSERT_EQ(records.size(), 1u) << c.topic;
        EXPECT_EQ(records[0].severity, c.allowed ? Message::Cleared : Message::Critical);
        EXPECT_EQ(records[0].description, std::string(c.allowed ? "Entitlement allowed" : "Entitlement rejected") +
                                              " for subscriber for topic [" + c.topic + "] context [ctx1]");
        const auto errors = textsAt(_log, QVLog::Error);
        if (c.allowed)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, std::vector<std::string>{std::string("subscription not allowed for topic ") + c.topic});
    }
}

} // namespace
