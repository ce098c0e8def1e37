#include <kre/zarnEngine/endpointOM/EngineComponent.h>

#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

void EngineComponent::handlerSourcesStarted(void* clientData)
{
    notify(static_cast<KernelHandler*>(clientData), InternalEvent::StartSourcesComplete, "handlerSourcesStarted");
}

void EngineComponent::handlerRecovered(KernelHandler& handler)
{
    notify(&handler, InternalEvent::RecoveryComplete, "handlerRecovered");
}

void EngineComponent::notify(KernelHandler* handler, int source, const char* notice)
{
    // Only a handler of this component that has its dispatcher: no other
    // handler hears of it.
    bool known = false;
    for (const WLTHandlerPtr& h : handlers()) known = known || h.get() == static_cast<WLTHandler*>(handler);
    if (!known || !handler->liteDirectedDispatcher()) {
        QV_LOG(QVLog::Error) << "{" << notice << "} for a handler that is not one of this component's" << QVLog::send;
        return;
    }
    kre::app::core::EventPtr event(new InternalEvent(static_cast<InternalEvent::Source>(source)), QVExplicitInit());
    handler->liteDirectedDispatcher()->dispatchEvent(event);
}

}
