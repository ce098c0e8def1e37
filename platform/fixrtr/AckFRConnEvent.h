#pragma once
// Reactions of the router to the events of its connections, switched on and
// off by an administrator.
#include <atomic>

#include <boost/noncopyable.hpp>

#include <rw/RWCString.h>

namespace kre::router::vumo {

class Reaction : private boost::noncopyable {
public:
    Reaction(const RWCString& name, bool enabled) : _name(name), _enabled(enabled) {}
    virtual ~Reaction() = default;

    const RWCString& name() const noexcept { return _name; }
    bool isEnabled() const noexcept { return _enabled.load(std::memory_order_relaxed); }
    void enable(bool on) noexcept { _enabled.store(on, std::memory_order_relaxed); }

private:
    RWCString _name;
    std::atomic<bool> _enabled;
};

// Answers a request for connection statuses with the statuses: while it
// exists and is enabled, a bus line that receives such a request has the
// line registry send them.
class AckFRConnEvent : public Reaction {
public:
    // The process's reaction; null until it is installed.
    static AckFRConnEvent* instance() noexcept;
    // Makes the reaction exist (once; later calls only set the switch).
    static AckFRConnEvent& install(bool enabled);

private:
    AckFRConnEvent() : Reaction("AckFRConnEvent", false) {}
};

} // namespace kre::router::vumo
