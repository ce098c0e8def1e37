#include <ZV/fr/fix/FixMsgEvent.h>

#include <QVBase/QVSingleton.h>

namespace kre::router::vumo {

const bool registration = QVSingleton<kre::app::core::EventFactory>::instance().registerCreator(
    "FixMsgEvent", kre::app::core::EventFactory::DefaultCreator<FixMsgEvent>::value());

}
