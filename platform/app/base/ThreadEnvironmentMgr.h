#pragma once
// The process's thread environments, by name. Whoever builds an environment
// enters it here; handlers look theirs up by the name their configuration
// gives.
#include <map>
#include <mutex>
#include <string>

#include <app/base/ThreadEnvironment.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class ThreadEnvironmentMgr {
public:
    // False for a null environment, an empty name or a name taken already.
    bool addThreadEnvironment(const RWCString& name, const ThreadEnvironmentPtr& environment);
    bool removeThreadEnvironment(const RWCString& name);
    bool threadEnvironmentExists(const RWCString& name) const;
    // Empty when there is none of that name.
    ThreadEnvironmentPtr getThreadEnvironment(const RWCString& name) const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::map<std::string, ThreadEnvironmentPtr> _environments;
};

using ThreadEnvironmentMgrPtr = QVManagedPointer<ThreadEnvironmentMgr, QVDefaultRefCountingTraits>;

} // namespace kre::app::core
