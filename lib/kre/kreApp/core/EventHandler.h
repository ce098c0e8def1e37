#pragma once
// Handlers receive events. A handler that receives several event classes
// through typed delivery derives from one SpecificEventHandler per class;
// all of them share one EventHandler, inherited virtually.
#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/FastIntSet.h>
#include <app/base/EventDispatcher.h>
#include <kre/kreApp/core/Event.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class EventHandler {
public:
    enum { SetSize = 64 };

    // Accepts AdminEvent only; no name, typed delivery off, no dispatcher.
    EventHandler();
    virtual ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    // Events that reach no typed receiver: logged and dropped.
    virtual void handleEvent(const Event& event);
    virtual bool isThreadSafe() const { return false; }

    const RWCString& name() const noexcept { return _name; }
    void setName(const RWCString& name) { _name = name; }
    bool specificEventHandling() const noexcept { return _specificEventHandling; }
    void setSpecificEventHandling(bool on) noexcept { _specificEventHandling = on; }

    bool canHandleEvent(const EventType& type) const { return _eventTypeSet.find(type.value()); }
    bool setCanHandleEvent(const EventType& type) { return _eventTypeSet.insert(type.value()); }

    // Binds the handler to its dispatcher once; with registerWithMgr the
    // dispatcher is also registered with the process's dispatcher manager.
    bool setDispatcher(EventDispatcherPtr dispatcher, bool registerWithMgr);
    EventDispatcherPtr dispatcherPtr() { return _dispatcherPtr; }
    EventDispatcherConstPtr dispatcherPtr() const { return EventDispatcherConstPtr(_dispatcherPtr); }

private:
    friend class App;
    friend class Event;

    RWCString _name;
    bool _specificEventHandling = false;
    kre::utility::FastIntSet<SetSize> _eventTypeSet;
    EventDispatcherPtr _dispatcherPtr;
    bool _registeredWithMgr = false;
};

using EventHandlerPtr = QVManagedPointer<EventHandler, QVDefaultRefCountingTraits>;

class SpecificEventHandlerBase : public virtual EventHandler {
public:
    ~SpecificEventHandlerBase() override = default;
};

// A typed receiver of event class T. Its constructor adds T's type to the
// handler's accepted types.
template <class T, class = void>
class SpecificEventHandler : public virtual SpecificEventHandlerBase {
public:
    SpecificEventHandler() { setCanHandleEvent(T::eventType()); }
    ~SpecificEventHandler() override = default;

    virtual void handleSpecificEvent(const T& event) = 0;
};

} // namespace kre::app::core
