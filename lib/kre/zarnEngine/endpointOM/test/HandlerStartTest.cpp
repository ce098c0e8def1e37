// The engine handler's start-up through its engine component, on the
// in-process bus: the tests' bus context "start" with its sources and
// receivers, the filter cache "USEQ", and products with their consolidated
// market data. Each handler's dispatcher queues onto an environment that the
// test runs on its own thread, so that the handler is only ever touched by
// the test thread while the bus context thread completes the source start.
#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <kre/zarnEngine/endpointOM/Zarn.h>
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>
#include <kre/zarnEngine/endpointOM/test/XmlRoot.h>

#include <ZV/fr/ump/FixRtrUMPRcvLine.h>
#include <app/AdminMgrImpl.h>
#include <app/TimerEvent.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <app/filter/Manager.h>
#include <fixrtr/UMPContext.h>
#include <kre/kreApp/core/Event.h>
#include <oom/Recovery.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using kre::app::core::App;
using kre::router::vumo::UMPConfigMgr;

const std::string Req = "prod/us/zarn/1/oms/REQ";
const std::string Rec = "prod/us/zarn/1/oms/REC";

using QueuedEnv = mdtest::HeldEnv;

// The bus context "start" and its lines, built once for the process.
UMPConfigMgr& startBus()
{
    static UMPConfigMgr& bus = [] () -> UMPConfigMgr& {
        test::replyLine();
        UMPConfigMgr& registry = QVSingleton<UMPConfigMgr>::instance();
        // Kept for the process, as the registry borrows it: deleting it at
        // exit would close its lines on a bus already gone.
        auto* context = new kre::router::vumo::UMPContext("start", "test", "", {});
        if (!registry.addContext(context) || !registry.createSources("start") || !registry.createReceivers("start"))
            throw std::logic_error("the start-up tests' bus context is refused");
        return registry;
    }();
    return bus;
}

// One Handler element: buckets, symbols and the attributes that differ.
struct HandlerSetup {
    int id;
    std::vector<std::string> buckets;
    std::vector<std::string> symbols;
    std::string requestPrefix = Req;
    std::string recoverPrefix = Rec;
    std::string poolMsgCount = "16";
    bool disableRecovery = false;
};

std::string element(const HandlerSetup& h, const std::string& environment)
{
    std::string xml = "<Handler id=\"" + std::to_string(h.id) + "\" application=\"zarnEngine\" version=\"2.1\">" +
                      "<Dispatcher><Handlers threadEnvironment=\"" + environment + "\"/></Dispatcher><Buckets>";
    for (const auto& b : h.buckets) xml += "<Bucket>" + b + "</Bucket>";
    xml += "</Buckets><Symbols>";
    for (const auto& s : h.symbols) xml += "<Symbol>" + s + "</Symbol>";
    xml += "</Symbols><Capacity activeOrders=\"16\" memoryAlertThreshold=\"1.0\" newRequests=\"64\" poolMsgCount=\"" +
           h.poolMsgCount + "\" poolMsgSizeInBytes=\"1024\" poolNonCommonTagCount=\"20\"/>" +
           "<AppKernel filterCache=\"USEQ\"/><Topics requestPrefix=\"" + h.requestPrefix + "\" recoverPrefix=\"" +
           h.recoverPrefix + "\"/><Recovery disableRecovery=\"" + (h.disableRecovery ? "true" : "false") +
           "\"/></Handler>";
    return xml;
}

class HandlerStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        startBus();
        mdtest::manager();
        kre::app::core::Event::enableDispatch();
        kre::app::proc::Manager::instance().reset();
        kre::product::Manager& products = kre::product::Manager::instance();
        products.reset();
        for (const char* line :
             {"IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=1 consolidatedMdTick=IBM "
              "consolidatedMdExch=N",
              "MSFT.Q issueID=MSFT marketID=MSFT.Q marketPrimaryFlag=Y lotSize=1 consolidatedMdTick=MSFT "
              "consolidatedMdExch=Q"}) {
            kre::product::Data d;
            std::string error;
            ASSERT_TRUE(kre::product::Data::parse(line, d, error)) << error;
            ASSERT_TRUE(products.insertProduct(kre::product::Data::make(d)));
        }
        kre::app::filter::Manager& filters = kre::app::filter::Manager::instance();
        filters.reset();
        ASSERT_TRUE(filters.addCache("USEQ"));
        // The order-state service: nothing to rebuild unless a test says so.
        _asked = std::make_shared<std::vector<std::string>>();
        _answers = std::make_shared<std::map<std::string, kre::oom::RecoveryResult>>();
        kre::oom::recovery::setTransport(
            [asked = _asked, answers = _answers](const RWCString& topic, const kre::oom::RecoveryCriteria*,
                                                 unsigned long) {
                asked->push_back(topic.std());
                const auto it = answers->find(topic.std());
                return it == answers->end() ? kre::oom::RecoveryResult() : it->second;
            });
    }
    void TearDown() override
    {
        kre::oom::recovery::setTransport({});
        // Nothing queued for a handler may outlive it.
        for (auto& env : _envs) env->drop();
        _engine.reset();
        _envs.clear();
        _envNames.clear();
        kre::app::filter::Manager::instance().reset();
        kre::product::Manager::instance().reset();
        App::resetShutdown();
    }

    // The engine component with one handler per set-up, each on an
    // environment of its own, before its start.
    Zarn& engine(const std::vector<HandlerSetup>& setups)
    {
        std::string xml = "<Zarn><Handlers>";
        for (const HandlerSetup& h : setups) {
            // A name of its own each time: the manager keeps every one.
            static int made = 0;
            const std::string name = "HandlerStart." + std::to_string(++made);
            _envs.push_back(std::make_shared<QueuedEnv>());
            _envNames.push_back(name);
            App::threadEnvironmentMgrPtr()->addThreadEnvironment(
                RWCString(name), kre::app::core::ThreadEnvironmentPtr(new ForwardingEnv(_envs.back()), QVExplicitInit()));
            xml += element(h, name);
        }
        xml += "</Handlers></Zarn>";
        _engine = std::make_unique<Zarn>();
        // Recovery's end registers the market-state commands, as in the process.
        _engine->setAdminMgr(kre::app::core::AdminMgrPtr(new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)),
                                                         QVExplicitInit()));
        if (!_engine->initialize(test::rootOf(xml))) ADD_FAILURE() << "the engine block is refused";
        for (const WLTHandlerPtr& h : _engine->handlers()) handler(h).setAdminAddress("admin:9000");
        return *_engine;
    }
    static USPoolHandler& handler(const WLTHandlerPtr& h) { return static_cast<USPoolHandler&>(*h); }
    USPoolHandler& handler(size_t i) { return handler(_engine->handlers().at(i)); }
    QueuedEnv& env(size_t i) { return *_envs.at(i); }
    const std::string& envName(size_t i) const { return _envNames.at(i); }

    static std::vector<std::string> infos(const QVScopedLogCapture& log, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.priority == QVLog::Info && r.text.rfind(prefix, 0) == 0) out.push_back(r.text);
        return out;
    }
    // The lines of recovery's start and of each receiver's.
    static std::vector<std::string> startLines(const QVScopedLogCapture& log)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.text.find("Starting recovery for") != std::string::npos ||
                r.text.find("Starting receiver for") != std::string::npos)
                out.push_back(r.text);
        return out;
    }
    static std::vector<std::string> errors(const QVScopedLogCapture& log)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.priority == QVLog::Error) out.push_back(r.text);
        return out;
    }

private:
    // The environment manager keeps what it is given for the process; the
    // test's own queue goes with the test.
    class ForwardingEnv : public kre::app::core::ThreadEnvironment {
    public:
        explicit ForwardingEnv(const std::shared_ptr<QueuedEnv>& env) : _env(env) {}
        bool isTrivial() const override { return false; }
        bool enqueue(const RWFunctor0& f, const kre::app::core::EventPriority& p, int id) override
        {
            const std::shared_ptr<QueuedEnv> env = _env.lock();
            return env && env->enqueue(f, p, id);
        }

    private:
        std::weak_ptr<QueuedEnv> _env;
    };
    std::vector<std::shared_ptr<QueuedEnv>> _envs;
    std::vector<std::string> _envNames;
    std::unique_ptr<Zarn> _engine;

protected:
    // The recovery topics the service was asked for, and its answers.
    std::shared_ptr<std::vector<std::string>> _asked;
    std::shared_ptr<std::map<std::string, kre::oom::RecoveryResult>> _answers;
};

// One handler, two buckets, two symbols of which one has no filter data
// yet: the sources start, the instance waits suspended with the market
// closed, and the receivers start bucket by bucket only once every symbol
// has its data.
TEST_F(HandlerStart, ReceiversStartOnceEverySymbolHasItsData)
{
    Zarn& zarn = engine({{0, {"b2", "b1"}, {"MSFT.Q", "IBM.N"}}});
    USPoolHandler& h = handler(0);
    QVScopedLogCapture log(QVLog::Info);
    ASSERT_TRUE(zarn.start());

    EXPECT_EQ(infos(log, " Started outbound FIX traffic"),
              std::vector<std::string>{" Started outbound FIX traffic for handlerInstance {0}"});
    const std::vector<std::string> topics = infos(log, " Started following topics");
    ASSERT_EQ(topics.size(), 1u);
    const std::string b1 = "prod/us/oms/1/zarn/RSP/b1\n", b2 = "prod/us/oms/1/zarn/RSP/b2\n";
    EXPECT_TRUE(topics[0] == " Started following topics : \n" + b1 + b2 ||
                topics[0] == " Started following topics : \n" + b2 + b1)
        << topics[0] << "only the handler's own sources, c1 is another's";
    EXPECT_EQ(infos(log, " SUCCESS"), std::vector<std::string>{" SUCCESS: Started handler<0>"});
    EXPECT_EQ(infos(log, "Registered Objectpool"),
              (std::vector<std::string>{"Registered Objectpool to line " + Req + "/b1 of capacity: 16",
                                        "Registered Objectpool to line " + Req + "/b2 of capacity: 16"}));
    EXPECT_TRUE(errors(log).empty()) << errors(log).front();

    // The pooled bodies have the sample's room: the data, the common slots
    // and their slack.
    UMPConfigMgr& bus = startBus();
    const auto* sample = bus.getReceiver(RWCString(Req + "/b1"))->linePool().sample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->getBuffCapacity(), 1024 + 32 * size_t(kre::fix::bin::CommonTags::numOfCommonTags()) + 64);
    EXPECT_EQ(h.marketStateMgr().instanceSuspended().to_ulong(), 0x3u) << "suspended, mkt_closed";
    EXPECT_EQ(h.recoveryMgr().recoveryTopics(), (std::vector<std::string>{Rec + "/b1", Rec + "/b2"}));
    EXPECT_EQ(h.contextMgr().contextRows().size(), 2u);

    ASSERT_TRUE(env(0).runUntil([&] { return h.recoveryMgr().allSourcesStarted(); }));
    EXPECT_EQ(h.recoveryMgr().waitingSymbols(), (std::set<std::string>{"IBM.N", "MSFT.Q"}));
    // The filter data of IBM.N alone: MSFT.Q still waits, no receiver.
    ContextRowUS& ibm = *h.contextMgr().contextRows().at(0);
    ContextRowUS& msft = *h.contextMgr().contextRows().at(1);
    ASSERT_EQ(ibm.mdSymbol(), "IBM.N");
    log.clear();
    h.recoveryMgr().dataReceived(StartupEvent::Filter, ibm);
    EXPECT_TRUE(h.recoveryMgr().recoveryMode());
    EXPECT_TRUE(startLines(log).empty());
    EXPECT_FALSE(bus.getReceiver(RWCString(Req + "/b1"))->isStarted());

    h.recoveryMgr().dataReceived(StartupEvent::Filter, msft);
    EXPECT_FALSE(h.recoveryMgr().recoveryMode());
    EXPECT_EQ(startLines(log), (std::vector<std::string>{" Starting recovery for handler {0}",
                                                         "Starting receiver for " + Req + "/b1",
                                                         "Starting receiver for " + Req + "/b2"}));
    for (const char* b : {"/b1", "/b2"}) EXPECT_TRUE(bus.getReceiver(RWCString(Req + b))->isStarted()) << b;
    EXPECT_FALSE(bus.getReceiver(RWCString(Req + "/c1"))->isStarted());
    EXPECT_FALSE(App::shutdownRequested());

    // The component's notice of the recovery reaches the handler.
    ASSERT_TRUE(env(0).runUntil([] { return !kre::app::proc::Manager::instance().records("RecoveryAlert").empty(); }));
    EXPECT_FALSE(kre::app::proc::Manager::instance().records("RecoveryAlert")[0].raised);

    // A receiver that cannot start ends the application.
    h.subscribeToRecvTopic(RWCString(Req + "/none"));
    const auto failed = kre::app::proc::Manager::instance().records("TopicSubscriptionFailed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].severity, kre::app::proc::Message::Critical);
    EXPECT_EQ(failed[0].description, "Subscription to outbound FIX msgs failed for topic " + Req + "/none");
    EXPECT_TRUE(App::shutdownRequested());
    EXPECT_EQ(App::shutdownCode(), 1);
}

// With recovery switched off the receivers still start, without the
// recovery line.
TEST_F(HandlerStart, WithoutRecoveryTheReceiversStartStraightAway)
{
    HandlerSetup setup{3, {"c1"}, {"IBM.N"}};
    setup.disableRecovery = true;
    Zarn& zarn = engine({setup});
    USPoolHandler& h = handler(0);
    QVScopedLogCapture log(QVLog::Info);
    ASSERT_TRUE(zarn.start());
    EXPECT_EQ(infos(log, " SUCCESS"), std::vector<std::string>{" SUCCESS: Started handler<3>"});
    h.recoveryMgr().dataReceived(StartupEvent::Filter, *h.contextMgr().contextRows().at(0));
    EXPECT_TRUE(h.recoveryMgr().recoveryMode()) << "the sources have not been reported yet";
    ASSERT_TRUE(env(0).runUntil([&] { return !h.recoveryMgr().recoveryMode(); }));
    EXPECT_EQ(startLines(log), std::vector<std::string>{"Starting receiver for " + Req + "/c1"});
    EXPECT_TRUE(_asked->empty()) << "the order-state service is not asked";
}

// The symbols' data before the sources: recovery starts with the sources'
// notice, asks for every recovery topic, and only then opens the receivers.
TEST_F(HandlerStart, DataBeforeTheSourcesThenRecoveryThenTheReceivers)
{
    Zarn& zarn = engine({{2, {"d2", "d1"}, {"IBM.N"}}});
    USPoolHandler& h = handler(0);
    QVScopedLogCapture log(QVLog::Info);
    ASSERT_TRUE(zarn.start());
    h.recoveryMgr().dataReceived(StartupEvent::Filter, *h.contextMgr().contextRows().at(0));
    EXPECT_TRUE(h.recoveryMgr().recoveryMode());
    EXPECT_TRUE(_asked->empty());
    ASSERT_TRUE(env(0).runUntil([&] { return !h.recoveryMgr().recoveryMode(); }));
    EXPECT_EQ(*_asked, (std::vector<std::string>{Rec + "/d1", Rec + "/d2"}));
    std::vector<std::string> lines;
    for (const auto& r : log.records())
        if (r.text.find("Starting recovery for") != std::string::npos ||
            r.text.find("recovered fully") != std::string::npos || r.text.find("Starting receiver for") != std::string::npos)
            lines.push_back(r.text);
    EXPECT_EQ(lines, (std::vector<std::string>{" Starting recovery for handler {2}",
                                               " HandlerID=2; recovered fully. Starting up now",
                                               "Starting receiver for " + Req + "/d1",
                                               "Starting receiver for " + Req + "/d2"}));
    EXPECT_FALSE(App::shutdownRequested());
}

// The second topic's answer does not come in time: the alert, exit code 1
// asked for, no receiver, and the component never hears of a recovery.
TEST_F(HandlerStart, ATimeOutOnTheSecondTopicOpensNothing)
{
    (*_answers)[Rec + "/e2"].code = kre::oom::ReturnCode::WaitForResponseTimeout;
    Zarn& zarn = engine({{0, {"e1", "e2"}, {"IBM.N"}}});
    USPoolHandler& h = handler(0);
    QVScopedLogCapture log(QVLog::Info);
    ASSERT_TRUE(zarn.start());
    h.recoveryMgr().dataReceived(StartupEvent::Filter, *h.contextMgr().contextRows().at(0));
    ASSERT_TRUE(env(0).runUntil([&] { return !h.recoveryMgr().recoveryMode(); }));
    EXPECT_EQ(*_asked, (std::vector<std::string>{Rec + "/e1", Rec + "/e2"}));
    EXPECT_EQ(startLines(log), std::vector<std::string>{" Starting recovery for handler {0}"});
    const auto alerts = kre::app::proc::Manager::instance().records("RecoveryAlert");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].raised);
    EXPECT_EQ(alerts[0].severity, kre::app::proc::Message::Critical);
    EXPECT_EQ(alerts[0].componentName, "zarnEngine");
    EXPECT_EQ(alerts[0].secondaryKey, "0");
    EXPECT_EQ(alerts[0].description,
              "Failed to send recovery request to Quelm. Timeout when waiting for recover response");
    EXPECT_TRUE(App::shutdownRequested());
    EXPECT_EQ(App::shutdownCode(), 1);
    env(0).runAll();
    EXPECT_EQ(kre::app::proc::Manager::instance().records("RecoveryAlert").size(), 1u) << "no RecoveryComplete";
}

struct StartFault {
    const char* name;
    HandlerSetup setup;
    std::string lastError;
};

// Each fault ends the start with false after its Error line, before any
// source starts; the component names the handler.
TEST_F(HandlerStart, AFaultEndsTheStart)
{
    HandlerSetup badTopic{1, {"f1"}, {"IBM.N"}};
    badTopic.requestPrefix = "bad/prefix";
    HandlerSetup badRecovery{1, {"f1"}, {"IBM.N"}};
    badRecovery.recoverPrefix = "bad";
    HandlerSetup badCount{1, {"f4"}, {"IBM.N"}};
    badCount.poolMsgCount = "12";
    const StartFault faults[] = {
        {"a request topic that is none", badTopic, "Topic construction failed with prefix{ bad/prefix} and bucket {f1"},
        {"a request topic without a receiving line", {1, {"f2"}, {"IBM.N"}}, "Registering Object Pool Failed"},
        {"a pool count that is no power of two", badCount, "Registering Object Pool Failed"},
        {"a recovery topic that is none", badRecovery, " Cound not initialize RecoveryMgr."},
        {"no source of its own", {1, {"f4"}, {"IBM.N"}}, "Could not start sources for handlerID[1]"},
        {"a symbol without a product", {1, {"f4"}, {"NONE.N"}}, " Could not initialize ContextMgr."},
    };
    for (const StartFault& f : faults) {
        SCOPED_TRACE(f.name);
        TearDown();
        SetUp();
        Zarn& zarn = engine({f.setup});
        QVScopedLogCapture log;
        EXPECT_FALSE(zarn.start());
        std::vector<std::string> e = errors(log);
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e.back(), "Could not start handler {1}");
        EXPECT_EQ(e[e.size() - 2], f.lastError);
        EXPECT_TRUE(infos(log, " Started outbound").empty());
        EXPECT_TRUE(infos(log, " SUCCESS").empty());
    }
}

// Each notice reaches only the handler it names; client data that names
// none of the component's handlers reaches nobody.
// What the application publishes to every handler (a timer) reaches each
// handler on its own dispatcher once its start has set that up: here two
// handlers without buckets, whose start ends later, at their sources.
TEST_F(HandlerStart, ApplicationWideEventsReachEachHandlerOnItsDispatcher)
{
    engine({{0, {}, {}}, {1, {}, {}}});
    for (size_t i = 0; i < 2; ++i) EXPECT_FALSE(handler(i).start());
    QVScopedLogCapture log(QVLog::Info);
    App::handleEvent(kre::app::core::EventPtr(new kre::app::timer::TimerEvent(RWCString("UnsuspendTimer")),
                                              QVExplicitInit()));
    for (size_t i = 0; i < 2; ++i) {
        USPoolHandler& h = handler(i);
        ASSERT_TRUE(env(i).runUntil([&] { return h.marketStateMgr().instanceSuspended().to_ulong() == 0x2u; }))
            << i << ": only suspended cleared, mkt_closed stays";
    }
    EXPECT_EQ(infos(log, "received UnsuspendTimer"),
              (std::vector<std::string>(2, "received UnsuspendTimer timer event")));
}

TEST_F(HandlerStart, OnlyTheNamedHandlerHearsOfItsSourcesAndItsRecovery)
{
    Zarn& zarn = engine({{1, {}, {}}, {2, {}, {}}});
    for (size_t i = 0; i < 2; ++i) ASSERT_TRUE(handler(i).setUpLiteDirectedDispatcher(RWCString(envName(i))));
    USPoolHandler& a = handler(0);
    USPoolHandler& b = handler(1);
    zarn.handlerSourcesStarted(static_cast<KernelHandler*>(&b));
    EXPECT_EQ(env(0).size(), 0u);
    ASSERT_EQ(env(1).size(), 1u);
    env(1).runAll();
    EXPECT_TRUE(b.recoveryMgr().allSourcesStarted());
    EXPECT_FALSE(a.recoveryMgr().allSourcesStarted());
    env(1).drop(); // the recovery it started

    zarn.handlerRecovered(a);
    EXPECT_EQ(env(0).size(), 1u);
    EXPECT_EQ(env(1).size(), 0u);
    env(0).drop();

    USPoolHandler stranger;
    QVScopedLogCapture log;
    zarn.handlerSourcesStarted(static_cast<KernelHandler*>(&stranger));
    zarn.handlerSourcesStarted(nullptr);
    EXPECT_EQ(env(0).size() + env(1).size(), 0u);
    EXPECT_EQ(errors(log), std::vector<std::string>(
                               2, "{handlerSourcesStarted} for a handler that is not one of this component's"));
}

}
