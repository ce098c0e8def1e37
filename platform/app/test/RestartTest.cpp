// Kill-and-restart of a process whose dispatcher keeps its events in the
// persistent event queue: the test runs this same program as a child, kills
// it with SIGKILL while events are still queued, starts it again and checks
// that every stored event is handled, none twice unless it was in flight,
// and that only an event whose handler keeps failing is set aside.
#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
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
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
        // Stalled in the handler until the parent kills the process.
        if (stallAfter && ++seen > stallAfter) {
            logLine('S', e.payload);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (e.payload == throwOn) throw std::runtime_error("refused");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int throwOn = 0;
    int stallAfter = 0;
    int seen = 0;
};

constexpr int Events = 300;
constexpr const char* QueueName = "restartEventQueue";
constexpr const char* SetAsideIssue = "PersistedEventSetAside";

int envInt(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

// The child: produce (first start), only replay until the store is empty
// ("recover"), or replay with a handler that stalls after a few events
// ("stall").
int runChild(const std::string& dir, const std::string& mode)
{
    const bool produce = mode == "produce";
    g_logFd = ::open((dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (g_logFd < 0) return 2;
    ::setenv("KREAPP_PERSISTENCE_SAFETY_LEVEL", "0", 1);  // a kill of the process loses nothing at any level
    App::storageMgrPtr()->setPersistencePath(dir);
    SlowHandler handler;
    handler.throwOn = envInt("ZV_RESTART_CHILD_THROW");
    if (mode == "stall") handler.stallAfter = envInt("ZV_RESTART_CHILD_STALL_AFTER");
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
    for (const auto& r : kre::app::proc::Manager::instance().records(SetAsideIssue))
        logLine('A', std::atoi(r.secondaryKey.c_str()));
    return empty ? 0 : 4;
}

struct Log {
    std::set<int> produced;
    std::multiset<int> handled;
    std::multiset<int> done;
    std::multiset<int> stalled;
    std::vector<int> alerts;  // sequence numbers of set-aside alerts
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
        if (kind == 'S') log.stalled.insert(payload);
        if (kind == 'A') log.alerts.push_back(payload);
    }
    return log;
}

struct ChildOptions {
    int throwOn = 0;     // payload whose handling throws
    int stallAfter = 0;  // "stall": events handled before the handler stalls
};

pid_t startChild(const std::string& dir, const char* mode, const ChildOptions& options = {})
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZV_RESTART_CHILD_DIR", dir.c_str(), 1);
        ::setenv("ZV_RESTART_CHILD_MODE", mode, 1);
        ::setenv("ZV_RESTART_CHILD_THROW", std::to_string(options.throwOn).c_str(), 1);
        ::setenv("ZV_RESTART_CHILD_STALL_AFTER", std::to_string(options.stallAfter).c_str(), 1);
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
    ::_exit(runChild(dir, mode ? mode : ""));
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

namespace {

// Stores payloads 1 to n as the dispatcher writes them, before any start.
std::vector<unsigned> storeEvents(const std::string& dir, int n)
{
    QVNetLmdbPersistence queue;
    std::vector<unsigned> seqs;
    if (!queue.initialize(QVNetID(QueueName), dir, 1024, 5000, 1000, 0, 0)) return seqs;
    PersistentEvent::OutputStream image;
    for (int i = 1; i <= n; ++i) {
        RestartEvent e;
        e.payload = i;
        image.reset();
        DirectedDispatcher::writeImage(e, 0, image);
        seqs.push_back(queue.persist(image.peek(), image.pcount()));
    }
    return seqs;
}

// Stored events, a handler that stalls after a few events and a SIGKILL at
// each of three starts: only the hand-overs count, so the fourth start
// delivers every event once and sets none aside, except an event whose
// handler threw at each of the three starts.
TEST(Restart, OnlyAnEventHandedOverThreeTimesIsSetAside)
{
    ASSERT_TRUE(registered);
    constexpr int Stored = 40;
    constexpr int Kills = 3;
    constexpr int StallAfter = 3;
    for (const int throwOn : {0, 1}) {
        SCOPED_TRACE(throwOn ? "a handler that throws on the first event" : "no handler fails");
        TempDir dir;
        const std::string logPath = dir.path() + "/log";
        const std::vector<unsigned> seqs = storeEvents(dir.path(), Stored);
        ASSERT_EQ(seqs.size(), static_cast<size_t>(Stored));

        for (int start = 1; start <= Kills; ++start) {
            const pid_t pid = startChild(dir.path(), "stall", ChildOptions{throwOn, StallAfter});
            ASSERT_GT(pid, 0);
            for (int i = 0; i < 20000 && readLog(logPath).stalled.size() < static_cast<size_t>(start); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status));
            ASSERT_EQ(readLog(logPath).stalled.size(), static_cast<size_t>(start)) << "start " << start;
        }
        const pid_t last = startChild(dir.path(), "recover", ChildOptions{throwOn, 0});
        ASSERT_GT(last, 0);
        int status = 0;
        ::waitpid(last, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the store was not emptied at the fourth start";

        const Log log = readLog(logPath);
        for (int p = 1; p <= Stored; ++p) {
            if (p == throwOn) {
                EXPECT_EQ(log.handled.count(p), static_cast<size_t>(Kills)) << p;
                EXPECT_EQ(log.done.count(p), 0u) << p;
                continue;
            }
            EXPECT_EQ(log.done.count(p), 1u) << "event " << p;
            EXPECT_EQ(log.handled.count(p), 1 + log.stalled.count(p)) << "event " << p;
        }
        QVNetLmdbPersistence queue;
        ASSERT_TRUE(queue.initialize(QVNetID(QueueName), dir.path(), 1024, 5000, 1000, 0, 0));
        EXPECT_TRUE(queue.allSequenceNumbers().empty());
        if (throwOn) {
            const unsigned seq = seqs[static_cast<size_t>(throwOn - 1)];
            EXPECT_EQ(queue.setAsideSequenceNumbers(), std::set<unsigned>{seq});
            std::string data, reason;
            unsigned count = 0;
            ASSERT_TRUE(queue.getSetAside(seq, data, reason, count));
            EXPECT_EQ(count, static_cast<unsigned>(Kills));
            EXPECT_EQ(log.alerts, std::vector<int>{static_cast<int>(seq)});
        } else {
            EXPECT_TRUE(queue.setAsideSequenceNumbers().empty());
            EXPECT_TRUE(log.alerts.empty());
        }
    }
}

} // namespace
