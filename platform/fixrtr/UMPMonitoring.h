#pragma once
// The process's register of bus sources under statistics monitoring, each
// under its monitoring name, reached as QVSingleton<UMPMonitoring>::instance().
#include <unordered_map>

#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class UMPMonitoring : private boost::noncopyable {
public:
    struct Monitored {
        RWCString name;
        unsigned int interval;  // seconds; 0: the service's default
    };

    UMPMonitoring() = default;

    static UMPMonitoring& instance();

    // False for a null source; a source monitored already takes the new
    // name and interval.
    bool monitorSource(lbm_src_t* source, const RWCString& name, unsigned int interval);
    // True once the source is not monitored, also when it never was; a
    // line's stop relies on that.
    bool unmonitorSource(lbm_src_t* source);

    bool isMonitored(lbm_src_t* source, Monitored* monitored = nullptr) const;
    size_t size() const;

private:
    mutable boost::mutex _lock;
    std::unordered_map<const lbm_src_t*, Monitored> _sources;
};

} // namespace kre::router::vumo
