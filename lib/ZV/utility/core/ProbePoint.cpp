#include <ZV/utility/core/ProbePoint.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace kre::utility {

namespace {

struct Registry {
    std::mutex mutex;
    std::multimap<std::string, ProbePoint*> points;
};

Registry& registry()
{
    static Registry* r = new Registry;  // outlives every point destroyed at exit
    return *r;
}

} // namespace

void ProbePointImpl::record(std::uint64_t cycles) noexcept
{
    _count.fetch_add(1, std::memory_order_relaxed);
    _total.fetch_add(cycles, std::memory_order_relaxed);
    std::uint64_t m = _min.load(std::memory_order_relaxed);
    while (cycles < m && !_min.compare_exchange_weak(m, cycles, std::memory_order_relaxed)) {
    }
    m = _max.load(std::memory_order_relaxed);
    while (cycles > m && !_max.compare_exchange_weak(m, cycles, std::memory_order_relaxed)) {
    }
}

ProbePointImpl::Stats ProbePointImpl::stats() const noexcept
{
    Stats s;
    s.count = _count.load(std::memory_order_relaxed);
    s.total = _total.load(std::memory_order_relaxed);
    s.min = s.count ? _min.load(std::memory_order_relaxed) : 0;
    s.max = _max.load(std::memory_order_relaxed);
    return s;
}

void ProbePointImpl::reset() noexcept
{
    _count = 0;
    _total = 0;
    _min = UINT64_MAX;
    _max = 0;
}

ProbePoint::ProbePoint(const std::string& name) : _impl(name)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.points.emplace(name, this);
}

ProbePoint::~ProbePoint()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto range = r.points.equal_range(name());
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == this) {
            r.points.erase(it);
            break;
        }
    }
}

ProbePoint* ProbePoint::find(const std::string& name)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.points.find(name);
    return it == r.points.end() ? nullptr : it->second;
}

std::vector<ProbePoint*> ProbePoint::all()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<ProbePoint*> out;
    for (auto& [name, p] : r.points) out.push_back(p);
    return out;
}

} // namespace kre::utility
