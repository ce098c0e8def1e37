#pragma once
// The engine-wide moments a handler learns of: its sources have started,
// restart recovery has finished, a reply could not be sent.
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/EventTraits.h>

// Its registered name, "ZarnInternalEvent", is given with the framework's event names.
namespace kre::pool::OM {

class InternalEvent : public kre::app::core::EventT<InternalEvent, kre::app::core::Event> {
public:
    enum Source { StartSourcesComplete = 0, RecoveryComplete = 1, MessageSendFailure = 2 };

    explicit InternalEvent(Source source) noexcept : _eventSrc(source) {}

    Source source() const noexcept { return _eventSrc; }
    static const char* eventName() noexcept { return kre::app::core::EventClassName<InternalEvent>::text; }

private:
    Source _eventSrc;
};

// The event type, registered while the program loads.
extern const bool internalEventRegistered;

}
