#include <kre/zarnEngine/endpointOM/HandlerConfig.h>

#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

#include <limits>

namespace kre::pool::OM {

const std::string AppVersionPath = "/@version";
const std::string AppNamePath = "/@application";
const std::string ThreadEnvironmentPath = "Dispatcher/Handlers/@threadEnvironment";

namespace cfg {
const std::string BucketsPath = "Buckets";
const std::string BucketItem = "Bucket";
const std::string SymbolsPath = "Symbols";
const std::string SymbolItem = "Symbol";
const std::string ActiveOrdersPath = "Capacity/@activeOrders";
const std::string MemoryAlertThresholdPath = "Capacity/@memoryAlertThreshold";
const std::string NewRequestsPath = "Capacity/@newRequests";
const std::string PoolMsgCountPath = "Capacity/@poolMsgCount";
const std::string PoolMsgSizeInBytesPath = "Capacity/@poolMsgSizeInBytes";
const std::string PoolNonCommonTagCountPath = "Capacity/@poolNonCommonTagCount";
const std::string FilterCachePath = "AppKernel/@filterCache";
const std::string MarketDataThreadContextPath = "AppKernel/@marketDataThreadContext";
const std::string RequestPrefixPath = "Topics/@requestPrefix";
const std::string RecoverPrefixPath = "Topics/@recoverPrefix";
const std::string ExecBrokerPath = "Enricher/@execBroker";
const std::string AgencyExecBrokerPath = "Enricher/@agencyExecBroker";
const std::string WashAccountPath = "Enricher/@washAccount";
const std::string AgencyWashAccountPath = "Enricher/@agencyWashAccount";
const std::string DisableRecoveryPath = "Recovery/@disableRecovery";
const std::string LogModePath = "Matcher/@logMode";
} // namespace cfg

namespace {

bool refuse(const std::string& text, const std::string& path, const char* why = "")
{
    QV_LOG(QVLog::Error) << "Invalid handler configuration value {" << text << "} at {" << path << "}" << why
                         << QVLog::send;
    return false;
}

bool convert(const std::string& text, std::string& out)
{
    out = text;
    return true;
}

bool convert(const std::string& text, double& out) { return kre::utility::convertFromString(text.c_str(), out); }

bool convert(const std::string& text, bool& out) { return kre::utility::convertFromString(text.c_str(), out); }

// Unsigned counts: the conversion refuses a sign; the range is the type's.
template <class T>
std::enable_if_t<std::is_unsigned_v<T> && !std::is_same_v<T, bool>, bool> convert(const std::string& text, T& out)
{
    unsigned long value = 0;
    if (!kre::utility::convertFromString(text.c_str(), value) || value > std::numeric_limits<T>::max()) return false;
    out = static_cast<T>(value);
    return true;
}

bool convert(const std::string& text, MatcherLogMode& out)
{
    const MatcherLogMode mode(text);
    if (!mode.isValid()) return false;
    out = mode;
    return true;
}

struct EntryReader {
    template <class Key>
    bool operator()() const
    {
        if constexpr (std::is_same_v<typename Key::type, std::set<std::string>>) {
            return readSet(Key::path(), Key::item(), out.template get<Key>());
        } else {
            std::string text;
            if (!handler->getValue(text, Key::path())) return true;
            typename Key::type value{};
            if (!convert(text, value)) return refuse(text, Key::path());
            out.template get<Key>() = value;
            return true;
        }
    }

    bool readSet(const std::string& path, const std::string& item, std::set<std::string>& set) const
    {
        const QVHDOMElementPtr list = handler->getElement(path);
        if (!list) return true;
        const std::string where = path + "/" + item;
        for (const QVHDOMElementPtr& child : list->getChildElements(item)) {
            std::string text;
            child->getValue(text, "");
            if (text.empty()) return refuse(text, where);
            if (!set.insert(text).second) return refuse(text, where, " given twice");
        }
        return true;
    }

    const QVHDOMElementPtr& handler;
    USHandlerConfig& out;
};

} // namespace

bool HandlerConfigParser::parseHandler(const QVHDOMElementPtr& handler, USHandlerConfig& out)
{
    if (!handler) return true;
    return USConfigDataT::forEachKey(EntryReader{handler, out});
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
        if (!parseHandler(handler, config)) return false;
        if (!records.emplace(id, config).second) {
            QV_LOG(QVLog::Error) << "Handler configuration {" << id << "} given twice" << QVLog::send;
            return false;
        }
    }
    out = std::move(records);
    return true;
}

} // namespace kre::pool::OM
