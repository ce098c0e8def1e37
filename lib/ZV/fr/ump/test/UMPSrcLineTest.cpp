// The publishing line's set-up, start and stop, source events, control
// messages and entitlement, on real in-process bus contexts. This file
// initialises the registry singleton, so it links after the registry's own
// tests, which read the singleton uninitialised.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <QVBase/QVSingleton.h>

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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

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
  </Domain>
  <Context id="ctx1" domain="east"/>
  <Context id="regA" domain="east"><Source topic="T.regA1"/><Source topic="T.regA2" storeCollection="pair"/>
    <Source topic="prod/us/oms/1/zarn/RSP/b7"/></Context>
  <Context id="regB" domain="east"><Source topic="T.regB1"/></Context>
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
        Manager::instance().reset();
    }
    ~SrcLineLife() override
    {
        if (_line) _ctx.execute([&] { _line.reset(); });
        lbm_test_fail_clear();
        Manager::instance().reset();
    }

    void build(const char* topic, const UMPLBMOptions& options = {}, const char* stores = "")
    {
        _ctx.execute([&] {
            _line = std::make_unique<FixRtrUMPSrcLine>(topic, options, stores, &_ctx, nullptr, "", false);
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

// Each source event, injected on a connected line without stores, and the
// last record it leaves.
TEST_F(SrcLineLife, SourceEventsAsATable)
{
    UMPLBMOptions tcp;
    tcp.insert("transport", "tcp", false);
    tcp.insert("ume_flight_size", "2000", false);
    build("T.ev", tcp);
    ASSERT_TRUE(start());
    std::vector<int> directions;
    _line->registerFlightSizeCallback(
        [&](const UMPCommon::FlightSizeInfo& i) { directions.push_back(i.direction); });

    lbm_src_event_flight_size_notification_t over{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, 1};
    lbm_src_event_flight_size_notification_t under{LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_TYPE_UME, 3};
    lbm_src_event_sequence_number_info_t seq{0, 4, 9};
    struct Case {
        int event;
        const void* ed;
        const char* text;  // the last record, "" for none
        QVLog::Priority priority;
    };
    const Case cases[] = {
        {LBM_SRC_EVENT_CONNECT, "rcv1", "LBM_SRC : Tcp source event: LBM_SRC_EVENT_CONNECT from receiver: rcv1 topic: 'T.ev'", QVLog::Info},
        {LBM_SRC_EVENT_DISCONNECT, nullptr, "LBM_SRC : Tcp source event: LBM_SRC_EVENT_DISCONNECT from receiver:  topic: 'T.ev'", QVLog::Info},
        {3, nullptr, "LBM_SRC : unexpected or unused source EVENT 3 topic: 'T.ev'", QVLog::Info},
        {7, nullptr, "LBM_SRC : unexpected or unused source EVENT 7 topic: 'T.ev'", QVLog::Info},
        {10, nullptr, "", QVLog::Info},
        {30, nullptr, "", QVLog::Info},
        {0, nullptr, "LBM_SRC : unknown source EVENT 0 topic: 'T.ev'", QVLog::Info},
        {31, nullptr, "LBM_SRC : unknown source EVENT 31 topic: 'T.ev'", QVLog::Info},
        {-2, nullptr, "LBM_SRC : unknown source EVENT -2 topic: 'T.ev'", QVLog::Info},
        {LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO, &seq, "", QVLog::Info},
        {LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &over, "LBM_SRC : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION with type [1] state [OVER] topic: 'T.ev'", QVLog::Info},
        {LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION, &under, "LBM_SRC : LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION with type [1] state [UNDER] topic: 'T.ev'", QVLog::Info},
    };
    for (const Case& c : cases) {
        _log.clear();
        ASSERT_EQ(lbm_test_src_event(_line->getLbmSrc(), c.event, c.ed), 0) << c.event;
        const auto records = _log.records();
        if (*c.text == '\0') {
            EXPECT_TRUE(records.empty()) << c.event;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.event;
        EXPECT_EQ(records[0].text, c.text);
        EXPECT_EQ(records[0].priority, c.priority) << c.event;
    }
    EXPECT_EQ(directions, (std::vector<int>{1, 3}));
    EXPECT_EQ(_line->getFlightSizeHM(), 2000u);
    EXPECT_EQ(Manager::instance().records("UMPSrc~T.ev~InFlight").size(), 2u);
    EXPECT_EQ(_status, std::vector<std::string>{"up LBM_SRC_EVENT_NO_STORE_START_COMPLETE"});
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

// The registry builds each context's lines on its thread, starts lines of
// one context together, and takes only stopped lines out of service.
TEST(SrcLineRegistry, BuildStartAndDeleteThroughTheRegistry)
{
    UMPConfigMgr& m = registry();
    static UMPContext regA("regA", "east", "", {});
    static UMPContext regB("regB", "east", "", {});
    ASSERT_TRUE(m.addContext(&regA));
    ASSERT_TRUE(m.addContext(&regB));
    EXPECT_FALSE(m.addContext(&regA));
    ASSERT_TRUE(m.createSources("regA"));
    ASSERT_TRUE(m.createSources("regB"));
    UMPConfigMgr::ContextSrcMapping mapping;
    m.getContextSrcMapping(mapping);
    std::sort(mapping["regA"].begin(), mapping["regA"].end());
    EXPECT_EQ(mapping["regA"], (std::vector<RWCString>{"T.regA1", "T.regA2", "prod/us/oms/1/zarn/RSP/b7"}));
    EXPECT_EQ(mapping["regB"], std::vector<RWCString>{"T.regB1"});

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
    EXPECT_TRUE(m.deleteSource("T.regA1"));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(m.getSource("T.regA1"), nullptr);
    regA.execute([&] { m.getSource("T.regA2")->stopSource(false); });

    // The connection status of a request topic goes out on the paired
    // response topic's line.
    const char* reply = "prod/us/oms/1/zarn/RSP/b7";
    Listener listener(reply);
    FixRtrUMPSrcLine* replyLine = m.getSource(reply);
    regA.execute([&] { ASSERT_TRUE(replyLine->startSource()); });
    log.clear();
    EXPECT_TRUE(m.sendConnStatusForTopic("prod/us/zarn/1/oms/REQ/b7", true, false));
    EXPECT_FALSE(m.sendConnStatusForTopic("prod/us/zarn/1/oms/REQ/b8", true, false));
    EXPECT_FALSE(m.sendConnStatusForTopic("prod/us/oms/1/zarn/RSP/b7", true, false));
    const auto control = listener.await(2);
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].msgType, UMPCommon::HandShake);
    EXPECT_EQ(control[1].msgType, UMPCommon::US);
    EXPECT_EQ(textsAt(log, QVLog::Warning),
              std::vector<std::string>{"No matching topics found for : prod/us/zarn/1/oms/REQ/b8"});
    regA.execute([&] { replyLine->stopSource(false); });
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
        FixRtrUMPRcvLine line(c.topic, c.wildcard, &_ctx);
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
