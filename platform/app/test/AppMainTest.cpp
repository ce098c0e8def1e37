// The process entry run as a real child: this test program runs itself with
// a filter that selects the child's body, which calls App::main with a small
// configuration file; the parent talks to its administration server and
// stops it with SIGTERM.
#include <app/AdminClient.h>
#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <app/base/test/PersistenceTestSupport.h>
#include <kre/kreApp/core/test/EventTestSupport.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>

#include <QVBase/QVSingleton.h>
#include <toolkit/QVLog.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kre::app::core;
using namespace std::chrono_literals;

namespace {

// A resource whose start always fails.
class NeverStarts : public Component {
public:
    static const std::string& className()
    {
        static const std::string name = "NeverStarts";
        return name;
    }
    NeverStarts() : Component(typeImpl<NeverStarts>()) {}
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    bool start() override { return false; }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }
};

using ReplayEvent = evtest::PEvent;

const bool replayEventRegistered = QVSingleton<EventFactory>::instance().registerCreator(
    "PEvent", EventFactory::DefaultCreator<ReplayEvent>::value());

// A resource that builds, in its start(), a dispatcher keeping its events in
// a persistent queue under the block's dir, as the engine's handler does.
// With produce="n" its start() also stores n events, whose handler never
// finishes the first: the test kills the process with all of them stored.
class ReplayResource : public Component {
public:
    static const std::string& className()
    {
        static const std::string name = "ReplayResource";
        return name;
    }
    ReplayResource() : Component(typeImpl<ReplayResource>()) {}
    bool initialize(const QVHDOMElementPtr& config_) override
    {
        std::string produce;
        if (config_->getAttribute("produce", produce)) _produce = std::stoi(produce);
        return config_->getAttribute("dir", _dir);
    }
    bool start() override
    {
        App::storageMgrPtr()->setPersistencePath(_dir);
        _handler.block = _produce > 0;
        _env = new WorkerThreadEnvironment<NewThreadTraits>(1);
        ThreadEnvironmentPtr env;
        env.reset(_env);
        EventDispatcherPtr dispatcherPtr;
        auto* dispatcher = new DirectedDispatcher("replay", env);
        dispatcherPtr.reset(dispatcher);
        dispatcher->addHandler(_handler, 0);
        if (!_handler.setDispatcher(dispatcherPtr, false) || !dispatcher->initializePersistence()) return false;
        _env->start();
        for (int i = 1; i <= _produce; ++i) {
            auto* e = new ReplayEvent;
            e->payload = i;
            EventPtr p(e, QVExplicitInit());
            dispatcher->dispatchEvent(p);
        }
        if (_produce > 0) QV_LOG(QVLog::Notice) << "Stored " << _produce << " events" << QVLog::send;
        return Component::start();
    }
    void shutdown() override
    {
        if (_env) _env->stop();
    }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }

private:
    struct Handler : SpecificEventHandler<ReplayEvent> {
        Handler()
        {
            setName("replay");
            setSpecificEventHandling(true);
        }
        void handleSpecificEvent(const ReplayEvent& e) override
        {
            while (block) std::this_thread::sleep_for(1s);
            QV_LOG(QVLog::Notice) << "Replayed event {" << e.payload << "}" << QVLog::send;
        }
        bool block = false;
    };
    std::string _dir;
    int _produce = 0;
    // Declared before the environment's owner (the handler's dispatcher):
    // the workers are stopped by shutdown() before either goes.
    Handler _handler;
    WorkerThreadEnvironment<NewThreadTraits>* _env = nullptr;
};

// A resource whose handler, on a named environment of the configuration,
// still has slow events queued when a later resource fails to start; its
// handler outlives it, and says so if an event reaches it afterwards.
std::atomic<bool> slowEventsGone{false};

class SlowEvents : public Component {
public:
    static const std::string& className()
    {
        static const std::string name = "SlowEvents";
        return name;
    }
    SlowEvents() : Component(typeImpl<SlowEvents>()) {}
    ~SlowEvents() override
    {
        _dispatcher.reset();
        slowEventsGone = true;
        // The rest of the tear-down takes a while: the environment's thread
        // must not be handing out events meanwhile.
        std::this_thread::sleep_for(100ms);
    }
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    bool start() override
    {
        const ThreadEnvironmentPtr env = App::threadEnvironmentMgrPtr()->getThreadEnvironment(RWCString("e"));
        if (!env) return false;
        auto* dispatcher = new DirectedDispatcher("slow", env);
        _dispatcher.reset(dispatcher);
        dispatcher->addHandler(handler(), 0);
        if (!handler().setDispatcher(_dispatcher, false)) return false;
        for (int i = 1; i <= 50; ++i) {
            auto* e = new ReplayEvent;
            e->payload = i;
            EventPtr p(e, QVExplicitInit());
            dispatcher->dispatchEvent(p);
        }
        return Component::start();
    }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }

private:
    struct Handler : SpecificEventHandler<ReplayEvent> {
        Handler()
        {
            setName("slow");
            setSpecificEventHandling(true);
        }
        void handleSpecificEvent(const ReplayEvent&) override
        {
            if (slowEventsGone) QV_LOG(QVLog::Error) << "Event handled after its dispatcher went" << QVLog::send;
            std::this_thread::sleep_for(10ms);
        }
    };
    static Handler& handler()
    {
        static Handler* h = new Handler;  // outlives every resource
        return *h;
    }
    EventDispatcherPtr _dispatcher;
};

// Registered while the program loads, as the program's own resources are.
[[maybe_unused]] Component& first = ResourceMgr::get<restest::TestResource<1>>();
[[maybe_unused]] Component& second = ResourceMgr::get<restest::TestResource<2>>();
[[maybe_unused]] Component& unconfigured = ResourceMgr::get<restest::TestResource<3>>();
[[maybe_unused]] Component& neverStarts = ResourceMgr::get<NeverStarts>();
[[maybe_unused]] Component& replays = ResourceMgr::get<ReplayResource>();
[[maybe_unused]] Component& slowEvents = ResourceMgr::get<SlowEvents>();

TEST(AppMainChild, Run)
{
    const char* config = std::getenv("ZV_APP_CHILD_CONFIG");
    if (!config) GTEST_SKIP() << "runs only as the child of the process-entry tests";
    std::string program = "app";
    std::string path = config;
    char* argv[] = {program.data(), path.data(), nullptr};
    ::_exit(App::main(*config ? 2 : 1, argv));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Child {
public:
    explicit Child(const std::string& configText, const std::string& tag)
        : _dir(testing::TempDir() + "appmain_" + std::to_string(::getpid()) + "_" + tag),
          _config(_dir + ".xml"),
          _log(_dir + ".log")
    {
        std::ofstream(_config) << configText;
    }
    ~Child()
    {
        if (_pid > 0 && !_reaped) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        std::remove(_config.c_str());
        std::remove(_log.c_str());
    }

    // An empty configPath runs the entry without its argument.
    void start(const std::string& configPath)
    {
        _pid = ::fork();
        if (_pid == 0) {
            const int fd = ::open(_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (fd < 0 || quiet < 0 || ::dup2(fd, 2) < 0 || ::dup2(quiet, 1) < 0) ::_exit(127);
            ::setenv("ZV_APP_CHILD_CONFIG", configPath.c_str(), 1);
            ::execl("/proc/self/exe", "app-child", "--gtest_filter=AppMainChild.Run", nullptr);
            ::_exit(127);
        }
        ASSERT_GT(_pid, 0);
    }
    void start() { start(_config); }

    // Waits until the log holds `text`; what follows it on its line.
    std::optional<std::string> waitForLog(const std::string& text, std::chrono::seconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string all = log();
            const size_t at = all.find(text);
            if (at != std::string::npos) {
                const size_t from = at + text.size();
                return all.substr(from, all.find('\n', from) - from);
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    // The exit status, or -1 when the child ended otherwise or did not end in time.
    int wait(std::chrono::seconds limit = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t r = ::waitpid(_pid, &status, WNOHANG);
            if (r == _pid) {
                _reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void signal(int sig) { ::kill(_pid, sig); }
    std::string log() const { return readFile(_log); }
    const std::string& configPath() const { return _config; }

private:
    std::string _dir;
    std::string _config;
    std::string _log;
    pid_t _pid = -1;
    bool _reaped = false;
};

// The lines of `text` that contain one of `wanted`, reduced to that text, in order.
std::vector<std::string> linesOf(const std::string& text, const std::vector<std::string>& wanted)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        for (const std::string& w : wanted)
            if (line.find(w) != std::string::npos) out.push_back(w);
    }
    return out;
}

TEST(AppMain, StartsAnswersResourcesAndStopsOnSigterm)
{
    Child child("<Application>\n"
                "  <AdminServer address=\"127.0.0.1\" port=\"0\"/>\n"
                "  <LogModes><Debug mode=\"on\"/></LogModes>\n"
                "  <Resources><TestResource1/><TestResource2/></Resources>\n"
                "</Application>\n",
                "run");
    child.start();
    const std::optional<std::string> listening = child.waitForLog("Administration server listening on {127.0.0.1:");
    ASSERT_TRUE(listening) << child.log();
    const std::string port = listening->substr(0, listening->find('}'));
    ASSERT_TRUE(child.waitForLog("Application started")) << child.log();

    AdminClient client;
    ASSERT_TRUE(client.connect("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port)))) << client.error();
    std::string reply;
    ASSERT_TRUE(client.command("resources", reply)) << client.error();
    std::istringstream lines(reply);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    ASSERT_EQ(got.size(), 9u) << reply;
    EXPECT_EQ(got[0], "Total Number of resources: 6");
    EXPECT_EQ(got[1], "Resource name                 Initialized    ");
    EXPECT_EQ(got[2], std::string(45, '-'));
    std::vector<std::string> rows(got.begin() + 3, got.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"NeverStarts                   N              ",
                                              "ReplayResource                N              ",
                                              "SlowEvents                    N              ",
                                              "TestResource1                 Y              ",
                                              "TestResource2                 Y              ",
                                              "TestResource3                 N              "}));
    ASSERT_TRUE(client.command("log_mode", reply)) << client.error();
    EXPECT_NE(reply.find("Debug                         ON"), std::string::npos) << reply;
    client.close();

    child.signal(SIGTERM);
    EXPECT_EQ(child.wait(), 0) << child.log();
    const std::vector<std::string> order{"Starting resource {TestResource1}",
                                         "Starting resource {TestResource2}",
                                         "Application started",
                                         "Received signal",
                                         "Sending shutdown signal to resource {TestResource2}",
                                         "Sending shutdown signal to resource {TestResource1}",
                                         "All resources have been shut down.",
                                         "All resources have been destroyed.",
                                         "Application stopped"};
    EXPECT_EQ(linesOf(child.log(), order), order) << child.log();
}

TEST(AppMain, StartThatFailsExitsNonZeroWithTheFailureLogged)
{
    struct Case {
        const char* name;
        std::string config;
        bool withArgument;
        int exitCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no configuration file named", "", false, 2, {" <configuration file>"}},
        {"configuration that does not parse", "<Application>", true, 1, {"Application start failed: cannot read or parse"}},
        {"port out of range", "<Application><AdminServer port=\"70000\"/></Application>", true, 1,
         {"Application start failed: invalid administration server port {70000}"}},
        {"block of no resource", "<Application><Resources><TestResource1/><Bogus/></Resources></Application>", true, 1,
         {"Successfully initialized {TestResource1} resource.", "Failed to initialize {Bogus} resource was not registered",
          "Application start failed: the resources could not be initialised",
          "Sending shutdown signal to resource {TestResource1}", "All resources have been destroyed."}},
        {"a resource that does not start",
         "<Application><Resources><TestResource1/><NeverStarts/><TestResource2/></Resources></Application>", true, 1,
         {"Starting resource {TestResource1}", "Starting resource {NeverStarts}",
          "Application start failed: the resources could not be started",
          "Sending shutdown signal to resource {TestResource2}", "Sending shutdown signal to resource {NeverStarts}",
          "Sending shutdown signal to resource {TestResource1}", "All resources have been destroyed."}},
        {"a timer that does not read",
         "<Application><Resources><TestResource1/></Resources><Timers><Timer name=\"T\" time=\"9:30\"/></Timers>"
         "</Application>",
         true, 1,
         {"Application start failed: Timer {T}: bad time {9:30}", "Sending shutdown signal to resource {TestResource1}"}},
        {"thread environment of an unknown kind",
         "<Application><ThreadEnvironments><ThreadEnvironment name=\"e\" kind=\"Lazy\"/></ThreadEnvironments>"
         "<Resources><TestResource1/></Resources></Application>",
         true, 1, {"Application start failed: unknown kind {Lazy} of thread environment {e}"}},
        {"thread environment named twice",
         "<Application><ThreadEnvironments><ThreadEnvironment name=\"e\" kind=\"Blocking\"/>"
         "<ThreadEnvironment name=\"e\" kind=\"LowLatency\" capacity=\"64\"/></ThreadEnvironments></Application>",
         true, 1, {"Started thread environment {e} of kind {Blocking}",
                   "Application start failed: thread environment {e} unnamed or given twice"}},
        {"first use of a resource without a block",
         "<Application><Resources><TestResource3x/></Resources></Application>", true, 1,
         {"Failed to initialize {TestResource3x} resource was not registered"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child child(c.config, "fail" + std::to_string(++n));
        child.start(c.withArgument ? child.configPath() : std::string());
        EXPECT_EQ(child.wait(), c.exitCode) << child.log();
        EXPECT_EQ(linesOf(child.log(), c.lines), c.lines) << child.log();
        EXPECT_EQ(child.log().find("Application started"), std::string::npos);
    }
}

TEST(AppMain, EventsStillQueuedWhenTheStartFailsReachNoHandlerOnceItsResourceIsGone)
{
    Child child("<Application><ThreadEnvironments><ThreadEnvironment name=\"e\" kind=\"Blocking\"/>"
                "</ThreadEnvironments><Resources><SlowEvents/><NeverStarts/></Resources></Application>",
                "queued");
    child.start(child.configPath());
    EXPECT_EQ(child.wait(), 1) << child.log();
    EXPECT_NE(child.log().find("All resources have been destroyed."), std::string::npos) << child.log();
    EXPECT_EQ(child.log().find("Event handled after its dispatcher went"), std::string::npos) << child.log();
}

TEST(AppMain, StoredEventsOfADispatcherBuiltInAStartAreReplayedOnceAllResourcesHaveStarted)
{
    ASSERT_TRUE(replayEventRegistered);
    TempDir store;
    const auto config = [&](const std::string& produce) {
        return "<Application><Resources><ReplayResource dir=\"" + store.path() + "\"" + produce +
               "/><TestResource2/></Resources></Application>";
    };
    {
        Child first(config(" produce=\"5\""), "replay1");
        first.start();
        ASSERT_TRUE(first.waitForLog("Stored 5 events")) << first.log();
        first.signal(SIGKILL);
        EXPECT_EQ(first.wait(), -1);
    }
    Child second(config(""), "replay2");
    second.start();
    ASSERT_TRUE(second.waitForLog("Application started")) << second.log();
    EXPECT_TRUE(second.waitForLog("Replayed event {5}")) << second.log();
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(), 0) << second.log();
    // Each event once, and only after the resource started after the dispatcher's.
    const std::vector<std::string> order{"Starting resource {ReplayResource}", "Starting resource {TestResource2}",
                                         "Replayed event {1}", "Replayed event {2}", "Replayed event {3}",
                                         "Replayed event {4}", "Replayed event {5}"};
    EXPECT_EQ(linesOf(second.log(), order), order) << second.log();
}

} // namespace
