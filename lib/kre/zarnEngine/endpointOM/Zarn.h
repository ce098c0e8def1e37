#pragma once
// The engine component as the framework has it (a stand-in beside its
// users): the resource whose block lists the engine's handlers. It keeps one
// configuration record per handler instance and makes the handlers by their
// class name, "USPoolHandler", through the handler factory.
//
//     <Zarn>
//       <Handlers>
//         <Handler id="1" ...>...</Handler>     (HandlerConfig.h)
//       </Handlers>
//     </Zarn>
#include <QVTools/QVAdminCommandArgList.h>
#include <kre/appKernel/KernelComponent.h>
#include <kre/kreApp/core/Component.h>
#include <kre/zarnEngine/endpointOM/PoolHandler.h>
#include <rw/RWCString.h>
#include <toolkit/QVXml.h>

namespace kre::pool::OM {

// The handlers reach it as their kernel component (Traits).
class Zarn : public EngineComponent {
public:
    Zarn();
    ~Zarn() noexcept override;

    // The records first, all of them; then, in document order, one handler
    // per Handler element: made by "USPoolHandler", given its id as instance
    // number, taken by this component and initialised with its element.
    // False, with an Error naming the fault, for a missing Handlers block, a
    // block the reader refuses, a class the factory does not know, or a
    // handler that fails its initialisation.
    bool initialize(const QVHDOMElementPtr& config_) override;
    // The component's own start, then each handler's, in document order;
    // false, with an Error naming it, at the first handler that fails.
    bool start() override;
    // Hands the block to the handlers (each reloads what it can).
    bool reload(const QVHDOMElementPtr& config_) override;
    // The number of handlers.
    RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) override;

    // The process's engine component, made on first use.
    static Zarn& instance();
    static const RWCString& className();
    static const kre::app::core::ComponentType& type();
    // "USPoolHandler": the class the handlers are made of.
    static const RWCString& handlerClassName();
};

} // namespace kre::pool::OM
