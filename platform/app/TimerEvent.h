#pragma once
// A timer of the application's configuration went off; handlers tell the
// timers apart by name.
#include <kre/kreApp/core/EventT.h>
#include <rw/RWCString.h>

namespace kre::app::timer {

class TimerEvent : public kre::app::core::EventT<TimerEvent, kre::app::core::Event> {
public:
    explicit TimerEvent(const RWCString& name) : _name(name) {}

    const RWCString& name() const noexcept { return _name; }

private:
    RWCString _name;
};

} // namespace kre::app::timer
