// Events queued through the dispatcher onto a thread environment of
// low-latency workers.
#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <kre/kreApp/core/EventT.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <ZV/utility/core/test-support/ThreadCount.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using namespace std::chrono_literals;

namespace {
class NumberedEvent;
}

template <>
struct kre::app::core::EventClassName<NumberedEvent> {
    static constexpr const char* text = "NumberedEvent";
};

namespace {

class NumberedEvent : public EventT<NumberedEvent, Event> {
public:
    NumberedEvent(int producer_, int number_) : producer(producer_), number(number_) {}
    int producer;
    int number;
};

class NumberedHandler : public SpecificEventHandler<NumberedEvent> {
public:
    NumberedHandler()
    {
        setName("numbered");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const NumberedEvent& e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(e.producer, e.number);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    std::vector<std::thread::id> threads;
};

TEST(LowLatencyEnvironmentConcurrency, EventsFromTwoProducersReachTheHandlerInTheirOrder)
{
    QVScopedLogCapture quiet(QVLog::Warning);
    constexpr int PerProducer = 2000;
    Event::enableDispatch();
    NumberedHandler handler;
    auto* env = new LowLatencyThreadEnvironment(1, 256);
    ThreadEnvironmentPtr envPtr(env, QVExplicitInit());
    env->start();
    {
        DirectedDispatcher dispatcher("lowLatency", envPtr);
        dispatcher.addHandler(handler, 0);
        std::vector<std::thread> producers;
        for (int p = 0; p < 2; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < PerProducer; ++i) {
                    EventPtr e(new NumberedEvent(p, i), QVExplicitInit());
                    dispatcher.dispatchEvent(e);
                }
            });
        }
        for (auto& t : producers) t.join();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (env->size() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        env->stop();
    }
    Event::disableDispatch();
    std::lock_guard<std::mutex> lock(handler.mutex);
    ASSERT_EQ(handler.seen.size(), static_cast<size_t>(2 * PerProducer));
    int next[2] = {0, 0};
    for (const auto& [p, i] : handler.seen) {
        EXPECT_EQ(i, next[p]) << "producer " << p;
        next[p] = i + 1;
    }
    for (const std::thread::id& id : handler.threads) {
        EXPECT_EQ(id, handler.threads.front()) << "one worker";
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

using zvtest::threadsInProcess;

// An environment given up before it starts ends its workers' threads.
template <class Environment>
void expectNeverStartedEnvironmentEndsItsWorkers(bool stopFirst)
{
    const size_t before = threadsInProcess();
    {
        Environment env(2, 8);
        EXPECT_EQ(threadsInProcess(), before + 2);
        if (stopFirst) env.stop();
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (threadsInProcess() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(threadsInProcess(), before);
}

TEST(WorkerEnvironmentConcurrency, NeverStartedEnvironmentEndsItsWorkers)
{
    QVScopedLogCapture quiet(QVLog::Warning);
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed");
        expectNeverStartedEnvironmentEndsItsWorkers<LowLatencyThreadEnvironment>(stopFirst);
        expectNeverStartedEnvironmentEndsItsWorkers<WorkerThreadEnvironment<NewThreadTraits>>(stopFirst);
    }
}

} // namespace
