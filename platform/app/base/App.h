#pragma once
// The application object's process-wide services: shutdown requests, the
// dispatcher manager, the storage and administration managers, and the
// hooks run once the thread environments have started.
#include <atomic>
#include <mutex>
#include <vector>

#include <rw/RWFunctor.h>
#include <QVBase/QVManagedPointer.h>
#include <app/base/AdminMgr.h>
#include <app/base/EventDispatcherMgr.h>
#include <app/base/StorageMgr.h>
#include <app/base/ThreadEnvironmentMgr.h>
#include <app/base/ThreadSetupAgency.h>

namespace kre::app::core {

struct PostInitHookPriorityFunctor {
    enum Priority { HIGH = 10, MEDIUM = 20, LOW = 30 };
};

class App {
public:
    // The process's entry: `program <configuration file>`. Reads the XML
    // configuration, brings the configured resources and the administration
    // server up, runs until SIGINT or SIGTERM or a shutdown request, then
    // brings everything down; returns the exit code (non-zero when the start
    // failed). Defined by the framework's upper half (platform_app).
    static int main(int argc, char** argv);
    // The same; the environment block comes along unchanged and is not read.
    static int main(int argc, char** argv, char** envp);

    // True until the process's entry has started (static initialisation).
    static bool inStaticInit() noexcept;
    static void leaveStaticInit() noexcept;

    // Asks the main loop to end with the given code; never blocks.
    static void asyncShutdown(int code);
    static bool shutdownRequested() noexcept;
    static int shutdownCode() noexcept;
    static int shutdownRequests() noexcept;
    // Waits until a shutdown is requested; false on time-out.
    static bool waitForShutdown(int timeoutMs);
    static void resetShutdown() noexcept;

    // Publishes the event to every handler of the application that accepts
    // its type: hands it to every dispatcher of the dispatcher manager, each
    // of which passes it on to its handlers of that type. Defined by the
    // framework's upper half.
    static void handleEvent(const QVManagedPointer<Event, QVBodyBaseTraits>& event);

    static EventDispatcherMgrPtr eventDispatcherMgrPtr();
    static ThreadEnvironmentMgrPtr threadEnvironmentMgrPtr();
    static CMStorageMgrPtr storageMgrPtr();
    static AdminMgrPtr adminMgrPtr();
    static void setAdminMgr(const AdminMgrPtr& mgr);
    // The process's one thread set-up agency, created on first use.
    static ThreadSetupAgencyPtr threadSetupAgencyPtr();

    // Hooks run in priority order, equal priorities in the order added.
    static void addPostThreadEnvStartHook(const RWFunctor0& hook, PostInitHookPriorityFunctor::Priority priority);
    // Runs the hooks added so far, once each; returns how many ran.
    static size_t runPostThreadEnvStartHooks();
    // Drops the hooks not yet run; for tests whose objects die before a run.
    static size_t discardPostThreadEnvStartHooks();
};

} // namespace kre::app::core
