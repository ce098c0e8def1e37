#include <wlt/WLTComponent.h>

#include <app/AdminMgrImpl.h>
#include <app/base/App.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTAdminMgr.h>

using namespace kre::app::core;

WLTComponent::WLTComponent(const ComponentType& type_) : Component(type_)
{
    _wltDispatcher.reset(new WLTDispatcher(RWCString(type_.asString()), *this));
    const WLTAdminMgrPtr mgr(new WLTAdminMgr, QVExplicitInit());
    registerPlugIn(PlugInPtr(mgr));
}

WLTComponent::~WLTComponent() noexcept
{
    _wltDispatcher->stop();
    _wltDispatcher->detach();
}

bool WLTComponent::addSubscription(const EventType& type_) { return setCanHandleEvent(type_); }

bool WLTComponent::reloadHandlers(const QVHDOMElementPtr& config_)
{
    bool all = true;
    for (const WLTHandlerPtr& handler : _handlers) all = handler->reload(config_) && all;
    return all;
}

WLTComponent::WLTAdminMgrPtr WLTComponent::wltAdminMgrPtr() const { return getPlugIn<WLTAdminMgr>(); }

int WLTComponent::addHandler(const WLTHandlerPtr& handler_)
{
    if (!handler_ || handler_->component()) return -1;
    handler_->setComponent(this);
    _handlers.push_back(handler_);
    return _wltDispatcher->addHandler(*handler_);
}

void WLTComponent::shutdownApp(int exitCode_)
{
    QV_LOG(QVLog::Notice) << "Application shutdown requested with code " << exitCode_ << QVLog::send;
    kre::app::core::App::asyncShutdown(exitCode_);
}

bool WLTComponent::start()
{
    _wltDispatcher->start();
    // From now on the administration server's commands reach the action table.
    if (auto* server = dynamic_cast<AdminMgrImpl*>(adminMgrPtr().get()))
        server->addEventTarget(EventDispatcherPtr(_wltDispatcher));
    return Component::start();
}

void WLTComponent::shutdown()
{
    _wltDispatcher->stop();
    Component::shutdown();
}

