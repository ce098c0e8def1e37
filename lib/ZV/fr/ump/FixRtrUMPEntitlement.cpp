#include <ZV/fr/ump/FixRtrUMPEntitlement.h>

#include <string>

#include <app/base/ProcAlert.h>
#include <fixrtr/TopicAlertInfo.h>

namespace kre::router::vumo {

void publishEntitlementAlert(const char* kind, const char* role, const RWCString& topic, const RWCString& contextId,
                             bool allowed)
{
    using kre::app::proc::Message;
    const std::string text = std::string(allowed ? "Entitlement allowed for " : "Entitlement rejected for ") + role +
                             " for topic [" + topic.std() + "] context [" + contextId.std() + "]";
    TopicAlertInfo::publish(allowed ? Message::Cleared : Message::Critical,
                            std::string(kind) + topic.std() + "~Entitlement", text);
}

}
