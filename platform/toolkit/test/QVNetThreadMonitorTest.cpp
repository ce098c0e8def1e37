#include <toolkit/QVLog.h>
#include <toolkit/QVNetThreadMonitor.h>
#include <toolkit/QVStackTrace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class QVNetThreadMonitorConcurrency : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        QVNetThreadMonitor& m = QVNetThreadMonitor::instance();
        m.stop();
        m.clear();
        m.setThreadTimeout(QVNetThreadMonitor::DefaultTimeout);
    }
    QVNetThreadMonitor& monitor = QVNetThreadMonitor::instance();
};

TEST_F(QVNetThreadMonitorConcurrency, RegisteredThreadsCountTheirReports)
{
    EXPECT_EQ(&monitor, &QVNetThreadMonitor::instance());
    const auto self = std::this_thread::get_id();
    EXPECT_FALSE(monitor.isRegistered(self));
    EXPECT_EQ(monitor.heartbeat(), QVNetThreadMonitor::DefaultTimeout) << "answered, not counted";
    EXPECT_EQ(monitor.heartbeats(self), 0u);

    monitor.registerThread("main");
    monitor.heartbeat();
    monitor.heartbeat();
    ASSERT_EQ(monitor.threads().size(), 1u);
    EXPECT_EQ(monitor.threads()[0].name, "main");
    EXPECT_EQ(monitor.heartbeats(self), 2u);

    monitor.registerThread("again");
    EXPECT_EQ(monitor.threads()[0].name, "again");
    EXPECT_EQ(monitor.heartbeats(self), 0u) << "a new registration counts anew";

    std::thread other([&] { monitor.registerThread(""); });
    other.join();
    EXPECT_EQ(monitor.threads().size(), 2u);

    monitor.unregisterThread();
    EXPECT_FALSE(monitor.isRegistered(self));
    EXPECT_EQ(monitor.threads().size(), 1u);
}

TEST_F(QVNetThreadMonitorConcurrency, TimeoutIsConfigurableAndAnsweredByHeartbeat)
{
    EXPECT_EQ(monitor.threadTimeout(), QVNetTimeValue(60, 0));
    monitor.setThreadTimeout(QVNetTimeValue(10, 250000));
    EXPECT_EQ(monitor.threadTimeout().seconds(), 10);
    EXPECT_EQ(monitor.threadTimeout().microseconds(), 250000);
    EXPECT_EQ(monitor.heartbeat(), QVNetTimeValue(10, 250000));
    // Kept in one word: the values come back as given, or the same span.
    const std::pair<QVNetTimeValue, QVNetTimeValue> kept[] = {
        {{0, 0}, {0, 0}},           {{0, 3999}, {0, 3999}}, {{59, 999999}, {59, 999999}},
        {{120, 500}, {120, 500}},   {{86400, 1}, {86400, 1}}, {{0, 2500000}, {2, 500000}},
    };
    for (const auto& [given, answered] : kept) {
        monitor.setThreadTimeout(given);
        EXPECT_EQ(monitor.threadTimeout(), answered) << given.seconds() << " s " << given.microseconds() << " us";
    }
    EXPECT_FALSE(monitor.isStarted());
    monitor.start();
    monitor.start();
    EXPECT_TRUE(monitor.isStarted());
    monitor.stop();
    EXPECT_FALSE(monitor.isStarted());
}

TEST_F(QVNetThreadMonitorConcurrency, StalledThreadsAreThoseSilentForLongerThanTheTimeout)
{
    monitor.setThreadTimeout(QVNetTimeValue(0, 20000));
    monitor.registerThread("quiet");
    EXPECT_TRUE(monitor.stalledThreads().empty());
    std::this_thread::sleep_for(40ms);
    ASSERT_EQ(monitor.stalledThreads().size(), 1u);
    EXPECT_EQ(monitor.stalledThreads()[0].name, "quiet");
    monitor.heartbeat();
    EXPECT_TRUE(monitor.stalledThreads().empty());
    monitor.unregisterThread();
}

TEST_F(QVNetThreadMonitorConcurrency, ARunningMonitorLogsAStalledThread)
{
    QVScopedLogCapture capture;
    monitor.setThreadTimeout(QVNetTimeValue(0, 10000));
    std::thread quiet([&] { monitor.registerThread("quiet"); });
    quiet.join();
    monitor.start();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool warned = false;
    while (!warned && std::chrono::steady_clock::now() < deadline) {
        for (const QVLogRecord& r : capture.records()) {
            warned = warned || (r.priority == QVLog::Warning && r.text.rfind("thread {quiet} has not reported for ", 0) == 0);
        }
        std::this_thread::sleep_for(1ms);
    }
    monitor.stop();
    EXPECT_TRUE(warned);
}

// Threads report while others register, read and start afresh: every
// report of a registered thread is counted, none of an unregistered one,
// and a thread registered again after the monitor forgot it counts anew.
TEST_F(QVNetThreadMonitorConcurrency, ReportsOfManyThreadsAreEachCounted)
{
    constexpr int Threads = 4;
    constexpr unsigned long Reports = 20000;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread::id> ids(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = std::this_thread::get_id();
            // Odd threads never register: their reports count nowhere.
            if (t % 2 == 0) monitor.registerThread("worker " + std::to_string(t));
            ++ready;
            while (!go.load()) std::this_thread::yield();
            for (unsigned long i = 0; i < Reports; ++i) monitor.heartbeat();
        });
    }
    while (ready.load() < Threads) std::this_thread::yield();
    go.store(true);
    // Meanwhile: registrations of this thread and reads of everyone's.
    for (int i = 0; i < 200; ++i) {
        monitor.registerThread("reader");
        (void)monitor.threads();
        (void)monitor.stalledThreads();
        monitor.unregisterThread();
    }
    for (auto& t : threads) t.join();
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(monitor.heartbeats(ids[t]), t % 2 == 0 ? Reports : 0u) << t;
        EXPECT_EQ(monitor.isRegistered(ids[t]), t % 2 == 0) << t;
    }

    monitor.registerThread("main");
    monitor.heartbeat();
    monitor.clear();
    monitor.heartbeat();
    EXPECT_FALSE(monitor.isRegistered(std::this_thread::get_id())) << "forgotten, not brought back by a report";
    monitor.registerThread("main");
    monitor.heartbeat();
    EXPECT_EQ(monitor.heartbeats(std::this_thread::get_id()), 1u);
    monitor.unregisterThread();
    monitor.heartbeat();
    EXPECT_EQ(monitor.heartbeats(std::this_thread::get_id()), 0u);
}

TEST(QVStackTrace, DescribesTheCallingStack)
{
    const QVStackTrace trace;
    EXPECT_GT(trace.depth(), 1u);
    const std::string text = trace.asString();
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, trace.depth());
}

} // namespace
