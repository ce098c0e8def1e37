// Kill-and-restart of a process whose dispatcher keeps its events in the
// persistent event queue: the test runs this same program as a child, kills
// it with SIGKILL while events are still queued, starts it again and checks
// that every stored event is handled, none twice unless it was in flight.
#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <app/base/test/PersistenceTestSupport.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>

#include <QVBase/QVSingleton.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace kre::app::core;

namespace {
class RestartEvent;
}

template <>
struct kre::app::core::EventClassName<RestartEvent> {
    static constexpr const char* text = "RestartEvent";
};

namespace {

int g_logFd = -1;

void logLine(char kind, int payload)
{
    const std::string line = std::string(1, kind) + " " + std::to_string(payload) + "\n";
    // One write per line on an appending descriptor: lines never interleave.
    if (::write(g_logFd, line.data(), line.size()) < 0) std::abort();
}

class RestartEvent : public EventT<RestartEvent, PersistentEvent> {
public:
    std::int32_t payload = 0;
    void serialize(OutputStream& out) const override { out << payload; }
    bool deserialize(InputStream& in) override
    {
        in >> payload;
        return true;
    }
    // Runs after the event left the store.
    void postDequeueCallback() const override { logLine('D', payload); }
};

const bool registered = QVSingleton<EventFactory>::instance().registerCreator(
    "RestartEvent", EventFactory::DefaultCreator<RestartEvent>::value());

class SlowHandler : public SpecificEventHandler<RestartEvent> {
public:
    SlowHandler()
    {
        setName("slow");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const RestartEvent& e) override
    {
        logLine('H', e.payload);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

constexpr int Events = 300;

// The child: produce (first start) or only replay (second start).
int runChild(const std::string& dir, bool produce)
{
    g_logFd = ::open((dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (g_logFd < 0) return 2;
    ::setenv("KREAPP_PERSISTENCE_SAFETY_LEVEL", "0", 1);  // a kill of the process loses nothing at any level
    App::storageMgrPtr()->setPersistencePath(dir);
    SlowHandler handler;
    auto* env = new WorkerThreadEnvironment<NewThreadTraits>(1);
    ThreadEnvironmentPtr envPtr;
    envPtr.reset(env);
    EventDispatcherPtr dispatcherPtr;
    auto* dispatcher = new DirectedDispatcher("restart", envPtr);
    dispatcherPtr.reset(dispatcher);
    dispatcher->addHandler(handler, 0);
    if (!handler.setDispatcher(dispatcherPtr, true) || !dispatcher->initializePersistence()) return 3;
    Event::enableDispatch();
    env->start();
    App::runPostThreadEnvStartHooks();
    if (produce) {
        for (int i = 1; i <= Events; ++i) {
            auto* e = new RestartEvent;
            e->payload = i;
            EventPtr p(e, QVExplicitInit());
            dispatcher->dispatchEvent(p);
            logLine('P', i);
        }
        // The parent kills us while the handler works through the backlog.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (int i = 0; i < 3000 && !dispatcher->persistencePtr()->allSequenceNumbers().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool empty = dispatcher->persistencePtr()->allSequenceNumbers().empty();
    env->stop();
    return empty ? 0 : 4;
}

struct Log {
    std::set<int> produced;
    std::multiset<int> handled;
    std::set<int> done;
};

Log readLog(const std::string& path)
{
    Log log;
    std::ifstream in(path);
    char kind;
    int payload;
    while (in >> kind >> payload) {
        if (kind == 'P') log.produced.insert(payload);
        if (kind == 'H') log.handled.insert(payload);
        if (kind == 'D') log.done.insert(payload);
    }
    return log;
}

pid_t startChild(const std::string& dir, const char* mode)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZV_RESTART_CHILD_DIR", dir.c_str(), 1);
        ::setenv("ZV_RESTART_CHILD_MODE", mode, 1);
        ::execl("/proc/self/exe", "restart-child", "--gtest_filter=RestartChild.Run", nullptr);
        ::_exit(127);
    }
    return pid;
}

TEST(RestartChild, Run)
{
    const char* dir = std::getenv("ZV_RESTART_CHILD_DIR");
    if (!dir) GTEST_SKIP() << "runs only as the child of the restart test";
    const char* mode = std::getenv("ZV_RESTART_CHILD_MODE");
    ::_exit(runChild(dir, mode && std::string(mode) == "produce"));
}

TEST(Restart, EventsNotYetHandledAreHandledOnceAfterAKill)
{
    ASSERT_TRUE(registered);
    TempDir dir;
    const std::string logPath = dir.path() + "/log";

    const pid_t first = startChild(dir.path(), "produce");
    ASSERT_GT(first, 0);
    // Kill once the producer is done and the handler is part-way through.
    for (int i = 0; i < 2000; ++i) {
        const Log l = readLog(logPath);
        if (l.produced.size() == Events && l.handled.size() >= 20) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const Log before = readLog(logPath);
    ASSERT_EQ(before.produced.size(), static_cast<size_t>(Events));
    ASSERT_LT(before.done.size(), static_cast<size_t>(Events)) << "killed too late to leave a backlog";

    const pid_t second = startChild(dir.path(), "recover");
    ASSERT_GT(second, 0);
    ::waitpid(second, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the store was not emptied after the restart";

    const Log after = readLog(logPath);
    std::multiset<int> handledAfter = after.handled;
    for (int p : before.handled) handledAfter.erase(handledAfter.find(p));
    int inFlight = 0;
    for (int p = 1; p <= Events; ++p) {
        const size_t first_ = before.handled.count(p);
        const size_t second_ = handledAfter.count(p);
        EXPECT_GE(first_ + second_, 1u) << "event " << p << " lost";
        EXPECT_LE(second_, 1u) << p;
        if (before.done.count(p)) {
            EXPECT_EQ(second_, 0u) << "event " << p << " was discarded but handled again";
        }
        if (first_ == 1 && second_ == 1) ++inFlight;
    }
    // Only an event whose handler had run but whose removal had not is seen twice.
    EXPECT_LE(inFlight, 1);
}

} // namespace
