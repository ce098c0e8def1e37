#include <kre/zarnEngine/endpointOM/HandlerConfig.h>

#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

const std::string AppVersionPath = "/@version";
const std::string AppNamePath = "/@application";
const std::string ThreadEnvironmentPath = "Dispatcher/Handlers/@threadEnvironment";

namespace cfg {
const std::string ExecBrokerPath = "Enricher/@execBroker";
const std::string AgencyExecBrokerPath = "Enricher/@agencyExecBroker";
const std::string WashAccountPath = "Enricher/@washAccount";
const std::string AgencyWashAccountPath = "Enricher/@agencyWashAccount";
} // namespace cfg

namespace {

struct EntryReader {
    template <class Key>
    void operator()() const
    {
        std::string text;
        if (handler->getValue(text, Key::path())) out.template get<Key>() = text;
    }
    const QVHDOMElementPtr& handler;
    USHandlerConfig& out;
};

} // namespace

void HandlerConfigParser::parseHandler(const QVHDOMElementPtr& handler, USHandlerConfig& out)
{
    if (!handler) return;
    USConfigDataT::forEachKey(EntryReader{handler, out});
}

bool HandlerConfigParser::parse(const QVHDOMElementPtr& handlers, Records& out)
{
    if (!handlers) {
        QV_LOG(QVLog::Error) << "Handler configuration missing" << QVLog::send;
        return false;
    }
    Records records;
    for (const QVHDOMElementPtr& handler : handlers->getChildElements("Handler")) {
        std::string text;
        int id = 0;
        if (!handler->getAttribute("id", text) || !kre::utility::convertFromString(text.c_str(), id)) {
            QV_LOG(QVLog::Error) << "Handler configuration without a valid id {" << text << "}" << QVLog::send;
            return false;
        }
        USHandlerConfig config;
        parseHandler(handler, config);
        if (!records.emplace(id, config).second) {
            QV_LOG(QVLog::Error) << "Handler configuration {" << id << "} given twice" << QVLog::send;
            return false;
        }
    }
    out = std::move(records);
    return true;
}

} // namespace kre::pool::OM
