#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <app/base/ProcAlert.h>
#include <dmc/Resource.h>
#include <fix/ZVFixMessageFactory.h>
#include <kre/procStatusMgr/FixMessageIdentifier.h>

namespace kre::pool::OM {

namespace {

using kre::app::proc::Constants;
using kre::app::proc::Manager;
using kre::app::proc::Message;
using kre::app::proc::SensorType;
using kre::app::proc::SensorTypeTraits;
using FixId = kre::app::proc::alert::FixMessageIdentifier<kre::fix::bin::TagValueGroup>;

void publish(const std::string& issue, const std::string& text, const kre::fix::bin::TagValueGroup& message)
{
    const FixId id(MessageDropPolicy::componentName(), issue, text, Constants::NO_DOC_LINK, message,
                   kre::app::proc::alert::defaultEnrichFixTags(), boost::none, 10914);
    Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
}

}

const std::string& MessageDropPolicy::componentName()
{
    static const std::string name("zarnEngine");
    return name;
}

void MessageDropPolicy::handle(const std::string& reason, const std::string& text,
                               const kre::fix::bin::TagValueGroup& message)
{
    publish(reason, text, message);
    const std::string ascii = message.asAsciiBuffer('\x01', true);
    ZVFixMessagePtr fix = ZVFixMessageFactory::allocate(ascii.data(), ascii.size());
    if (fix) {
        kre::dmc::Resource::instance().handleMessage(RWCString(reason), fix);
        return;
    }
    publish("DropToDMCFailed", "Conversion to ascii fix failed", message);
}

}
