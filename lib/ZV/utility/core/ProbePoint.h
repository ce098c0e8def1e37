#pragma once
// Latency probes: a named process-wide probe point collects samples of
// processor cycles while it is enabled; a StopProbe is one running
// measurement. A disabled point costs one load and one test.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <x86intrin.h>

namespace kre::utility {

class ProbePointImpl {
public:
    explicit ProbePointImpl(std::string name) : _name(std::move(name)) {}

    const std::string& name() const noexcept { return _name; }
    void record(std::uint64_t cycles) noexcept;

    struct Stats {
        std::uint64_t count = 0;
        std::uint64_t total = 0;
        std::uint64_t min = 0;
        std::uint64_t max = 0;
    };
    Stats stats() const noexcept;
    void reset() noexcept;

private:
    std::string _name;
    std::atomic<std::uint64_t> _count{0};
    std::atomic<std::uint64_t> _total{0};
    std::atomic<std::uint64_t> _min{UINT64_MAX};
    std::atomic<std::uint64_t> _max{0};
};

class ProbePoint {
public:
    // Registers the point under its name, disabled.
    explicit ProbePoint(const std::string& name);
    ~ProbePoint();
    ProbePoint(const ProbePoint&) = delete;
    ProbePoint& operator=(const ProbePoint&) = delete;

    bool enabled() const noexcept { return _enabled.load(std::memory_order_relaxed); }
    void enable(bool on = true) noexcept { _enabled.store(on, std::memory_order_relaxed); }
    ProbePointImpl* impl() noexcept { return &_impl; }
    const ProbePointImpl* impl() const noexcept { return &_impl; }
    const std::string& name() const noexcept { return _impl.name(); }

    // The registered points, by name; null when there is none.
    static ProbePoint* find(const std::string& name);
    static std::vector<ProbePoint*> all();

private:
    std::atomic<bool> _enabled{false};
    ProbePointImpl _impl;
};

// One measurement: armed (a probe point and a start value) only when the
// point was enabled at its start.
struct StopProbe {
    std::uint64_t _clock = 0;
    ProbePointImpl* _pb = nullptr;

    StopProbe() = default;
    explicit StopProbe(ProbePoint& pp) noexcept { start(pp); }

    void start(ProbePoint& pp) noexcept
    {
        if (pp.enabled()) {
            _clock = __rdtsc();
            _pb = pp.impl();
        } else {
            _pb = nullptr;
        }
    }
    bool armed() const noexcept { return _pb != nullptr; }
    // Records one sample and disarms, so one measurement counts once.
    void _stop() noexcept
    {
        _pb->record(__rdtsc() - _clock);
        _pb = nullptr;
    }
    void stop() noexcept
    {
        if (_pb) _stop();
    }
};

} // namespace kre::utility
