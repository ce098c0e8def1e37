#include <app/base/ThreadEnvironmentMgr.h>

namespace kre::app::core {

bool ThreadEnvironmentMgr::addThreadEnvironment(const RWCString& name, const ThreadEnvironmentPtr& environment)
{
    if (!environment || name.std().empty()) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    return _environments.emplace(name.std(), environment).second;
}

bool ThreadEnvironmentMgr::removeThreadEnvironment(const RWCString& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _environments.erase(name.std()) != 0;
}

bool ThreadEnvironmentMgr::threadEnvironmentExists(const RWCString& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _environments.count(name.std()) != 0;
}

ThreadEnvironmentPtr ThreadEnvironmentMgr::getThreadEnvironment(const RWCString& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _environments.find(name.std());
    return it == _environments.end() ? ThreadEnvironmentPtr() : it->second;
}

void ThreadEnvironmentMgr::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _environments.clear();
}

} // namespace kre::app::core
