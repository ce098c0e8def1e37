#pragma once
// Root of the framework's events. Event classes register a default creator
// in the event factory at load time, under their class name.
#include <string>

#include <QVBase/QVHash.h>
#include <ZV/utility/core/Factory.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class Event {
public:
    virtual ~Event() = default;

protected:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

using EventFactory = kre::utility::Factory<RWCString, Event, QVHash<std::string>>;

}
