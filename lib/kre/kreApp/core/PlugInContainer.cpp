#include <kre/kreApp/core/PlugInContainer.h>

#include <utility>

namespace kre::app::core {

PlugInContainer::~PlugInContainer() noexcept = default;

bool PlugInContainer::registerPlugIn(PlugInPtr plugIn)
{
    if (!plugIn) return false;
    const int t = plugIn->plugInType().value();
    if (t < 0) return false;
    const auto slot = static_cast<size_t>(t);
    QVLockGuard<Lock> write(_plugInContainerLock);
    if (slot < _plugInVector.size() && _plugInVector[slot]) return false;
    if (!plugIn->setContainer(this)) return false;
    if (_plugInVector.size() <= slot) _plugInVector.resize(slot + 1);
    // The slot was empty, so its cache bit is already clear.
    _plugInVector[slot] = std::move(plugIn);
    return true;
}

size_t PlugInContainer::deregisterPlugIn(PlugInType type)
{
    const int t = type.value();
    if (t < 0) return 0;
    const auto slot = static_cast<size_t>(t);
    PlugInPtr removed;
    {
        QVLockGuard<Lock> write(_plugInContainerLock);
        if (slot >= _plugInVector.size() || !_plugInVector[slot]) return 0;
        removed.swap(_plugInVector[slot]);
        if (slot < _plugInCache.size()) _plugInCache[slot] = false;
    }
    // Released outside the lock: a plug-in's destructor may call back here.
    return 1;
}

void PlugInContainer::deregisterAllPlugIns()
{
    PlugInVector removed;
    {
        QVLockGuard<Lock> write(_plugInContainerLock);
        removed.swap(_plugInVector);
        _plugInCache.clear();
    }
}

bool PlugInContainer::registerEventHandler(const EventType& type, EventHandlerPtr handler)
{
    const int t = type.value();
    if (!handler || t < 0) return false;
    QVLockGuard<Lock> write(_eventHandlerMapLock);
    auto range = _eventHandlerMap.equal_range(t);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == handler) return false;
    _eventHandlerMap.insert(EventHandlerMultiMap::value_type(t, std::move(handler)));
    return true;
}

size_t PlugInContainer::deregisterEventHandler(const EventType& type, EventHandlerPtr handler)
{
    std::vector<EventHandlerPtr> removed;
    {
        QVLockGuard<Lock> write(_eventHandlerMapLock);
        auto range = _eventHandlerMap.equal_range(type.value());
        for (auto it = range.first; it != range.second;) {
            if (it->second == handler) {
                removed.push_back(it->second);
                it = _eventHandlerMap.erase(it);
            } else {
                ++it;
            }
        }
    }
    return removed.size();
}

void PlugInContainer::deregisterAllEventhandlers()
{
    EventHandlerMultiMap removed;
    {
        QVLockGuard<Lock> write(_eventHandlerMapLock);
        removed.swap(_eventHandlerMap);
    }
}

void PlugInContainer::handleEventImpl(const Event& event)
{
    std::vector<EventHandlerPtr> handlers;
    {
        QVReadLockGuard<Lock> read(_eventHandlerMapLock);
        auto range = _eventHandlerMap.equal_range(event.type().value());
        for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
    }
    for (const EventHandlerPtr& h : handlers) event.dispatchToHandler(*h);
}

} // namespace kre::app::core
