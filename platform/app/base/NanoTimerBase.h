#pragma once
// The processor's time-stamp counter rate, for code that measures time in
// counter cycles.
#include <atomic>
#include <cstdint>

namespace kre::utility {

struct NanoTimerBase {
    // Processor cycles per millisecond; 0 until the application has measured it.
    static std::atomic<std::uint32_t> CpuFreqKhz;
    // Processor cycles per microsecond, for counter x 1000 / CpuFreqMhz
    // nanoseconds; measured while the program loads and never 0 (an
    // assumed rate stands before that, or when the measurement fails).
    static std::uint32_t CpuFreqMhz;

    // Counts time-stamp-counter cycles against the steady clock over about
    // `milliseconds`; the application stores the result in CpuFreqKhz.
    static std::uint32_t measureCpuFreqKhz(unsigned milliseconds = 20);
};

} // namespace kre::utility
