#pragma once
// The base of the engine's event handler: an administration-core handler
// with its own lite directed dispatcher, so that all events of one handler
// run one at a time on one thread of the environment its configuration
// names.
//
// Traits supply KernelComponent, the engine's component class (a
// KernelComponentT), whose map holds this handler's configuration.
#include <app/base/App.h>
#include <app/base/EventDispatcher.h>
#include <kre/appKernel/Assertion.h>
#include <rw/RWCString.h>
#include <wlt/WLTHandler.h>

namespace kre::appKernel {

template <class Traits>
class KernelHandlerT : public WLTHandler {
public:
    using KernelComponent = typename Traits::KernelComponent;
    using KernelHandlerConfig = typename Traits::KernelHandlerConfig;

    KernelHandlerT() = default;
    // The dispatcher goes before the rest of the handler.
    ~KernelHandlerT() noexcept override { _liteDirectedDispatcher.reset(); }

    bool start() override { return true; }
    bool initialize(const QVHDOMElementPtr&) override { return true; }

    // Called once during the handler's start, before any event reaches it:
    // on the named environment when there is one, else on the default
    // arrangement. True when the handler then has a dispatcher.
    bool setUpLiteDirectedDispatcher(const RWCString& threadEnvironmentName_)
    {
        const auto manager = kre::app::core::App::threadEnvironmentMgrPtr();
        if (manager->threadEnvironmentExists(threadEnvironmentName_)) {
            const kre::app::core::ThreadEnvironmentPtr environment =
                manager->getThreadEnvironment(threadEnvironmentName_);
            if (environment) _liteDirectedDispatcher = createLiteDirectedDispatcher(environment);
        } else {
            _liteDirectedDispatcher = createLiteDirectedDispatcher();
        }
        return static_cast<bool>(_liteDirectedDispatcher);
    }
    // Takes a ready dispatcher; true when it is one.
    bool setUpLiteDirectedDispatcher(const kre::app::core::EventDispatcherPtr& dispatcher_)
    {
        _liteDirectedDispatcher = dispatcher_;
        return static_cast<bool>(_liteDirectedDispatcher);
    }

    const kre::app::core::EventDispatcherPtr& liteDirectedDispatcher() const noexcept
    {
        return _liteDirectedDispatcher;
    }

    // Null until a component has taken the handler.
    KernelComponent* kernelComponent() const noexcept { return static_cast<KernelComponent*>(_pComponent); }
    // This handler's record in its component (the lookup's rules apply); a
    // handler no component has taken fails the kernel assertion.
    const KernelHandlerConfig& configuration() const
    {
        const KernelComponent* component = kernelComponent();
        if (!component) Assertion::raise("kernelComponent()", __FILE__, __LINE__);
        return component->getKernelHandlerConfig(_instanceID);
    }

    static const RWCString& className()
    {
        static const RWCString name("KernelHandler");
        return name;
    }

private:
    kre::app::core::EventDispatcherPtr _liteDirectedDispatcher;
};

} // namespace kre::appKernel
