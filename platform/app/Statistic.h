#pragma once
// A named timing statistic: per-thread start and stop of one measurement,
// the count and the total time summed over all threads. Measured only
// while the log interval is not 0.
#include <atomic>
#include <cstdint>
#include <string>

namespace kre::utility {

class Statistic {
public:
    explicit Statistic(const std::string& name) : _name(name) {}
    Statistic(const Statistic&) = delete;
    Statistic& operator=(const Statistic&) = delete;

    const std::string& name() const noexcept { return _name; }
    // Starts this thread's measurement (a parent only groups it).
    void _doStart(const Statistic* parent = nullptr);
    // Ends this thread's measurement; nothing without a start.
    void _doStop();

    std::uint64_t count() const noexcept { return _count.load(std::memory_order_relaxed); }
    std::uint64_t totalNanos() const noexcept { return _totalNanos.load(std::memory_order_relaxed); }
    void reset() noexcept
    {
        _count.store(0, std::memory_order_relaxed);
        _totalNanos.store(0, std::memory_order_relaxed);
    }

    // Seconds between reports; 0 turns measuring off.
    static std::atomic<unsigned int> _LogInterval;
    static bool on() noexcept { return _LogInterval.load(std::memory_order_relaxed) != 0; }

private:
    std::string _name;
    std::atomic<std::uint64_t> _count{0};
    std::atomic<std::uint64_t> _totalNanos{0};
};

} // namespace kre::utility
