#pragma once
// The template every concrete event class derives from: it gives the class
// its registered type and its typed delivery.
#include <pthread.h>

#include <toolkit/QVLog.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/ShutdownException.h>

namespace kre::app::core {

template <class T, class Base>
class EventT : public Base {
public:
    using ChildEvent = T;
    using ParentEvent = Base;
    using Ptr = QVManagedPointer<T, QVBodyBaseTraits, QVDefaultDeletionPolicy>;
    using ConstPtr = QVManagedPointer<const T, QVBodyBaseTraits, QVDefaultDeletionPolicy>;

    ~EventT() override = default;

    void dispatchToHandler(EventHandler& handler) const override
    {
        Event::dispatchToHandlerImpl<T>(static_cast<const T&>(*this), handler);
    }
    const EventType& type() const override { return Event::typeImpl<T>(); }

    static const EventType& eventType() { return Event::typeImpl<T>(); }
    static const RWCString& className() { return eventClassName<T>(); }

protected:
    using Base::Base;
    EventT() = default;
    EventT(const EventT&) = default;
    EventT& operator=(const EventT&) = default;
};

// Serialises every cast-hint update, for all event classes.
extern pthread_mutex_t cacheSpecificHandlerMutex;

template <class T>
bool Event::cacheSpecificHandler(EventHandler* base)
{
    pthread_mutex_lock(&cacheSpecificHandlerMutex);
    auto* derived = dynamic_cast<SpecificEventHandler<T, void>*>(base);
    if (!derived) {
        pthread_mutex_unlock(&cacheSpecificHandlerMutex);
        throw ShutdownException(base->name().std() +
                                " is trying to cache handler but does not inherit from specificEventHandler<" +
                                T::className().std() + ">");
    }
    HandlerInfo& info = cachedSpecificHandler<T>();
    if (*info.first != typeid(int)) {
        pthread_mutex_unlock(&cacheSpecificHandlerMutex);
        QV_LOG(QVLog::Warning) << T::className() << " has been cached by someone else already, " << base->name()
                               << " cannot cache it again" << QVLog::send;
        return false;
    }
    info.first = &typeid(*derived);
    info.second = reinterpret_cast<const char*>(derived) - reinterpret_cast<const char*>(base);
    pthread_mutex_unlock(&cacheSpecificHandlerMutex);
    QV_LOG(QVLog::Info) << T::className() << " has been cached by " << base->name() << " successfully"
                        << QVLog::send;
    return true;
}

template <class T>
void Event::dispatchToHandlerImpl(const T& event, EventHandler& handler)
{
    if (!dispatchEnabled()) return;
    if (!handler._specificEventHandling) {
        event.stopDispatchingProbe();
        handler.handleEvent(event);
        return;
    }
    // Both filled at the first specific delivery of T; a throwing first
    // step leaves them for the next delivery to try again.
    static const bool auto_cached_cast_hint = cacheSpecificHandler<T>(&handler);
    static const HandlerInfo cast_hint = cachedSpecificHandler<T>();
    (void)auto_cached_cast_hint;

    SpecificEventHandler<T, void>* specific;
    if (typeid(handler) == *cast_hint.first) {
        specific = reinterpret_cast<SpecificEventHandler<T, void>*>(reinterpret_cast<char*>(&handler) +
                                                                    cast_hint.second);
    } else {
        specific = dynamic_cast<SpecificEventHandler<T, void>*>(&handler);
    }
    if (!specific) {
        throw ShutdownException(handler.name().std() +
                                " is set to specificEventHandling but does not inherit from specificEventHandler<" +
                                T::className().std() + ">");
    }
    event.stopDispatchingProbe();
    specific->handleSpecificEvent(event);
}

} // namespace kre::app::core
