#include <app/Statistic.h>

#include <chrono>
#include <unordered_map>

namespace kre::utility {

std::atomic<unsigned int> Statistic::_LogInterval{0};

namespace {

using Clock = std::chrono::steady_clock;
// This thread's open measurements.
std::unordered_map<const Statistic*, Clock::time_point>& starts()
{
    thread_local std::unordered_map<const Statistic*, Clock::time_point> open;
    return open;
}

} // namespace

void Statistic::_doStart(const Statistic*) { starts()[this] = Clock::now(); }

void Statistic::_doStop()
{
    auto& open = starts();
    auto it = open.find(this);
    if (it == open.end()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - it->second).count();
    open.erase(it);
    _count.fetch_add(1, std::memory_order_relaxed);
    _totalNanos.fetch_add(static_cast<std::uint64_t>(ns), std::memory_order_relaxed);
}

} // namespace kre::utility
