#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <kre/kreApp/core/EventT.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kre::app::core;

namespace {
class CountedEvent;
class OtherEvent;
}

template <>
struct kre::app::core::EventClassName<CountedEvent> {
    static constexpr const char* text = "CountedEvent";
};
template <>
struct kre::app::core::EventClassName<OtherEvent> {
    static constexpr const char* text = "OtherEvent";
};

namespace {

class CountedEvent : public EventT<CountedEvent, Event> {
public:
    int producer = 0;
    int sequence = 0;
};
class OtherEvent : public EventT<OtherEvent, Event> {};

class CountingHandler : public SpecificEventHandler<CountedEvent> {
public:
    explicit CountingHandler(int producers) : last(producers, 0)
    {
        setName("counting");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const CountedEvent& e) override
    {
        // One worker per handler: its events arrive in order per producer.
        if (e.sequence != last[e.producer] + 1) ++outOfOrder;
        last[e.producer] = e.sequence;
        handled.fetch_add(1, std::memory_order_release);
    }
    std::vector<int> last;
    int outOfOrder = 0;
    std::atomic<int> handled{0};
};

struct DispatchOn {
    DispatchOn() { Event::enableDispatch(); }
    ~DispatchOn() { Event::disableDispatch(); }
};

TEST(DirectedDispatcherTest, OnlyHandlersOfTheEventsTypeReceiveIt)
{
    DispatchOn on;
    CountingHandler a(1), b(1);
    ThreadEnvironmentPtr env;
    env.reset(new TrivialThreadEnvironment);
    DirectedDispatcher d("d", env);
    d.addHandler(a, 0);
    d.addHandler(b, 1);
    EventPtr e(new CountedEvent, QVExplicitInit());
    static_cast<CountedEvent&>(*e).sequence = 1;
    d.dispatchEvent(e);
    EventPtr other(new OtherEvent, QVExplicitInit());
    d.dispatchEvent(other);
    EventPtr none;
    d.dispatchEvent(none);
    EXPECT_EQ(a.handled, 1);
    EXPECT_EQ(b.handled, 1);
    EXPECT_EQ(e->references(), 1);
}

TEST(DispatcherConcurrency, ManyProducersOneDispatcher)
{
    DispatchOn on;
    constexpr int Producers = 4;
    constexpr int PerProducer = 5000;
    CountingHandler handler(Producers);
    auto* env = new WorkerThreadEnvironment<NewThreadTraits>(2);
    ThreadEnvironmentPtr envPtr;
    envPtr.reset(env);
    env->start();
    DirectedDispatcher d("many", envPtr);
    d.addHandler(handler, 0);
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 1; i <= PerProducer; ++i) {
                auto* e = new CountedEvent;
                e->producer = p;
                e->sequence = i;
                EventPtr ptr(e, QVExplicitInit());
                d.dispatchEvent(ptr);
            }
        });
    }
    for (auto& t : producers) t.join();
    for (int i = 0; i < 20000 && handler.handled.load(std::memory_order_acquire) < Producers * PerProducer; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    env->stop();
    EXPECT_EQ(handler.handled.load(), Producers * PerProducer);
    EXPECT_EQ(handler.outOfOrder, 0);
}

} // namespace
