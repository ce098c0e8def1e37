#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>

#include <stdexcept>

#include <app/base/App.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

std::atomic<std::int32_t> Event::DispatchEnabled{0};
pthread_mutex_t cacheSpecificHandlerMutex = PTHREAD_MUTEX_INITIALIZER;

std::size_t EventMask::position(Bit b)
{
    const auto n = static_cast<unsigned long>(static_cast<long>(b));
    if (n >= 32) throw std::out_of_range("bitset::test");
    return n;
}

Event::~Event() = default;

EventPriority Event::priority() const
{
    return EventPriority(EventPriorityTraits::Medium, EventPriority::initialize());
}

Event::Ptr Event::ptr()
{
    if (references() != 0) return Ptr(this, QVExplicitInit());
    QV_LOG(QVLog::Warning) << "Attempt to get EventPtr from Event {" << type().asString()
                           << "} with reference count 0. Returning null pointer." << QVLog::send;
    return Ptr();
}

Event::ConstPtr Event::ptr() const
{
    if (references() != 0) return ConstPtr(this, QVExplicitInit());
    QV_LOG(QVLog::Warning) << "Attempt to get EventPtr from Event {" << type().asString()
                           << "} with reference count 0. Returning null pointer." << QVLog::send;
    return ConstPtr();
}

PersistentEvent::~PersistentEvent() = default;

EventHandler::EventHandler() { setCanHandleEvent(Event::typeImpl<AdminEvent>()); }

// A registered dispatcher would otherwise keep delivering process-wide
// events to a handler that is gone.
EventHandler::~EventHandler()
{
    if (!_registeredWithMgr) return;
    if (EventDispatcherMgrPtr mgr = App::eventDispatcherMgrPtr()) mgr->unregisterDispatcher(_dispatcherPtr);
}

void EventHandler::handleEvent(const Event& event)
{
    QV_LOG(QVLog::Warning) << "{" << _name << "} did not handle {" << event.type().asString() << "} event."
                           << QVLog::send;
}

bool EventHandler::setDispatcher(EventDispatcherPtr dispatcher, bool registerWithMgr)
{
    if (_dispatcherPtr) {
        QV_LOG(QVLog::Error) << "Attempt to set dispatcher on event handler {" << _name
                             << "} that already has a dispatcher" << QVLog::send;
        return false;
    }
    if (registerWithMgr) {
        bool registered = false;
        {
            EventDispatcherMgrPtr mgr = App::eventDispatcherMgrPtr();
            registered = mgr && mgr->registerDispatcher(dispatcher);
        }
        if (!registered) {
            QV_LOG(QVLog::Error) << "Failed to register dispatcher for event handler {" << _name
                                 << "} with EventDispatcherMgr" << QVLog::send;
            return false;
        }
    }
    _dispatcherPtr = dispatcher;
    _registeredWithMgr = registerWithMgr;
    return true;
}

AdminEvent::AdminEvent() : _adminUser(AdminMgr::getAdminUserID()) {}

AdminEvent::AdminEvent(const RWCString& alias, const RWCString& name, const QVNetAdminArgs& args,
                       const QVNetAdminFunctor& functor, const AdminResult& result)
    : _adminUser(AdminMgr::getAdminUserID()), _alias(alias), _name(name), _args(args), _functor(functor),
      _result(result)
{
}

// Members go in reverse order: the escrow handle first, the Event part last.
AdminEvent::~AdminEvent() = default;

void AdminEvent::dispatchToHandler(EventHandler& handler) const
{
    const AdminMgr::OperatorScope operatorScope(_adminUser);
    if (!_functor.empty()) {
        // Handed to several handlers, the command still runs once.
        if (!Event::dispatchEnabled() || _result.redeemable()) return;
        stopDispatchingProbe();
        AdminResult result = _result;
        result.close(RWCString(_functor(_name.std(), _args)));
        return;
    }
    EventT<AdminEvent, Event>::dispatchToHandler(handler);
}

} // namespace kre::app::core
