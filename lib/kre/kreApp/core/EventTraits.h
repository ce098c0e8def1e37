#pragma once
// Enumerations of the event framework: event types, one name per event class
// appended at load, and event priorities.
#include <rw/RWCString.h>
#include <ZV/utility/core/Enum.h>

namespace kre::app::core {

struct EventEnumTraits {
    enum Enum { Invalid = -1 };
    // No names of its own: every event class appends its name.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

struct EventPriorityTraits {
    enum Enum { Lowest = 0, Low = 1, Medium = 2, High = 3, Highest = 4 };
    // One name per enumerator, spelled as the enumerator.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

using EventType = kre::utility::EnumT<EventEnumTraits>;
using EventPriority = kre::utility::EnumT<EventPriorityTraits>;

// Registered name of an event class T; the event template's className()
// answers eventClassName<T>(). An event class names itself by specialising
// EventClassName with a static `text`.
template <class T>
struct EventClassName;

template <class T>
const RWCString& eventClassName()
{
    static const RWCString name(EventClassName<T>::text);
    return name;
}

class AdminEvent;

template <>
struct EventClassName<AdminEvent> {
    static constexpr const char* text = "AdminEvent";
};

} // namespace kre::app::core

// The event classes of the other layers, named here so that their names are
// fixed in one place.
namespace kre::app::timer {
class TimerEvent;
}
namespace kre::md {
class UpdateEvent;
class ErrorEvent;
class ConnStatusEvent;
}
namespace kre::product {
class ProductChangeEvent;
}
namespace kre::app::filter {
class DataEvent;
class ConnStatusEvent;
}
namespace kre::pool::OM {
class InternalEvent;
}
namespace kre::router::vumo {
class FixMsgEvent;
}
template <class F>
class WLTFunctionEvent;

namespace kre::app::core {

template <>
struct EventClassName<kre::app::timer::TimerEvent> {
    static constexpr const char* text = "TimerEvent";
};
template <>
struct EventClassName<kre::md::UpdateEvent> {
    static constexpr const char* text = "MarketDataUpdateEvent";
};
template <>
struct EventClassName<kre::md::ErrorEvent> {
    static constexpr const char* text = "MarketDataErrorEvent";
};
template <>
struct EventClassName<kre::md::ConnStatusEvent> {
    static constexpr const char* text = "MarketDataConnStatusEvent";
};
template <>
struct EventClassName<kre::product::ProductChangeEvent> {
    static constexpr const char* text = "ProductChangeEvent";
};
template <>
struct EventClassName<kre::app::filter::DataEvent> {
    static constexpr const char* text = "FilterDataEvent";
};
template <>
struct EventClassName<kre::app::filter::ConnStatusEvent> {
    static constexpr const char* text = "FilterConnStatusEvent";
};
template <>
struct EventClassName<kre::pool::OM::InternalEvent> {
    static constexpr const char* text = "ZarnInternalEvent";
};
template <>
struct EventClassName<kre::router::vumo::FixMsgEvent> {
    static constexpr const char* text = "FixMsgEvent";
};
// Every answer type shares the one name; each instance still gets its own value.
template <class F>
struct EventClassName<WLTFunctionEvent<F>> {
    static constexpr const char* text = "WLTFunctionEvent";
};

} // namespace kre::app::core
