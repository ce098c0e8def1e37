#include <ZV/fr/fix/FixMsgEvent.h>

#include <QVBase/QVSingleton.h>

namespace kre::router::vumo {

FixMsgEvent::FixMsgEvent() : _body(std::make_unique<FixMsgEventBody>()) {}

FixMsgEvent::~FixMsgEvent() = default;

const bool registration = QVSingleton<kre::app::core::EventFactory>::instance().registerCreator(
    "FixMsgEvent", kre::app::core::EventFactory::DefaultCreator<FixMsgEvent>::value());

}
