#pragma once
// The carrier of plug-ins: slot t of the plug-in vector holds the plug-in
// whose type value is t. A typed lookup checks the slot's class once and
// remembers it in a per-type cache bit, so later lookups of that class skip
// the checked conversion and the write side of the lock. The container also
// keeps event handlers per event type and hands events on to them.
#include <cstddef>
#include <functional>
#include <vector>

#include <boost/any.hpp>

#include <QVBase/QVHashMultiMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVBase/QVManagedPointer.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/PlugIn.h>

namespace kre::app::core {

struct PlugInContainerTestAccess;

class PlugInContainer : public virtual EventHandler {
public:
    using PlugInVector = std::vector<PlugInPtr>;
    using PlugInCache = std::vector<bool>;
    using ReadersWriterLock = QVLiteRWLock;
    using Lock = ReadersWriterLock;
    using EventHandlerMultiMap =
        QVHashMultiMap<int, EventHandlerPtr, QVHash<int>, std::equal_to<int>, std::equal_to<EventHandlerPtr>>;

    PlugInContainer() = default;
    // The plug-ins are released in slot order; they are not told that their
    // container goes. Destroying a container whose lock is held ends the
    // process (the lock's destructor throws and the destructor may not).
    ~PlugInContainer() noexcept override;
    PlugInContainer(const PlugInContainer&) = delete;
    PlugInContainer& operator=(const PlugInContainer&) = delete;

    // False for a null plug-in, a plug-in type without a value, a type that
    // already has a plug-in here (the first stays) and a plug-in that refuses
    // this container.
    bool registerPlugIn(PlugInPtr plugIn);
    // Number of plug-ins removed: 1 or 0.
    size_t deregisterPlugIn(PlugInType type);
    void deregisterAllPlugIns();

    // Null when no plug-in of class T is registered here.
    template <class T>
    typename T::Ptr getPlugIn() const;

    // False for a null handler, a type without a value and a handler already
    // registered for that type.
    bool registerEventHandler(const EventType& type, EventHandlerPtr handler);
    // Number of registrations removed.
    size_t deregisterEventHandler(const EventType& type, EventHandlerPtr handler);
    void deregisterAllEventhandlers();

    // Delivers the event (typed delivery where the handler asks for it) to
    // every handler registered for its type; handlers may register and
    // deregister during the delivery.
    void handleEventImpl(const Event& event);

private:
    friend struct PlugInContainerTestAccess;

    PlugInVector _plugInVector;
    mutable PlugInCache _plugInCache;
    mutable Lock _plugInContainerLock;
    mutable Lock _eventHandlerMapLock;
    boost::any _anyValue;
    EventHandlerMultiMap _eventHandlerMap;
};

template <class T>
typename T::Ptr PlugInContainer::getPlugIn() const
{
    using Result = typename T::Ptr;
    const int t = PlugIn::plugInTypeImpl<T>().value();
    {
        QVReadLockGuard<Lock> read(_plugInContainerLock);
        const auto slot = static_cast<size_t>(t);
        if (t >= 0 && slot < _plugInCache.size() && _plugInCache[slot])
            return Result(_plugInVector[slot], static_cast<T*>(_plugInVector[slot].get()));
        if (t < 0 || slot >= _plugInVector.size()) return Result();
    }
    // No upgrade: the vector may have changed before the write side is ours.
    QVLockGuard<Lock> write(_plugInContainerLock);
    const auto slot = static_cast<size_t>(t);
    if (slot >= _plugInVector.size()) return Result();
    const PlugInPtr& plugIn = _plugInVector[slot];
    Result typed(plugIn, dynamic_cast<T*>(plugIn.get()));
    if (!typed) return typed;
    if (_plugInCache.size() <= slot) _plugInCache.resize(slot + 1, false);
    _plugInCache[slot] = true;
    return typed;
}

} // namespace kre::app::core
