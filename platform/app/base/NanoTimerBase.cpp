#include <app/base/NanoTimerBase.h>

#include <chrono>
#include <limits>
#include <thread>

#include <x86intrin.h>

namespace kre::utility {

std::atomic<std::uint32_t> NanoTimerBase::CpuFreqKhz{0};

std::uint32_t NanoTimerBase::measureCpuFreqKhz(unsigned milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    const unsigned long long c0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds ? milliseconds : 1));
    const unsigned long long c1 = __rdtsc();
    const Clock::time_point t1 = Clock::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    if (ns <= 0 || c1 <= c0) return 0;
    const unsigned long long khz = (c1 - c0) * 1000000ULL / static_cast<unsigned long long>(ns);
    return khz > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(khz);
}

} // namespace kre::utility
