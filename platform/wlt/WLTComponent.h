#pragma once
// Stand-in for the administration core's component base: a component whose
// handlers each serve one place of the component's dispatcher, and whose
// action table (its WLTAdminMgr plug-in) fans administration commands out
// to them.
#include <vector>

#include <QVBase/QVManagedPointer.h>
#include <kre/kreApp/core/Component.h>
#include <kre/kreApp/core/EventTraits.h>
#include <toolkit/QVXml.h>
#include <wlt/WLTDispatcher.h>
#include <wlt/WLTHandler.h>

class WLTAdminMgr;

class WLTComponent : public kre::app::core::Component {
public:
    using WLTAdminMgrPtr = QVManagedPointer<WLTAdminMgr, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    // Comes with its dispatcher (named after the component type) and its
    // action table.
    explicit WLTComponent(const kre::app::core::ComponentType& type_);
    // Stops the dispatcher before the handlers go.
    ~WLTComponent() noexcept override;

    // The component's dispatcher accepts events of the type from now on.
    virtual bool addSubscription(const kre::app::core::EventType& type_);
    // Hands the block to every handler's reload; false when one refused.
    virtual bool reloadHandlers(const QVHDOMElementPtr& config_);

    const WLTDispatcher::Ptr& wltDispatcher() const noexcept { return _wltDispatcher; }
    // Empty once the action table has been taken off.
    WLTAdminMgrPtr wltAdminMgrPtr() const;

    // Set-up, before events flow: the handler joins the component and gets
    // the next place of the dispatcher. Returns the place; -1 for a null
    // handler or one that belongs to a component already.
    int addHandler(const WLTHandlerPtr& handler_);
    const std::vector<WLTHandlerPtr>& handlers() const noexcept { return _handlers; }

    // Starts the handlers' threads and, when the administration manager is
    // the framework's, becomes one of its event targets.
    bool start() override;
    // Joins the handlers' threads.
    void shutdown() override;

    // Asks the application to end with that exit code; never blocks.
    static void shutdownApp(int exitCode);

private:
    WLTDispatcher::Ptr _wltDispatcher;
    std::vector<WLTHandlerPtr> _handlers;
};
