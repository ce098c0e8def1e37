#pragma once
// The framework's process events: an alert to be raised, the periodic
// heartbeat and the memory-limit notice; the heartbeat's publisher on the
// net loop, and the mark-down facility that tells a registered party when
// the process goes down or up.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include <app/base/ProcAlert.h>
#include <kre/kreApp/core/EventT.h>
#include <rw/RWCString.h>

namespace kre::app::proc {
class AlertEvent;
class HeartbeatEvent;
class MemoryLimitEvent;
} // namespace kre::app::proc

template <>
struct kre::app::core::EventClassName<kre::app::proc::AlertEvent> {
    static constexpr const char* text = "AlertEvent";
};
template <>
struct kre::app::core::EventClassName<kre::app::proc::HeartbeatEvent> {
    static constexpr const char* text = "HeartbeatEvent";
};
template <>
struct kre::app::core::EventClassName<kre::app::proc::MemoryLimitEvent> {
    static constexpr const char* text = "MemoryLimitEvent";
};

namespace kre::app::proc {

class AlertEvent : public kre::app::core::EventT<AlertEvent, kre::app::core::Event> {
public:
    AlertEvent(const RWCString& component, const RWCString& name, const RWCString& description,
               Message::Severity severity, const std::string& docLink)
        : _component(component), _name(name), _description(description), _severity(severity), _docLink(docLink)
    {
    }

    const RWCString& component() const noexcept { return _component; }
    const RWCString& name() const noexcept { return _name; }
    const RWCString& description() const noexcept { return _description; }
    Message::Severity severity() const noexcept { return _severity; }
    const std::string& docLink() const noexcept { return _docLink; }

private:
    RWCString _component;
    RWCString _name;
    RWCString _description;
    Message::Severity _severity;
    std::string _docLink;
};

class HeartbeatEvent : public kre::app::core::EventT<HeartbeatEvent, kre::app::core::Event> {
public:
    HeartbeatEvent() = default;
};

// Process memory in use reached a share of the limit; the message's user
// data "used" and "limit" give both in MB.
class MemoryLimitEvent : public kre::app::core::EventT<MemoryLimitEvent, kre::app::core::Event> {
public:
    MemoryLimitEvent(double percentage, const std::string& usedMB, const std::string& limitMB)
        : _percentage(percentage), _message(Message::Warning)
    {
        _message.userData("used", usedMB);
        _message.userData("limit", limitMB);
    }

    double percentage() const noexcept { return _percentage; }
    const Message& message() const noexcept { return _message; }
    // An absent item gives "".
    std::string userData(const std::string& name) const
    {
        auto it = _message.userData().find(name);
        return it == _message.userData().end() ? std::string() : it->second;
    }

private:
    double _percentage;
    Message _message;
};

// Posts a HeartbeatEvent (App::handleEvent) every interval, from the net
// loop, from start until stop.
class Heartbeat {
public:
    static void start(unsigned int intervalMs);
    static void stop();
    static unsigned int intervalMs();
};

// The process goes down or up: the registered function is told, with
// whether only transient lines are to be told and the name they get; it
// fills a report and answers whether every notification went out.
class MarkDown {
public:
    using Function = std::function<bool(bool, const RWCString&, RWCString&)>;

    // The last registration counts.
    static void clientNotificationCB(const Function& function);
    // Sets the process's availability (Manager::isAvailable) and calls the
    // function; true and an empty report without one.
    static bool markDown(bool transientOnly, const RWCString& lineName, RWCString& report);
    static bool markUp(bool transientOnly, const RWCString& lineName, RWCString& report);
};

} // namespace kre::app::proc
