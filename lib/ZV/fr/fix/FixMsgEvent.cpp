#include <ZV/fr/fix/FixMsgEvent.h>

#include <QVBase/QVSingleton.h>

#include <cstdint>

namespace kre::router::vumo {

FixMsgEvent::FixMsgEvent() : _body(std::make_unique<FixMsgEventBody>()) {}

FixMsgEvent::~FixMsgEvent() = default;

namespace {
constexpr std::uint32_t ImageVersion = 1;
}

void FixMsgEvent::serialize(OutputStream& out) const { out << ImageVersion; }

bool FixMsgEvent::deserialize(InputStream& in)
{
    std::uint32_t version = 0;
    in >> version;
    return version == ImageVersion;
}

const bool registration = QVSingleton<kre::app::core::EventFactory>::instance().registerCreator(
    "FixMsgEvent", kre::app::core::EventFactory::DefaultCreator<FixMsgEvent>::value());

}
