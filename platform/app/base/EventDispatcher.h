#pragma once
// Interface of the framework's event dispatchers.
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>
#include <QVBase/QVManagedPointer.h>

namespace kre::app::core {

class Event;
class AdminMgr;
using AdminMgrPtr = QVManagedPointer<AdminMgr, QVDefaultRefCountingTraits>;

class EventDispatcher {
public:
    virtual ~EventDispatcher() = default;

    virtual void dispatchEvent(QVManagedPointer<Event, QVBodyBaseTraits>& eventPtr) = 0;
    virtual const RWCString& name() const = 0;
    virtual bool initialize(const QVHDOMElementPtr& config, const AdminMgrPtr& adminMgr) = 0;
};

using EventDispatcherPtr = QVManagedPointer<EventDispatcher, QVDefaultRefCountingTraits>;
using EventDispatcherConstPtr = QVManagedPointer<const EventDispatcher, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
