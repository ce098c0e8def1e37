#include <app/base/App.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace kre::app::core {

namespace {

std::atomic<bool> g_staticInitDone{false};

struct ShutdownState {
    std::mutex mutex;
    std::condition_variable cond;
    bool requested = false;
    int code = 0;
    int requests = 0;
};

ShutdownState& shutdownState()
{
    static ShutdownState state;
    return state;
}

struct Hook {
    int priority;
    RWFunctor0 functor;
};

struct Services {
    std::mutex mutex;
    EventDispatcherMgrPtr dispatcherMgr;
    ThreadEnvironmentMgrPtr threadEnvironmentMgr;
    CMStorageMgrPtr storageMgr;
    AdminMgrPtr adminMgr;
    ThreadSetupAgencyPtr threadSetupAgency;
    std::vector<Hook> hooks;
};

Services& services()
{
    static Services s;
    return s;
}

} // namespace

bool App::inStaticInit() noexcept { return !g_staticInitDone.load(std::memory_order_acquire); }
void App::leaveStaticInit() noexcept { g_staticInitDone.store(true, std::memory_order_release); }

void App::asyncShutdown(int code)
{
    ShutdownState& s = shutdownState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.requested) s.code = code;
    s.requested = true;
    ++s.requests;
    s.cond.notify_all();
}

bool App::shutdownRequested() noexcept
{
    ShutdownState& s = shutdownState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requested;
}

int App::shutdownCode() noexcept
{
    ShutdownState& s = shutdownState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.code;
}

int App::shutdownRequests() noexcept
{
    ShutdownState& s = shutdownState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requests;
}

bool App::waitForShutdown(int timeoutMs)
{
    ShutdownState& s = shutdownState();
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.requested; });
}

void App::resetShutdown() noexcept
{
    ShutdownState& s = shutdownState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.requested = false;
    s.code = 0;
    s.requests = 0;
}

EventDispatcherMgrPtr App::eventDispatcherMgrPtr()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.dispatcherMgr) s.dispatcherMgr.reset(new EventDispatcherMgr);
    return s.dispatcherMgr;
}

ThreadEnvironmentMgrPtr App::threadEnvironmentMgrPtr()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.threadEnvironmentMgr) s.threadEnvironmentMgr.reset(new ThreadEnvironmentMgr);
    return s.threadEnvironmentMgr;
}

CMStorageMgrPtr App::storageMgrPtr()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.storageMgr) s.storageMgr.reset(new CMStorageMgr);
    return s.storageMgr;
}

AdminMgrPtr App::adminMgrPtr()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.adminMgr;
}

void App::setAdminMgr(const AdminMgrPtr& mgr)
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.adminMgr = mgr;
}

ThreadSetupAgencyPtr App::threadSetupAgencyPtr()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.threadSetupAgency) s.threadSetupAgency.reset(new ThreadSetupAgency);
    return s.threadSetupAgency;
}

void App::addPostThreadEnvStartHook(const RWFunctor0& hook, PostInitHookPriorityFunctor::Priority priority)
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hooks.push_back(Hook{priority, hook});
}

size_t App::runPostThreadEnvStartHooks()
{
    std::vector<Hook> hooks;
    {
        Services& s = services();
        std::lock_guard<std::mutex> lock(s.mutex);
        hooks.swap(s.hooks);
    }
    std::stable_sort(hooks.begin(), hooks.end(), [](const Hook& a, const Hook& b) { return a.priority < b.priority; });
    // Run outside the lock: a hook may add further hooks for a later run.
    for (const Hook& h : hooks) h.functor();
    return hooks.size();
}

size_t App::discardPostThreadEnvStartHooks()
{
    Services& s = services();
    std::lock_guard<std::mutex> lock(s.mutex);
    const size_t n = s.hooks.size();
    s.hooks.clear();
    return n;
}

} // namespace kre::app::core
