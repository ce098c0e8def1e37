#include <wlt/WLTHandler.h>

#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <ZV/utility/core/ExceptionText.h>
#include <kre/kreApp/core/ThreadImpl.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <toolkit/QVLog.h>

using namespace kre::app::core;

WLTHandler::WLTHandler()
{
    registerPlugIn(PlugInPtr(WLTAdminFunctionMgr::Ptr(new WLTAdminFunctionMgr, QVExplicitInit())));
}

WLTHandler::~WLTHandler() noexcept = default;

RWCString WLTHandler::statusAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    return RWCString("Handler {" + name().std() + "}");
}

bool WLTHandler::start() { return true; }

bool WLTHandler::reload(const QVHDOMElementPtr&) { return true; }

void WLTHandler::preCallback(const Event&) {}

void WLTHandler::handleEvent(const Event& event_) { handleEventImpl(event_); }

void WLTHandler::postCallback(const Event&) {}

void WLTHandler::handleExceptions(const Event&)
{
    QV_LOG(QVLog::Error) << "Handler {" << name() << "} caught an exception in an administration function: "
                         << kre::utility::caughtExceptionString() << QVLog::send;
}

bool WLTHandler::initializeOnce(const QVHDOMElementPtr&) { return true; }

RWCString WLTHandler::generateRelativeStoragePath() const { return name(); }

RWCString WLTHandler::generateAbsoluteStoragePath() const
{
    const CMStorageMgrPtr storage = App::storageMgrPtr();
    const std::string root = storage ? storage->getPersistencePath() : std::string();
    return RWCString(root.empty() ? generateRelativeStoragePath().std()
                                  : root + "/" + generateRelativeStoragePath().std());
}

WLTHandler::AdminFunctionMgrPtr WLTHandler::wltAdminFunctionMgrPtr() const
{
    return getPlugIn<WLTAdminFunctionMgr>();
}

EventDispatcherPtr WLTHandler::createLiteDirectedDispatcher()
{
    auto* env = new WorkerThreadEnvironment<NewThreadTraits>(1);
    const ThreadEnvironmentPtr envPtr(env, QVExplicitInit());
    env->start();
    return createLiteDirectedDispatcher(envPtr);
}

EventDispatcherPtr WLTHandler::createLiteDirectedDispatcher(const ThreadEnvironmentPtr& threadEnvironment_)
{
    auto* dispatcher = new DirectedDispatcher(RWCString(name().std() + "Dispatcher"), threadEnvironment_);
    const EventDispatcherPtr dispatcherPtr(dispatcher, QVExplicitInit());
    dispatcher->addHandler(*this, _instanceID);
    return dispatcherPtr;
}
