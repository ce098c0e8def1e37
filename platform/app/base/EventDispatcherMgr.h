#pragma once
// The process's registry of dispatchers, by name.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <app/base/EventDispatcher.h>

namespace kre::app::core {

class EventDispatcherMgr {
public:
    // False for a null dispatcher or a second one of the same name.
    bool registerDispatcher(const EventDispatcherPtr& dispatcher);
    // Removes the dispatcher when it is the one registered under its name.
    void unregisterDispatcher(const EventDispatcherPtr& dispatcher);
    EventDispatcherPtr find(const std::string& name) const;
    // The registered dispatchers now, by name.
    std::vector<EventDispatcherPtr> dispatchers() const;
    size_t size() const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::map<std::string, EventDispatcherPtr> _dispatchers;
};

using EventDispatcherMgrPtr = QVManagedPointer<EventDispatcherMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
