#include <app/Timers.h>

#include <chrono>
#include <ctime>
#include <mutex>

#include <ZV/utility/core/StringConverter.h>
#include <app/NetLoop.h>
#include <app/TimerEvent.h>
#include <app/base/App.h>

namespace kre::app::timer {

namespace {

struct State {
    std::mutex lock;
    // Each start begins a new generation; timers of an older one end.
    unsigned long generation = 0;
    Timers::Clock clock;
};
State& state()
{
    static State s;
    return s;
}

std::int64_t localMsOfDay()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
}

std::int64_t msOfDayNow()
{
    Timers::Clock clock;
    {
        std::lock_guard<std::mutex> g(state().lock);
        clock = state().clock;
    }
    return clock ? clock() : localMsOfDay();
}

bool current(unsigned long generation)
{
    std::lock_guard<std::mutex> g(state().lock);
    return state().generation == generation;
}

// "HH:MM" or "HH:MM:SS" as ms of day.
bool parseTimeOfDay(const std::string& text, std::int64_t& ms)
{
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (count == 3 || part.size() != 2 || part[0] < '0' || part[0] > '9' || part[1] < '0' || part[1] > '9')
            return false;
        parts[count++] = (part[0] - '0') * 10 + (part[1] - '0');
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    ms = ((parts[0] * 60LL + parts[1]) * 60 + parts[2]) * 1000;
    return true;
}

void schedule(unsigned long generation, const Timers::Timer& timer, std::int64_t delayMs)
{
    kre::app::core::App::netLoop().callbackAfterDelay(
        static_cast<unsigned int>(delayMs), [generation, timer](const kre::app::core::QVNetTimer&) {
            if (!current(generation)) return;
            kre::app::core::App::handleEvent(
                kre::app::core::EventPtr(new TimerEvent(RWCString(timer.name)), QVExplicitInit()));
            if (timer.timeOfDay) schedule(generation, timer, Timers::msUntil(timer.msOfDay, msOfDayNow()));
        });
}

} // namespace

bool Timers::parse(const QVHDOMElementPtr& block, std::vector<Timer>& timers, std::string& error)
{
    timers.clear();
    if (!block) return true;
    for (const QVHDOMElementPtr& element : block->getChildElements("Timer")) {
        Timer timer;
        element->getAttribute("name", timer.name);
        std::string delay;
        std::string time;
        const bool hasDelay = element->getAttribute("delay", delay);
        const bool hasTime = element->getAttribute("time", time);
        const std::string which = "Timer {" + timer.name + "}: ";
        if (timer.name.empty()) {
            error = "Timer without a name";
            return false;
        }
        if (hasDelay == hasTime) {
            error = which + "give one of delay and time";
            return false;
        }
        if (hasDelay) {
            if (delay.empty() || delay.find_first_not_of("0123456789") != std::string::npos ||
                !kre::utility::convertFromString(delay.c_str(), timer.delayMs)) {
                error = which + "bad delay {" + delay + "}";
                return false;
            }
        } else {
            timer.timeOfDay = true;
            if (!parseTimeOfDay(time, timer.msOfDay)) {
                error = which + "bad time {" + time + "}";
                return false;
            }
        }
        timers.push_back(timer);
    }
    return true;
}

std::int64_t Timers::msUntil(std::int64_t at, std::int64_t now) noexcept
{
    const std::int64_t ahead = at - now;
    return ahead > 0 ? ahead : ahead + DayMs;
}

bool Timers::start(const QVHDOMElementPtr& block, std::string& error)
{
    std::vector<Timer> timers;
    if (!parse(block, timers, error)) return false;
    start(timers);
    return true;
}

void Timers::start(const std::vector<Timer>& timers)
{
    unsigned long generation;
    {
        std::lock_guard<std::mutex> g(state().lock);
        generation = ++state().generation;
    }
    const std::int64_t now = msOfDayNow();
    for (const Timer& timer : timers)
        schedule(generation, timer, timer.timeOfDay ? msUntil(timer.msOfDay, now) : timer.delayMs);
}

void Timers::stop()
{
    std::lock_guard<std::mutex> g(state().lock);
    ++state().generation;
}

void Timers::setClock(const Clock& clock)
{
    std::lock_guard<std::mutex> g(state().lock);
    state().clock = clock;
}

} // namespace kre::app::timer
