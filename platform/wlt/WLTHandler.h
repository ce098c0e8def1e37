#pragma once
// Stand-in for the administration core library's handler base: the root of
// the application's handler classes, created by name through the handler
// factory. A handler serves one place of its component's dispatcher, on that
// place's own thread, and carries its administration-function manager as a
// plug-in.
#include <QVBase/QVFastList.h>
#include <QVBase/QVManagedPointer.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <app/base/EventDispatcher.h>
#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/PlugInContainer.h>
#include <kre/wlt/core/WLTBarrierList.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

class WLTAdminFunctionMgr;
class WLTComponent;

class WLTHandler : public kre::app::core::PlugInContainer {
public:
    using Event = kre::app::core::Event;
    using AdminFunctionMgrPtr = QVManagedPointer<WLTAdminFunctionMgr, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    // Comes with its administration-function manager.
    WLTHandler();
    ~WLTHandler() noexcept override;
    WLTHandler(const WLTHandler&) = delete;
    WLTHandler& operator=(const WLTHandler&) = delete;

    virtual RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    virtual bool start();
    virtual bool reload(const QVHDOMElementPtr& config_);
    // Run around every administration function on the handler's thread.
    virtual void preCallback(const Event& event_);
    // Hands the event on to the handlers registered here for its type.
    void handleEvent(const Event& event_) override;
    virtual void postCallback(const Event& event_);
    // Called inside the catch block of a failed function or hook; logs the
    // exception at Error.
    virtual void handleExceptions(const Event& event_);
    virtual bool initialize(const QVHDOMElementPtr& config_) = 0;
    virtual bool initializeOnce(const QVHDOMElementPtr& config_);
    // The handler's storage path below its component's, and from the root.
    virtual RWCString generateRelativeStoragePath() const;
    virtual RWCString generateAbsoluteStoragePath() const;

    // Empty once the manager has been taken off.
    AdminFunctionMgrPtr wltAdminFunctionMgrPtr() const;

    // A dispatcher that serves this handler alone: on a thread of its own,
    // or on the given environment.
    kre::app::core::EventDispatcherPtr createLiteDirectedDispatcher();
    kre::app::core::EventDispatcherPtr createLiteDirectedDispatcher(
        const kre::app::core::ThreadEnvironmentPtr& threadEnvironment_);

    WLTComponent* component() const noexcept { return _pComponent; }
    // The component sets itself when it takes the handler.
    void setComponent(WLTComponent* component_) noexcept { _pComponent = component_; }
    // The handler's instance number, as its configuration gives it; it picks
    // the worker of a shared thread environment.
    int instanceID() const noexcept { return _instanceID; }
    void setInstanceID(int instanceID_) noexcept { _instanceID = instanceID_; }

    // The dispatch function of every administration command: runs the
    // command through the handler's manager of class Mgr; a handler without
    // one leaves the slot alone.
    template <class Mgr, class Tuple, class R>
    void execute(Tuple tuple_, typename WLTBarrierList<Tuple, R, QVFastList>::ElementPtr element_);

protected:
    WLTComponent* _pComponent = nullptr;
    int _instanceID = 0;
};

using WLTHandlerPtr = QVManagedPointer<WLTHandler, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

template <class Mgr, class Tuple, class R>
void WLTHandler::execute(Tuple tuple_, typename WLTBarrierList<Tuple, R, QVFastList>::ElementPtr element_)
{
    typename Mgr::Ptr mgr = getPlugIn<Mgr>();
    if (!mgr) return;
    mgr->template execute<R>(tuple_, element_);
}
