#pragma once
// The thread set-ups declared for the process's threads, by thread id (a bus
// context id, for instance): the processors each thread is to run on. Memory
// that such a thread will use is best allocated on one of its processors; the
// agency tells whether an allocation made elsewhere fits.
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <QVBase/QVManagedPointer.h>

namespace kre::app::core {

class ThreadSetupAgency {
public:
    // Declares (or replaces) the processors of thread id.
    void declare(int id, std::set<int> cpus);
    bool isDeclared(int id) const;

    // True when processor cpu (the calling thread's current one when -1) is
    // one declared for id, or id has no set-up; otherwise false with the
    // reason in reason.
    bool isThreadAllocationCompatible(int id, std::string& reason, int cpu = -1) const;

private:
    mutable std::mutex _mutex;
    std::map<int, std::set<int>> _cpus;
};

using ThreadSetupAgencyPtr = QVManagedPointer<ThreadSetupAgency, QVDefaultRefCountingTraits>;

}
