#include <app/base/EventDispatcherMgr.h>

namespace kre::app::core {

bool EventDispatcherMgr::registerDispatcher(const EventDispatcherPtr& dispatcher)
{
    if (!dispatcher) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    return _dispatchers.emplace(dispatcher->name().std(), dispatcher).second;
}

void EventDispatcherMgr::unregisterDispatcher(const EventDispatcherPtr& dispatcher)
{
    if (!dispatcher) return;
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _dispatchers.find(dispatcher->name().std());
    if (it != _dispatchers.end() && it->second.get() == dispatcher.get()) _dispatchers.erase(it);
}

EventDispatcherPtr EventDispatcherMgr::find(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _dispatchers.find(name);
    return it == _dispatchers.end() ? EventDispatcherPtr() : it->second;
}

std::vector<EventDispatcherPtr> EventDispatcherMgr::dispatchers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<EventDispatcherPtr> all;
    all.reserve(_dispatchers.size());
    for (const auto& [name, dispatcher] : _dispatchers) all.push_back(dispatcher);
    return all;
}

size_t EventDispatcherMgr::size() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _dispatchers.size();
}

void EventDispatcherMgr::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _dispatchers.clear();
}

} // namespace kre::app::core
