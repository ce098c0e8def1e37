#pragma once
// The engine component as its handlers see it: the component that keeps
// their configuration records (the kernel component of Traits) and turns
// each handler's notices into internal events for that handler alone.
#include <kre/appKernel/KernelComponent.h>
#include <kre/appKernel/KernelHandler.h>
#include <kre/zarnEngine/endpointOM/HandlerConfig.h>

namespace kre::pool::OM {

class EngineComponent;

// The kernel's view of the engine: its handlers' record and their component.
struct Traits {
    using KernelHandlerConfig = USHandlerConfig;
    using KernelComponent = EngineComponent;
};

using KernelHandler = kre::appKernel::KernelHandlerT<Traits>;

class EngineComponent : public kre::appKernel::KernelComponentT<Traits> {
public:
    using KernelComponentT::KernelComponentT;

    // The completion of a handler's source start, whose client data is that
    // handler (its kernel part): the handler gets StartSourcesComplete on
    // its dispatcher. Client data that is not one of this component's
    // started handlers is logged at Error and dropped.
    void handlerSourcesStarted(void* clientData);
    // The handler's restart recovery has finished: it gets RecoveryComplete.
    void handlerRecovered(KernelHandler& handler);

private:
    void notify(KernelHandler* handler, int source, const char* notice);
};

}
