#pragma once
// Base of the framework's connection-status events: a feed's connection
// went up or down. Each feed derives its own event class from it.
#include <kre/kreApp/core/Event.h>
#include <rw/RWCString.h>

namespace kre::app::proc {

class ConnStatusEvent : public kre::app::core::Event {
public:
    ConnStatusEvent(const RWCString& connName, bool isUp) : _connName(connName), _isUp(isUp) {}
    ~ConnStatusEvent() override = default;

    const RWCString& connName() const noexcept { return _connName; }
    bool isUp() const noexcept { return _isUp; }

private:
    RWCString _connName;
    bool _isUp;
};

} // namespace kre::app::proc
