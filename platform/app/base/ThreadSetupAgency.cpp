#include "ThreadSetupAgency.h"

#include <sched.h>

namespace kre::app::core {

void ThreadSetupAgency::declare(int id, std::set<int> cpus)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _cpus[id] = std::move(cpus);
}

bool ThreadSetupAgency::isDeclared(int id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _cpus.count(id) != 0;
}

bool ThreadSetupAgency::isThreadAllocationCompatible(int id, std::string& reason, int cpu) const
{
    if (cpu < 0)
        cpu = sched_getcpu();
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _cpus.find(id);
    if (it == _cpus.end() || it->second.count(cpu))
        return true;
    reason = "thread " + std::to_string(id) + " is set up on processors";
    for (int c : it->second)
        reason += " " + std::to_string(c);
    reason += ", the allocation runs on processor " + std::to_string(cpu);
    return false;
}

}
