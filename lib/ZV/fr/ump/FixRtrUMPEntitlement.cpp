#include <ZV/fr/ump/FixRtrUMPEntitlement.h>

#include <string>

#include <app/base/ProcAlert.h>

namespace kre::router::vumo {

void publishEntitlementAlert(const char* kind, const char* role, const RWCString& topic, const RWCString& contextId,
                             bool allowed)
{
    using namespace kre::app::proc;
    const std::string text = std::string(allowed ? "Entitlement allowed for " : "Entitlement rejected for ") + role +
                             " for topic [" + topic.std() + "] context [" + contextId.std() + "]";
    const alert::Identifier id("ZuvEvozor", std::string(kind) + topic.std() + "~Entitlement", text,
                               Constants::KREPARTS_DOC_LINK, alert::Identifier::NULL_DATA);
    Manager::instance().publish(allowed ? Message::Cleared : Message::Critical, id,
                                SensorType(SensorTypeTraits::Generic));
}

}
