#include <kre/zarnEngine/endpointOM/Zarn.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/StringConverter.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <toolkit/QVLog.h>

#include <string>

namespace kre::pool::OM {

Zarn::Zarn() : EngineComponent(type()) {}

Zarn::~Zarn() noexcept = default;

Zarn& Zarn::instance() { return kre::app::core::ResourceMgr::get<Zarn>(); }

const RWCString& Zarn::className()
{
    static const RWCString name("Zarn");
    return name;
}

const kre::app::core::ComponentType& Zarn::type() { return Component::typeImpl<Zarn>(); }

const RWCString& Zarn::handlerClassName() { return USPoolHandler::className(); }

bool Zarn::reload(const QVHDOMElementPtr& config_) { return reloadHandlers(config_); }

bool Zarn::start()
{
    if (!EngineComponent::start()) return false;
    // The process's administration address, which the reports carry as
    // their owner: the bus configuration's (by default host:pid).
    const std::string address = QVSingleton<kre::router::vumo::UMPConfigMgr>::instance().uniqueAdminAddr().std();
    for (const WLTHandlerPtr& handler : handlers()) {
        auto* engineHandler = dynamic_cast<PoolHandlerBase*>(handler.get());
        if (engineHandler && engineHandler->adminAddress().empty()) engineHandler->setAdminAddress(address);
        if (handler->start()) continue;
        QV_LOG(QVLog::Error) << "Could not start handler {" << handler->instanceID() << "}" << QVLog::send;
        return false;
    }
    return true;
}

RWCString Zarn::statusAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    return RWCString("{" + className().std() + "} handlers: " + std::to_string(handlers().size()));
}

bool Zarn::initialize(const QVHDOMElementPtr& config_)
{
    const QVHDOMElementPtr handlers = config_ ? config_->getChildElement("Handlers") : QVHDOMElementPtr();
    if (!handlers) {
        QV_LOG(QVLog::Error) << "{" << className() << "} has no Handlers block" << QVLog::send;
        return false;
    }
    HandlerConfigParser::Records records;
    if (!HandlerConfigParser::parse(handlers, records)) return false;
    for (const auto& [id, record] : records) setKernelHandlerConfig(id, record);

    for (const QVHDOMElementPtr& element : handlers->getChildElements("Handler")) {
        std::string text;
        int id = 0;
        element->getAttribute("id", text);
        kre::utility::convertFromString(text.c_str(), id); // the reader has checked it
        WLTHandler* made = QVSingleton<HandlerFactory>::instance().allocate(handlerClassName());
        if (!made) {
            QV_LOG(QVLog::Error) << "Could not create handler {" << id << "} of class {" << handlerClassName() << "}"
                                 << QVLog::send;
            return false;
        }
        const WLTHandlerPtr handler(made, QVExplicitInit{});
        handler->setInstanceID(id);
        if (addHandler(handler) < 0) {
            QV_LOG(QVLog::Error) << "Could not add handler {" << id << "}" << QVLog::send;
            return false;
        }
        if (!handler->initialize(element)) {
            QV_LOG(QVLog::Error) << "Initialization failed for handler {" << id << "}" << QVLog::send;
            return false;
        }
    }
    return true;
}

} // namespace kre::pool::OM
