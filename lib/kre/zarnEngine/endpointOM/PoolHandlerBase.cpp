#include <kre/zarnEngine/endpointOM/PoolHandlerBase.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/UMPSender.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>

namespace kre::pool::OM {

bool PoolHandlerBase::sendResponse(kre::fix::bin::Message& message, kre::router::vumo::UMPSender& sender)
{
    if (sender.send(message, false)) return true;
    MessageDropPolicy::handle("SendResponseFailure", "ZuvEvozor send failed", message);
    if (suspendForSendFailure()) {
        const kre::app::core::EventPtr event(new InternalEvent(InternalEvent::MessageSendFailure), QVExplicitInit());
        kre::app::core::App::handleEvent(event);
    }
    return false;
}

bool PoolHandlerBase::suspendForSendFailure()
{
    if (!suspendInstanceOnSendFailure()) return false;
    using namespace kre::app::proc;
    const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "MessageSendFailure", instanceID(),
                                      "Suspending instance", Constants::NO_DOC_LINK);
    Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
    return true;
}

bool PoolHandlerBase::suspendInstanceOnSendFailure()
{
    if (_ownState.get<instanceState::msg_send_failed>()) return false;
    _ownState.set<instanceState::msg_send_failed>();
    return true;
}

}
