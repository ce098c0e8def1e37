#include <kre/zarnEngine/endpointOM/USPoolHandler.h>

#include <QVBase/QVSingleton.h>

namespace kre::pool::OM {

USPoolHandler::USPoolHandler() = default;

USPoolHandler::~USPoolHandler() = default;

const RWCString& USPoolHandler::className()
{
    static const RWCString name("USPoolHandler");
    return name;
}

const bool registrar = QVSingleton<HandlerFactory>::instance().registerCreator(
    USPoolHandler::className(), HandlerFactory::DefaultCreator<USPoolHandler>::value());

}
