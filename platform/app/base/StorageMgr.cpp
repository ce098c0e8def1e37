#include <app/base/StorageMgr.h>

#include <cstdlib>

namespace kre::app::core {

CMStorageMgr::CMStorageMgr()
{
    const char* env = std::getenv("KREAPP_PERSISTENCE_PATH");
    _path = env && *env ? env : "./persistence";
}

std::string CMStorageMgr::getPersistencePath() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _path;
}

void CMStorageMgr::setPersistencePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _path = path;
}

} // namespace kre::app::core
