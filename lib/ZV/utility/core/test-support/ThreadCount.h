#pragma once
// Threads of this process, the caller's own included, for tests that check
// that a thread has ended.
#include <cstddef>
#include <filesystem>
#include <thread>

namespace zvtest {

inline std::size_t threadsInProcess()
{
    // A sanitizer starts a thread of its own at the first thread the process
    // makes: make it exist before anything is counted.
    static const bool warm = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warm;
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}
