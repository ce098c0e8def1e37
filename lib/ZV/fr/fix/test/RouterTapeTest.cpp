// Tape settings, memory-limit events and the queued-message alert.
#include "RouterTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kre::router::vumo::test {
namespace {

using kre::app::proc::AlertEvent;
using kre::app::proc::HeartbeatEvent;
using kre::app::proc::MemoryLimitEvent;
using kre::app::proc::Message;

class RouterTape : public RouterFixture {
protected:
    bool initTape(const std::string& tape, const std::string& lines = "<FixRtrTestLine name=\"A\"/>")
    {
        return init("<ZuvEvozor/>", lines, tape);
    }
    void memory(double pct) { App::handleEvent(EventPtr(new MemoryLimitEvent(pct, "900", "1000"), QVExplicitInit())); }
};

TEST_F(RouterTape, TapeSettingsAreCheckedAtInitialisation)
{
    const struct {
        const char* tape;
        bool ok;
        const char* error;
    } cases[] = {
        {"", true, nullptr},
        {"<Tape enableTapeMode=\"ProcessMemoryBased\"/>", true, nullptr},
        {"<Tape enableTapeMode=\"aggressive\"/>", false, "Failed to initialize ZuvEvozor. Invalid enableTapeMode =aggressive Configured"},
        {"<Tape/>", false, "Failed to initialize ZuvEvozor. Invalid enableTapeMode = Configured"},
        {"<Tape enableTapeMode=\"Aggressive\" maxPmapMemoryPerConnectionInMB=\"63\"/>", false,
         "Failed to initialize ZuvEvozor. maxPmapMemoryPerConnectionInMB=63 is too low for process wide settings. "
         "Configure a value atleast higher than 64"},
        {"<Tape enableTapeMode=\"Aggressive\" maxPmapMemoryPerConnectionInMB=\"64\"/>", true, nullptr},
        {"<Tape enableTapeMode=\"Aggressive\" maxPmapMemoryPerConnectionInMB=\"abc\"/>", true, nullptr},
    };
    for (const auto& c : cases) {
        QVScopedLogCapture log;
        EXPECT_EQ(initTape(c.tape), c.ok) << c.tape;
        if (c.error) {
            EXPECT_EQ(log.texts().at(0), c.error);
        }
        EXPECT_FALSE(router().adaptiveTape()) << "adaptive tape is disabled by default";
    }
}

TEST_F(RouterTape, StatusShowsTheDefaults)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", ""));
    const std::string status = router().statusAdmin("status", args({})).std();
    EXPECT_EQ(status.substr(0, status.find("Connections:")),
              "ZuvEvozor Mode: Resource\nAlertThreshold: 5000\n\nTapeConnectionProperties enableTapeMode=\n"
              " processMemoryLimitPctCheckpoint= 0\n maxPmapMemoryPerConnectionInMB=64\n");
}

TEST_F(RouterTape, AggressiveModeIsAdaptiveFromTheStartWhenAllowed)
{
    AdaptiveTapeDisabled = false;
    ASSERT_TRUE(initTape("<Tape enableTapeMode=\"Aggressive\"/>"));
    EXPECT_TRUE(router().adaptiveTape());
    ASSERT_TRUE(initTape("<Tape enableTapeMode=\"ProcessMemoryBased\"/>"));
    EXPECT_FALSE(router().adaptiveTape());
    AdaptiveTapeDisabled = true;
}

TEST_F(RouterTape, MemoryLimitFreesFirstWithMaxThenWithMin)
{
    ASSERT_TRUE(initTape("<Tape enableTapeMode=\"ProcessMemoryBased\" processMemoryLimitPctCheckpoint=\"80\"/>"));
    QVScopedLogCapture log;
    memory(79.9);
    EXPECT_TRUE(line("A")->freeCalls().empty());
    EXPECT_EQ(log.texts().back(), "Received app::proc::MemoryLimitEvent with percentage=79 is lower than minimum "
                                  "processMemoryLimitPctCheckpoint configured =80 . This app::proc::MemoryLimitEvent "
                                  "is discarded");
    memory(80.0);
    memory(95.5);
    EXPECT_EQ(line("A")->freeCalls(), (std::vector<PmapLimitValue>{MaxLimit, MinLimit}));
    EXPECT_TRUE(router().adaptiveTape());
    const auto alerts = _recorder->of<AlertEvent>();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]->name(), "Tape Envoked based on ProcessMemory Usage");
    EXPECT_EQ(alerts[0]->description(), "Currently_Used_Process_Memory_percentage_80%_equal_to_900_MB"
                                        "_Total_Memory_To_Be_Free_By_Tape_8_MBThe_memory_limit_is 1000_MB\n");
    EXPECT_EQ(alerts[0]->severity(), Message::Major);
}

TEST_F(RouterTape, MemoryLimitIgnoredWithoutACheckpoint)
{
    ASSERT_TRUE(initTape(""));
    // The first dispatch of the event type in a process logs the
    // framework's own line.
    memory(99);
    QVScopedLogCapture log;
    memory(99);
    EXPECT_TRUE(line("A")->freeCalls().empty());
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(RouterTape, QueuedMessageAlertRaisedRepeatedAndClearedBelowTheThreshold)
{
    ASSERT_TRUE(initTape("", "<FixRtrTestLine name=\"A\"/><FixRtrTestLine name=\"Quiet\"/>"));
    const struct {
        unsigned long queued;
        int severity;  // -1: no alert
    } beats[] = {{6000, Message::Major}, {7000, Message::Major}, {5000, -1}, {4000, Message::Cleared}, {4000, -1}};
    for (const auto& b : beats) {
        _recorder->clear();
        line("A")->setQueued(b.queued);
        App::handleEvent(EventPtr(new HeartbeatEvent, QVExplicitInit()));
        const auto alerts = _recorder->of<AlertEvent>();
        if (b.severity < 0) {
            EXPECT_TRUE(alerts.empty()) << b.queued;
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u) << b.queued;
        EXPECT_EQ(alerts[0]->component(), "FixRouter");
        EXPECT_EQ(alerts[0]->name(), "A~Queued_message_count_too_high");
        EXPECT_EQ(alerts[0]->description(), "Connection_has_" + std::to_string(b.queued) + "_queued_messages");
        EXPECT_EQ(alerts[0]->severity(), b.severity);
    }
}

// Many memory-limit events at once: only the one that turns the adaptive
// tape on frees with MaxLimit.
TEST_F(RouterTape, ConcurrencyOneMaxLimitFreeAmongSimultaneousEvents)
{
    ASSERT_TRUE(initTape("<Tape enableTapeMode=\"ProcessMemoryBased\" processMemoryLimitPctCheckpoint=\"50\"/>"));
    QVScopedLogCapture log(QVLog::Error);
    constexpr int Threads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&] {
            MemoryLimitEvent event(90, "1", "2");
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            router().handleSpecificEvent(event);
        });
    }
    for (auto& t : threads) t.join();
    const auto calls = line("A")->freeCalls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(Threads));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), MaxLimit), 1);
}

} // namespace
} // namespace kre::router::vumo::test
