// The process's entry: configuration, start, the wait for the end, shutdown.
#include <app/base/App.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/StringConverter.h>
#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>
#include <app/NetLoop.h>
#include <app/ProcEvents.h>
#include <app/Timers.h>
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
    bool resourcesUp = false;
    // Brings down what came up; the administration server first, so that
    // no command reaches a resource going down.
    auto bringDown = [&] {
        kre::app::proc::Heartbeat::stop();
        kre::app::timer::Timers::stop();
        if (adminServer) adminServer->stop();
        if (resourcesUp) {
            ResourceMgr::shutdown();
            ResourceMgr::destroy();
        }
        Event::disableDispatch();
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
