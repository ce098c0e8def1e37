#include <kre/zarnEngine/matcher/MatcherSupport.h>

#include <app/base/ProcAlert.h>
#include <kre/zarnBook/util/BookIdentifier.h>

namespace kre::pool::OM {

std::string uuidText(const QVUuid& uuid)
{
    char text[32];
    return std::string(text, uuid.asBase64String(text, QVUuid::legacy_mode));
}

void publishBookSizeAlert(const std::string& mdSymbol, side_t side, bool raise)
{
    using kre::app::proc::SensorType;
    using kre::app::proc::SensorTypeTraits;
    const alert::BookIdentifier id("zarnEngine", "BookSizeThreshold", "side exceeds safety threshold",
                                   kre::app::proc::Constants::NO_DOC_LINK, mdSymbol, side);
    kre::app::proc::Manager& service = kre::app::proc::Manager::instance();
    if (raise)
        service.publish(kre::app::proc::Message::Critical, id, SensorType(SensorTypeTraits::Business));
    else
        service.clear(id, SensorType(SensorTypeTraits::Business));
}

}
