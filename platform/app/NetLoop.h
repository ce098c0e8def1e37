#pragma once
// The application's net loop: timers that run once after a delay, on the
// thread that runs the loop. The loop's clock is the steady clock, or a
// manual one that tests advance (each advance runs the timers that became
// due, in due order, on the advancing thread).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace kre::app::core {

// Names one scheduled callback.
class QVNetTimer {
public:
    explicit QVNetTimer(std::uint64_t id = 0) noexcept : _id(id) {}
    std::uint64_t id() const noexcept { return _id; }

private:
    std::uint64_t _id;
};

class QVNetLoop {
public:
    using Callback = std::function<void(const QVNetTimer&)>;

    // Runs the callback once, delayMs milliseconds from now.
    QVNetTimer callbackAfterDelay(unsigned int delayMs, const Callback& callback);
    // False until the main loop runs.
    bool isLooping() const noexcept;
    void setLooping(bool looping) noexcept;

    // Runs every timer due by the loop's clock; returns how many ran.
    std::size_t runDue();
    // Switches to the manual clock (starting at 0); tests.
    void useManualClock();
    // Moves the manual clock on and runs what became due; returns how many ran.
    std::size_t advance(unsigned int ms);
    std::size_t pending() const;
    // Drops every pending timer and goes back to the steady clock.
    void reset();

private:
    std::int64_t nowMs() const;

    mutable std::mutex _mutex;
    // Due time (ms) and id, so that equal times keep their order.
    std::multimap<std::pair<std::int64_t, std::uint64_t>, Callback> _timers;
    std::uint64_t _nextId = 1;
    bool _manual = false;
    std::int64_t _manualNow = 0;
    bool _looping = false;
};

} // namespace kre::app::core
