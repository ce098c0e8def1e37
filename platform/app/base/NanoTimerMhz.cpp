// Apart from the rest of the timer, so that only programs that convert
// counter readings pay for the measurement at load.
#include <app/base/NanoTimerBase.h>

#include <chrono>
#include <thread>

#include <x86intrin.h>

namespace kre::utility {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t AssumedMhz = 3000;

struct Sample {
    Clock::time_point time;
    unsigned long long cycles;
};

// The clock read between two counter readings, the closest pair of a few:
// a thread switched out between the two readings would skew the rate.
Sample sample()
{
    Sample best{};
    unsigned long long bestGap = ~0ULL;
    for (int i = 0; i < 8; ++i) {
        const unsigned long long before = __rdtsc();
        const Clock::time_point time = Clock::now();
        const unsigned long long after = __rdtsc();
        if (after >= before && after - before < bestGap) {
            bestGap = after - before;
            best = {time, before + (after - before) / 2};
        }
    }
    return best;
}

std::uint32_t measureMhz()
{
    const Sample first = sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Sample last = sample();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(last.time - first.time).count();
    if (ns <= 0 || last.cycles <= first.cycles) return AssumedMhz;
    // Cycles per nanosecond x 1000, rounded.
    const unsigned long long mhz = ((last.cycles - first.cycles) * 1000ULL + static_cast<unsigned long long>(ns) / 2)
                                   / static_cast<unsigned long long>(ns);
    return mhz == 0 || mhz > 1000000 ? AssumedMhz : static_cast<std::uint32_t>(mhz);
}

struct MeasureAtLoad {
    MeasureAtLoad() { NanoTimerBase::CpuFreqMhz = measureMhz(); }
};

}

// Constant-initialised, so that code run earlier while the program loads
// reads the assumed rate, not 0.
std::uint32_t NanoTimerBase::CpuFreqMhz = AssumedMhz;

namespace {
const MeasureAtLoad measureAtLoad;
}

} // namespace kre::utility
