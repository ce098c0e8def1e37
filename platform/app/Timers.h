#pragma once
// The application's named timers, from the configuration's "Timers" block.
// Each timer goes off on the net loop and publishes a TimerEvent with its
// name (App::handleEvent); handlers tell the timers apart by name.
//
//     <Timers>
//       <Timer name="UnsuspendTimer" delay="2000"/>      once, 2000 ms after start
//       <Timer name="MarketOpenTimer" time="09:30"/>     every day at 09:30:00 local time
//       <Timer name="MarketCloseTimer" time="16:00:00"/>
//     </Timers>
//
// A timer has a non-empty name and exactly one of "delay" (milliseconds, a
// whole number) and "time" ("HH:MM" or "HH:MM:SS", 24-hour clock, the
// process's local time zone). A time of day that has passed at start goes
// off first on the next day; a time-of-day timer is set again for the next
// day each time it goes off.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <toolkit/QVXml.h>

namespace kre::app::timer {

class Timers {
public:
    struct Timer {
        std::string name;
        bool timeOfDay = false;
        std::uint32_t delayMs = 0;       // a delay timer's
        std::int64_t msOfDay = 0;        // a time-of-day timer's
    };
    // Milliseconds since local midnight.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t DayMs = 24LL * 60 * 60 * 1000;

    // The block's timers in document order; false, with `error` naming the
    // timer and the fault, when one does not read as above.
    static bool parse(const QVHDOMElementPtr& block, std::vector<Timer>& timers, std::string& error);
    // From `now` to the next `at` (both ms of day); a whole day when equal.
    static std::int64_t msUntil(std::int64_t at, std::int64_t now) noexcept;

    // Schedules the block's timers on the application's net loop; false,
    // scheduling none, when the block does not read. Timers of an earlier
    // start end.
    static bool start(const QVHDOMElementPtr& block, std::string& error);
    static void start(const std::vector<Timer>& timers);
    // Pending timers end without posting.
    static void stop();

    // The time of day the timers go by: local wall-clock time unless a
    // test sets its own (an empty clock restores it).
    static void setClock(const Clock& clock);
};

} // namespace kre::app::timer
