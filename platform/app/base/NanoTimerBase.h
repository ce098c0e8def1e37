#pragma once
// The processor's time-stamp counter rate, for code that measures time in
// counter cycles.
#include <atomic>
#include <cstdint>

namespace kre::utility {

struct NanoTimerBase {
    // Processor cycles per millisecond; 0 until the application has measured it.
    static std::atomic<std::uint32_t> CpuFreqKhz;

    // Counts time-stamp-counter cycles against the steady clock over about
    // `milliseconds`; the application stores the result in CpuFreqKhz.
    static std::uint32_t measureCpuFreqKhz(unsigned milliseconds = 20);
};

} // namespace kre::utility
