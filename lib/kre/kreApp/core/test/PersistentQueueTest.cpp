#include "DispatcherTestSupport.h"

#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <app/base/test/PersistenceTestSupport.h>
#include <toolkit/QVBinHeader.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kre::app::core;
using namespace evtest;

namespace {

struct EnvGuard {
    EnvGuard(const char* name, const char* value) : _name(name)
    {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() { ::unsetenv(_name); }
    const char* _name;
};

struct PersistentQueue : ::testing::Test {
    void SetUp() override
    {
        App::discardPostThreadEnvStartHooks();
        App::resetShutdown();
        ::unsetenv("KREAPP_EVENTQUEUE_INIT_NUM_RECS");
        ::unsetenv("KREAPP_EVENTQUEUE_RESIZE_INC");
        kre::app::proc::Manager::instance().reset();
    }
    void TearDown() override { App::discardPostThreadEnvStartHooks(); }

    std::vector<std::string> errors(const QVScopedLogCapture& log) const
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.priority <= QVLog::Error) out.push_back(r.text);
        return out;
    }
    std::vector<std::string> at(const QVScopedLogCapture& log, QVLog::Priority p) const
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.priority == p) out.push_back(r.text);
        return out;
    }

    TempDir dir;
    TestDispatcher dispatcher{"disp"};
};

TEST_F(PersistentQueue, SetUpWithDefaultsAndTheStandardName)
{
    App::storageMgrPtr()->setPersistencePath(dir.path());
    QVScopedLogCapture log;
    ASSERT_TRUE(dispatcher.initializePersistence());
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/dispEventQueue"));
    const std::string info = dispatcher.persistencePtr()->getInfoMsg();
    EXPECT_NE(info.find("of {5000}"), std::string::npos) << info;
    EXPECT_NE(info.find("Record size {1024}"), std::string::npos) << info;
    EXPECT_NE(info.find("Increment {1000}"), std::string::npos) << info;
    const auto debug = at(log, QVLog::Debug);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "Initialized event queue persistence: Name {dispEventQueue}; Path {" + dir.path() + "}");
    // The replay hook is registered with medium priority and replays an empty store.
    log.clear();
    EXPECT_EQ(App::runPostThreadEnvStartHooks(), 1u);
    EXPECT_EQ(at(log, QVLog::Debug).back(), "Recovered and dispatched 0 persisted events");
}

TEST_F(PersistentQueue, RecordCountsFromTheEnvironment)
{
    struct Case {
        const char* records;
        const char* increment;
        const char* expectRecords;
        const char* expectIncrement;
        size_t warnings;
    } cases[] = {
        {"200", nullptr, "of {200}", "Increment {1000}", 0},
        {"0", "-3", "of {5000}", "Increment {1000}", 2},
        {"-1", "50", "of {5000}", "Increment {50}", 1},
        {"abc", nullptr, "of {5000}", "Increment {1000}", 1},
    };
    for (const Case& c : cases) {
        TempDir d;
        EnvGuard a("KREAPP_EVENTQUEUE_INIT_NUM_RECS", c.records);
        EnvGuard b("KREAPP_EVENTQUEUE_RESIZE_INC", c.increment);
        QVScopedLogCapture log;
        TestDispatcher disp("envdisp");
        ASSERT_TRUE(disp.initializePersistence(d.path(), "q"));
        const std::string info = disp.persistencePtr()->getInfoMsg();
        EXPECT_NE(info.find(c.expectRecords), std::string::npos) << c.records << " " << info;
        EXPECT_NE(info.find(c.expectIncrement), std::string::npos) << info;
        EXPECT_EQ(at(log, QVLog::Warning).size(), c.warnings) << c.records;
        App::discardPostThreadEnvStartHooks();
    }
}

TEST_F(PersistentQueue, FailedSetUpRegistersNoReplay)
{
    const std::string file = dir.path() + "/not-a-dir";
    std::ofstream(file) << "x";
    QVScopedLogCapture log;
    EXPECT_FALSE(dispatcher.initializePersistence(file, "q"));
    const auto e = errors(log);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(), "Failed to initialize event queue persistence: Name {q}; Path {" + file + "}");
    EXPECT_EQ(App::runPostThreadEnvStartHooks(), 0u);
}

// Stores an image written the way the dispatcher implementations write them.
unsigned store(TestDispatcher& d, const std::string& bytes)
{
    return d.persistencePtr()->persist(bytes.data(), bytes.size());
}

std::string image(int payload)
{
    PersistentEvent::OutputStream out;
    out << static_cast<std::int32_t>(payload);
    return out.asString();
}

TEST_F(PersistentQueue, ReplayInOrderSkipsEmptyKeepsFailuresDiscardsHandled)
{
    ASSERT_TRUE(dispatcher.initializePersistence(dir.path(), "q"));
    const unsigned a = store(dispatcher, image(1));
    const unsigned empty = store(dispatcher, "");
    const unsigned fails = store(dispatcher, image(2));
    const unsigned b = store(dispatcher, image(3));
    dispatcher.onRecover = [&](QVMemoryBufferIBinStream&, unsigned seq) {
        if (seq == fails) return false;
        dispatcher.unpersistEvent(seq);  // handled at once
        return true;
    };
    QVScopedLogCapture log;
    EXPECT_EQ(App::runPostThreadEnvStartHooks(), 1u);
    EXPECT_EQ(dispatcher.recovered, (std::vector<unsigned>{a, fails, b}));
    EXPECT_EQ(errors(log),
              (std::vector<std::string>{
                  "Could not recover event with seqnum {" + std::to_string(empty) +
                      "} from persistence event storage: msgSize is 0",
                  "Failed to recover event with seqnum {" + std::to_string(fails) +
                      "} from persistence event storage"}));
    EXPECT_EQ(at(log, QVLog::Debug).back(), "Recovered and dispatched 2 persisted events");
    EXPECT_EQ(dispatcher.persistencePtr()->allSequenceNumbers(), (std::set<unsigned>{empty, fails}));
}

TEST_F(PersistentQueue, UnreadableRecordsAreSetAsideAndReplayGoesOn)
{
    ASSERT_TRUE(dispatcher.initializePersistence(dir.path(), "q"));
    // A stream header cut short: the signature and 10 of its 12 further bytes.
    std::string cut(QVBaseInternal::BIN_HEADER_SIGNATURE, QVBaseInternal::BIN_HEADER_SIGNATURE_SIZE);
    cut.append(10, '\0');
    const unsigned bad = store(dispatcher, cut);
    const unsigned throws = store(dispatcher, image(7));
    const unsigned good = store(dispatcher, image(8));
    dispatcher.onRecover = [&](QVMemoryBufferIBinStream& in, unsigned seq) -> bool {
        if (seq == throws) {
            std::int32_t v;
            std::string s;
            in >> v >> s;  // reads past the end
        }
        dispatcher.unpersistEvent(seq);
        return true;
    };
    QVScopedLogCapture log;
    App::runPostThreadEnvStartHooks();
    EXPECT_EQ(dispatcher.recovered, (std::vector<unsigned>{throws, good}));
    const auto e = errors(log);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].rfind("Set aside event with seqnum {" + std::to_string(bad) + "}", 0), 0u) << e[0];
    EXPECT_NE(e[0].find("stream header cut short"), std::string::npos);
    EXPECT_EQ(e[1].rfind("Set aside event with seqnum {" + std::to_string(throws) + "}", 0), 0u) << e[1];
    EXPECT_EQ(at(log, QVLog::Debug).back(), "Recovered and dispatched 1 persisted events");
    EXPECT_TRUE(dispatcher.persistencePtr()->allSequenceNumbers().empty());
    EXPECT_EQ(dispatcher.persistencePtr()->setAsideSequenceNumbers(), (std::set<unsigned>{bad, throws}));
}

// The count grows with each hand-over to the handler: a record whose handler
// throws is set aside at the fourth start, one that the replays hand on but
// whose delivery never comes (the process died first) keeps its count.
TEST_F(PersistentQueue, HandOversNotStartsCountTowardsTheSetAside)
{
    unsigned throws = 0;
    unsigned unreached = 0;
    for (int start = 1; start <= 4; ++start) {
        TestDispatcher d("disp");
        ASSERT_TRUE(d.initializePersistence(dir.path(), "q"));
        if (start == 1) {
            throws = store(d, image(5));
            unreached = store(d, image(6));
        }
        Receiver<31> failing("failing");
        failing.throwOnEvent = true;
        TrivialEnv trivial;
        HeldEnv held;  // dropped unrun
        d.onRecover = [&](QVMemoryBufferIBinStream&, unsigned seq) {
            EventPtr e(new TEvent<31>, QVExplicitInit());
            return d.enqueue(e, failing, seq == throws ? static_cast<ThreadEnvironment&>(trivial) : held, 0, seq);
        };
        DispatchOn on;
        QVScopedLogCapture log;
        App::runPostThreadEnvStartHooks();
        const auto queue = d.persistencePtr();
        EXPECT_EQ(queue->replayCount(unreached), 0u) << start;
        if (start <= 3) {
            EXPECT_EQ(d.recovered, (std::vector<unsigned>{throws, unreached})) << start;
            EXPECT_EQ(queue->replayCount(throws), static_cast<unsigned>(start));
            EXPECT_EQ(failing.specific, 1) << start;
            EXPECT_TRUE(queue->setAsideSequenceNumbers().empty()) << start;
        } else {
            EXPECT_EQ(d.recovered, std::vector<unsigned>{unreached});
            const auto e = errors(log);
            ASSERT_EQ(e.size(), 1u);
            EXPECT_NE(e[0].find("replayed 3 times without being handled"), std::string::npos) << e[0];
            EXPECT_EQ(queue->setAsideSequenceNumbers(), std::set<unsigned>{throws});
            EXPECT_EQ(queue->allSequenceNumbers(), std::set<unsigned>{unreached});
            const auto alerts = kre::app::proc::Manager::instance().records();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_TRUE(alerts[0].raised);
            EXPECT_EQ(alerts[0].issueName, "PersistedEventSetAside");
        }
    }
}

// A record read back whole whose hand-on fails is the delivery's failure,
// not the record's: it stays stored for the next start.
TEST_F(PersistentQueue, AFailedHandOnLeavesTheRecordStored)
{
    struct ThrowingEnv : ThreadEnvironment {
        bool isTrivial() const override { return false; }
        bool enqueue(const RWFunctor0&, const EventPriority&, int) override
        {
            throw std::runtime_error("no room");
        }
    } env;
    ASSERT_TRUE(dispatcher.initializePersistence(dir.path(), "q"));
    const unsigned seq = store(dispatcher, image(9));
    Receiver<32> receiver("r");
    dispatcher.onRecover = [&](QVMemoryBufferIBinStream& in, unsigned s) {
        std::int32_t payload = 0;
        in >> payload;
        EventPtr e(new TEvent<32>, QVExplicitInit());
        return dispatcher.enqueue(e, receiver, env, 0, s);
    };
    QVScopedLogCapture log;
    EXPECT_THROW(dispatcher.recoverPersistedEvents(), std::runtime_error);
    EXPECT_EQ(dispatcher.persistencePtr()->allSequenceNumbers(), std::set<unsigned>{seq});
    EXPECT_TRUE(dispatcher.persistencePtr()->setAsideSequenceNumbers().empty());
    EXPECT_TRUE(errors(log).empty());
}

TEST_F(PersistentQueue, GrowthIsLoggedOncePerGrowth)
{
    EnvGuard a("KREAPP_EVENTQUEUE_INIT_NUM_RECS", "2");
    EnvGuard b("KREAPP_EVENTQUEUE_RESIZE_INC", "2");
    ASSERT_TRUE(dispatcher.initializePersistence(dir.path(), "q"));
    QVScopedLogCapture log;
    for (int i = 0; i < 5; ++i) store(dispatcher, image(i));
    const auto info = at(log, QVLog::Info);
    ASSERT_EQ(info.size(), 2u);
    for (const auto& t : info) EXPECT_EQ(t.rfind("Resizing persistent event queue: Name {q}; Info: {Name {q}", 0), 0u) << t;
}

TEST_F(PersistentQueue, DeliveryDiscardsOnlyAfterTheHandlerReturned)
{
    ASSERT_TRUE(dispatcher.initializePersistence(dir.path(), "q"));
    Receiver<30> ok("ok");
    Receiver<30> bad("bad");
    bad.throwOnEvent = true;
    TrivialEnv trivial;
    HeldEnv held;
    auto stored = [&] { return dispatcher.persistencePtr()->allSequenceNumbers(); };
    EventPtr e(new TEvent<30>, QVExplicitInit());

    unsigned s1 = store(dispatcher, "a");
    dispatcher.enqueue(e, ok, trivial, 0, s1);  // dispatch off: stays
    EXPECT_TRUE(stored().count(s1));
    DispatchOn on;
    dispatcher.enqueue(e, ok, trivial, 0, s1);
    EXPECT_FALSE(stored().count(s1));

    unsigned s2 = store(dispatcher, "b");
    unsigned s3 = store(dispatcher, "c");
    dispatcher.enqueue(e, bad, trivial, 0, s2);
    dispatcher.enqueue(e, bad, held, 0, s3);
    held.runAll();
    EXPECT_EQ(stored(), (std::set<unsigned>{s2, s3}));
    EXPECT_EQ(App::shutdownRequests(), 2);

    unsigned s4 = store(dispatcher, "d");
    dispatcher.enqueue(e, ok, held, 0, s4);
    EXPECT_TRUE(stored().count(s4));
    held.runAll();
    EXPECT_FALSE(stored().count(s4));
    // Id 0 is never discarded.
    dispatcher.enqueue(e, ok, trivial, 0, 0);
    EXPECT_EQ(stored(), (std::set<unsigned>{s2, s3}));
}

TEST_F(PersistentQueue, WithoutAStoreNothingHappens)
{
    QVScopedLogCapture log;
    dispatcher.recoverPersistedEvents();
    dispatcher.unpersistEvent(5);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(dispatcher.persistencePtr());
}

} // namespace
