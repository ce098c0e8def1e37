#pragma once
// The framework's storage manager: where persistent queues live.
#include <mutex>
#include <string>

#include <QVBase/QVManagedPointer.h>

namespace kre::app::core {

class CMStorageMgr {
public:
    // "KREAPP_PERSISTENCE_PATH" when set, else "./persistence".
    CMStorageMgr();

    std::string getPersistencePath() const;
    void setPersistencePath(const std::string& path);

private:
    mutable std::mutex _mutex;
    std::string _path;
};

using CMStorageMgrPtr = QVManagedPointer<CMStorageMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
