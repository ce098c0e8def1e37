// The process's entry: configuration, start, the wait for the end, shutdown.
#include <app/base/App.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/StringConverter.h>
#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>
#include <app/NetLoop.h>
#include <app/ProcEvents.h>
#include <app/Timers.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/Config.h>
#include <app/base/NanoTimerBase.h>
#include <kre/kreApp/core/Component.h>
#include <kre/kreApp/core/Event.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

namespace kre::app::core {

namespace {

// Reads the administration server's settings, loopback and a port of the
// system's choice by default.
bool adminServerConfig(const QVHDOMElementPtr& root, AdminServerConfig& config, std::string& error)
{
    return AdminServer::readConfig(root->getChildElement("AdminServer"), config, error);
}

// Turns SIGINT and SIGTERM into a shutdown request. The signals are blocked
// in every thread (the mask is inherited by the threads made later) and
// taken here with sigtimedwait, so no handler runs in signal context.
class SignalWatch {
public:
    SignalWatch()
    {
        sigemptyset(&_set);
        sigaddset(&_set, SIGINT);
        sigaddset(&_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &_set, &_previous);
        _thread = std::thread([this] { watch(); });
    }
    ~SignalWatch()
    {
        _done.store(true);
        _thread.join();
        pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void watch()
    {
        const timespec pause{0, 100 * 1000 * 1000};
        while (!_done.load()) {
            siginfo_t info;
            const int sig = sigtimedwait(&_set, &info, &pause);
            if (sig < 0) continue;
            QV_LOG(QVLog::Notice) << "Received signal {" << strsignal(sig) << "}: shutting down" << QVLog::send;
            App::asyncShutdown(0);
        }
    }

    sigset_t _set;
    sigset_t _previous;
    std::atomic<bool> _done{false};
    std::thread _thread;
};

// The named thread environments of the handlers:
//   <ThreadEnvironments>
//     <ThreadEnvironment name="engine" kind="LowLatency" threads="1" capacity="0"/>
//   </ThreadEnvironments>
// "LowLatency" workers busy-poll their rings, "Blocking" ones sleep on their
// queues; threads defaults to 1, capacity to the kind's own. Each is entered
// in the thread environment manager and started at once.
class ThreadEnvironments {
public:
    ~ThreadEnvironments() { stop(); }

    bool build(const QVHDOMElementPtr& block, std::string& error)
    {
        if (!block) return true;
        for (const QVHDOMElementPtr& e : block->getChildElements("ThreadEnvironment")) {
            std::string name, kind, text;
            e->getAttribute("name", name);
            e->getAttribute("kind", kind);
            unsigned threads = 1;
            unsigned long capacity = 0;
            if (e->getAttribute("threads", text)
                && (!kre::utility::convertFromString(text.c_str(), threads) || threads == 0))
                return fail("invalid thread count {" + text + "} of thread environment {" + name + "}", error);
            if (e->getAttribute("capacity", text) && !kre::utility::convertFromString(text.c_str(), capacity))
                return fail("invalid capacity {" + text + "} of thread environment {" + name + "}", error);
            ThreadEnvironmentPtr env;
            try {
                if (kind == "LowLatency") env = make<LowLatencyThreadTraits>(threads, capacity);
                else if (kind == "Blocking") env = make<NewThreadTraits>(threads, capacity);
                else return fail("unknown kind {" + kind + "} of thread environment {" + name + "}", error);
            } catch (const std::exception& x) {
                return fail("thread environment {" + name + "}: " + x.what(), error);
            }
            if (!App::threadEnvironmentMgrPtr()->addThreadEnvironment(RWCString(name), env))
                return fail("thread environment {" + name + "} unnamed or given twice", error);
            _names.push_back(name);
            QV_LOG(QVLog::Info) << "Started thread environment {" << name << "} of kind {" << kind << "}"
                                << QVLog::send;
        }
        return true;
    }
    // Before the resources are destroyed, with dispatch off: what is still
    // queued is dropped. The environments themselves live on while a
    // dispatcher holds them.
    void stop()
    {
        for (const std::string& name : _names)
            App::threadEnvironmentMgrPtr()->removeThreadEnvironment(RWCString(name));
        _names.clear();
        for (auto& stop : _stops) stop();
        _stops.clear();
    }

private:
    static bool fail(const std::string& what, std::string& error)
    {
        error = what;
        return false;
    }
    template <class Traits>
    ThreadEnvironmentPtr make(unsigned threads, unsigned long capacity)
    {
        auto* env = new WorkerThreadEnvironment<Traits>(threads, capacity);
        ThreadEnvironmentPtr ptr(env, QVExplicitInit());
        env->start();
        _stops.push_back([ptr, env] { env->stop(); });
        return ptr;
    }

    std::vector<std::string> _names;
    std::vector<std::function<void()>> _stops;
};

} // namespace

int App::main(int argc, char** argv, char**) { return main(argc, argv); }

int App::main(int argc, char** argv)
{
    leaveStaticInit();
    if (argc != 2 || !argv[1] || !*argv[1]) {
        QV_LOG(QVLog::Critical) << "Usage: " << (argc > 0 && argv[0] ? argv[0] : "program")
                                << " <configuration file>" << QVLog::send;
        return 2;
    }
    SignalWatch signals;
    if (kre::utility::NanoTimerBase::CpuFreqKhz.load() == 0)
        kre::utility::NanoTimerBase::CpuFreqKhz.store(kre::utility::NanoTimerBase::measureCpuFreqKhz());

    AdminMgrImplPtr adminMgr(new AdminMgrImpl, QVExplicitInit());
    std::unique_ptr<AdminServer> adminServer;
    ThreadEnvironments environments;
    bool resourcesUp = false;
    // Brings down what came up; the administration server first, so that
    // no command reaches a resource going down.
    auto bringDown = [&] {
        kre::app::proc::Heartbeat::stop();
        kre::app::timer::Timers::stop();
        if (adminServer) adminServer->stop();
        // Dispatch ends and the environments' threads stop before the
        // resources are destroyed: an event still queued, or posted by a
        // service thread meanwhile, must not reach a handler that is gone.
        if (resourcesUp) ResourceMgr::shutdown();
        Event::disableDispatch();
        environments.stop();
        if (resourcesUp) ResourceMgr::destroy();
        App::setAdminMgr(AdminMgrPtr());
    };
    auto startFailed = [&](const std::string& reason) {
        QV_LOG(QVLog::Critical) << "Application start failed: " << reason << QVLog::send;
        bringDown();
        return 1;
    };

    try {
        const ConfigParser parser(argv[1]);
        if (!parser.isValid()) return startFailed(parser.errors());
        const QVHDOMElementPtr& root = parser.rootElement();
        AdminServerConfig serverConfig;
        std::string error;
        if (!adminServerConfig(root, serverConfig, error)) return startFailed(error);

        App::setAdminMgr(adminMgr);
        Component::sharedLogModeMgr()->initialize(root->getChildElement("LogModes"), adminMgr);
        if (!environments.build(root->getChildElement("ThreadEnvironments"), error)) return startFailed(error);
        QVHDOMElementPtr resources = root->getChildElement("Resources");
        if (!resources) resources = QVHDOMElement::newElement("Resources");
        ResourceMgr::initializeMgr(resources);
        resourcesUp = true;
        if (!ResourceMgr::initializeResources()) return startFailed("the resources could not be initialised");
        Event::enableDispatch();
        if (!ResourceMgr::start()) return startFailed("the resources could not be started");
        // After every start: a resource may set up a persistent queue in its
        // start(), and replayed events must find every component started.
        // A hook may add hooks of its own; each runs once.
        while (App::runPostThreadEnvStartHooks() != 0) {
        }
        // <Heartbeat interval="ms"/>: a HeartbeatEvent every interval.
        if (QVHDOMElementPtr heartbeat = root->getChildElement("Heartbeat")) {
            std::string text;
            unsigned int intervalMs = 0;
            if (heartbeat->getAttribute("interval", text) &&
                kre::utility::convertFromString(text.c_str(), intervalMs) && intervalMs != 0)
                kre::app::proc::Heartbeat::start(intervalMs);
        }
        // <Timers>: the named timers, counted from here (Timers.h).
        if (!kre::app::timer::Timers::start(root->getChildElement("Timers"), error)) return startFailed(error);
        adminServer = std::make_unique<AdminServer>(adminMgr, serverConfig);
        if (!adminServer->start()) return startFailed("the administration server could not be started");
    } catch (...) {
        return startFailed(kre::utility::caughtExceptionString());
    }
    QV_LOG(QVLog::Notice) << "Application started" << QVLog::send;

    App::netLoop().setLooping(true);
    while (!App::waitForShutdown(50)) App::netLoop().runDue();
    App::netLoop().setLooping(false);
    const int code = App::shutdownCode();
    QV_LOG(QVLog::Notice) << "Application shutting down with code " << code << QVLog::send;
    try {
        bringDown();
    } catch (...) {
        QV_LOG(QVLog::Critical) << "Application shutdown failed: " << kre::utility::caughtExceptionString()
                                << QVLog::send;
        return code != 0 ? code : 1;
    }
    QV_LOG(QVLog::Notice) << "Application stopped" << QVLog::send;
    return code;
}

} // namespace kre::app::core
