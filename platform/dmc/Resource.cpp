#include <dmc/Resource.h>

namespace kre::dmc {

Resource& Resource::instance()
{
    static Resource resource;
    return resource;
}

void Resource::handleMessage(const RWCString& reason, const ZVFixMessagePtr& message)
{
    if (!message) return;
    std::lock_guard<std::mutex> g(_mutex);
    _drops.push_back({reason.std(), message});
}

std::vector<Resource::Drop> Resource::drops() const
{
    std::lock_guard<std::mutex> g(_mutex);
    return _drops;
}

size_t Resource::size() const
{
    std::lock_guard<std::mutex> g(_mutex);
    return _drops.size();
}

void Resource::clear()
{
    std::lock_guard<std::mutex> g(_mutex);
    _drops.clear();
}

}
