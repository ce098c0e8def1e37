// Event delivery: typed dispatch of a cached class, the dispatcher's inline
// path on a trivial environment.
#include <benchmark/benchmark.h>

#include <app/DirectedDispatcher.h>
#include <kre/kreApp/core/EventT.h>

using namespace kre::app::core;

namespace {

class BenchEvent : public EventT<BenchEvent, Event> {};

class BenchHandler : public SpecificEventHandler<BenchEvent> {
public:
    BenchHandler()
    {
        setName("bench");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const BenchEvent&) override { ++count; }
    long count = 0;
};

void BM_TypedDispatchCached(benchmark::State& state)
{
    Event::enableDispatch();
    BenchHandler handler;
    EventPtr event(new BenchEvent, QVExplicitInit());
    event->dispatchToHandler(handler);  // caches the class
    for (auto _ : state) {
        event->dispatchToHandler(handler);
        benchmark::DoNotOptimize(handler.count);
    }
    Event::disableDispatch();
}
BENCHMARK(BM_TypedDispatchCached);

void BM_DispatcherInline(benchmark::State& state)
{
    Event::enableDispatch();
    BenchHandler handler;
    ThreadEnvironmentPtr env;
    env.reset(new TrivialThreadEnvironment);
    DirectedDispatcher dispatcher("bench", env);
    dispatcher.addHandler(handler, 0);
    EventPtr event(new BenchEvent, QVExplicitInit());
    for (auto _ : state) {
        dispatcher.dispatchEvent(event);
        benchmark::DoNotOptimize(handler.count);
    }
    Event::disableDispatch();
}
BENCHMARK(BM_DispatcherInline);

} // namespace

template <>
struct kre::app::core::EventClassName<BenchEvent> {
    static constexpr const char* text = "BenchEvent";
};

BENCHMARK_MAIN();
