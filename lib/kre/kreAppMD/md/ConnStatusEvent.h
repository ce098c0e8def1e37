#pragma once
// The market-data feed's connection went up or down.
#include <app/ConnStatusEvent.h>
#include <kre/kreApp/core/EventT.h>

namespace kre::md {

class ConnStatusEvent : public kre::app::core::EventT<ConnStatusEvent, kre::app::proc::ConnStatusEvent> {
public:
    ConnStatusEvent(const RWCString& connName, bool isUp)
        : kre::app::core::EventT<ConnStatusEvent, kre::app::proc::ConnStatusEvent>(connName, isUp)
    {
    }
};

} // namespace kre::md
