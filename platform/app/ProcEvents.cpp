#include <app/ProcEvents.h>

#include <app/NetLoop.h>
#include <app/base/App.h>

namespace kre::app::proc {

namespace {

struct HeartbeatState {
    std::mutex lock;
    unsigned int interval = 0;
    // Each start begins a new generation; timers of an older one end.
    unsigned long generation = 0;
};
HeartbeatState& heartbeat()
{
    static HeartbeatState state;
    return state;
}

void scheduleBeat(unsigned long generation, unsigned int interval)
{
    kre::app::core::App::netLoop().callbackAfterDelay(interval, [generation, interval](const auto&) {
        {
            std::lock_guard<std::mutex> g(heartbeat().lock);
            if (heartbeat().generation != generation || heartbeat().interval == 0) return;
        }
        kre::app::core::App::handleEvent(kre::app::core::EventPtr(new HeartbeatEvent, QVExplicitInit()));
        scheduleBeat(generation, interval);
    });
}

std::mutex g_markDownLock;
MarkDown::Function& markDownFunction()
{
    static MarkDown::Function f;
    return f;
}

bool notify(bool available, bool transientOnly, const RWCString& lineName, RWCString& report)
{
    Manager::instance().setAvailable(available);
    MarkDown::Function f;
    {
        std::lock_guard<std::mutex> g(g_markDownLock);
        f = markDownFunction();
    }
    report = RWCString();
    return f ? f(transientOnly, lineName, report) : true;
}

} // namespace

void Heartbeat::start(unsigned int intervalMs)
{
    unsigned long generation;
    {
        std::lock_guard<std::mutex> g(heartbeat().lock);
        heartbeat().interval = intervalMs;
        generation = ++heartbeat().generation;
    }
    if (intervalMs != 0) scheduleBeat(generation, intervalMs);
}

void Heartbeat::stop()
{
    std::lock_guard<std::mutex> g(heartbeat().lock);
    heartbeat().interval = 0;
    ++heartbeat().generation;
}

unsigned int Heartbeat::intervalMs()
{
    std::lock_guard<std::mutex> g(heartbeat().lock);
    return heartbeat().interval;
}

void MarkDown::clientNotificationCB(const Function& function)
{
    std::lock_guard<std::mutex> g(g_markDownLock);
    markDownFunction() = function;
}

bool MarkDown::markDown(bool transientOnly, const RWCString& lineName, RWCString& report)
{
    return notify(false, transientOnly, lineName, report);
}

bool MarkDown::markUp(bool transientOnly, const RWCString& lineName, RWCString& report)
{
    return notify(true, transientOnly, lineName, report);
}

} // namespace kre::app::proc
