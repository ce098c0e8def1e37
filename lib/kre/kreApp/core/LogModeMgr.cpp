#include <kre/kreApp/core/LogModeMgr.h>

#include <algorithm>
#include <cctype>
#include <iomanip>
#include <sstream>
#include <string>

#include <toolkit/QVLog.h>

namespace kre::app::core {

const RWCString LogModeUsage("Usage: log_mode [<log mode>|All <on|off>]");
const RWCString LogModeOn("ON");
const RWCString LogModeOff("OFF");

namespace {

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

LogModeMgr::LogModeMgr() : _stateMap(LogModeToStateMap::DefaultSize), _nameMap(NameToLogModeMap::DefaultSize) {}

void LogModeMgr::_setState(int mode, bool state)
{
    if (static_cast<unsigned>(mode) < FastLookupSize) {
        const std::uint32_t bit = 1U << mode;
        if (state)
            _fastLookupCache.fetch_or(bit, std::memory_order_relaxed);
        else
            _fastLookupCache.fetch_and(~bit, std::memory_order_relaxed);
    }
    _stateMap[mode] = state;
}

bool LogModeMgr::_stateOf(int mode) const
{
    if (static_cast<unsigned>(mode) < FastLookupSize)
        return (_fastLookupCache.load(std::memory_order_relaxed) >> mode) & 1U;
    auto it = _stateMap.find(mode);
    return it != _stateMap.end() && it->second;
}

bool LogModeMgr::_getMappedLogMode(int mode) const
{
    QVReadLockGuard<Lock> read(_lock);
    return _stateOf(mode);
}

void LogModeMgr::registerLogMode(const LogMode& mode, bool state)
{
    QVLockGuard<Lock> write(_lock);
    const int id = mode.value();
    if (_stateMap.find(id) != _stateMap.end()) return;
    const RWCString name(mode.asString());
    if (_nameMap.find(name) != _nameMap.end()) return;
    _setState(id, state);
    _nameMap.insert(NameToLogModeMap::value_type(name, mode));
}

bool LogModeMgr::setLogMode(const RWCString& name, bool state)
{
    QVLockGuard<Lock> write(_lock);
    auto it = _nameMap.find(name);
    if (it == _nameMap.end()) return false;
    _setState(it->second.value(), state);
    return true;
}

void LogModeMgr::setAllLogModes(bool state)
{
    QVLockGuard<Lock> write(_lock);
    for (auto& entry : _stateMap) _setState(entry.first, state);
}

bool LogModeMgr::initialize(QVHDOMElementPtr config, AdminMgrPtr adminMgr)
{
    {
        QVReadLockGuard<Lock> read(_lock);
        if (_nameMap.empty()) return true;
    }
    if (adminMgr) {
        adminMgr->addAdminCommand(
            "log_mode",
            [this](const std::string& command, const QVAdminCommandArgList& args) {
                return logModeAdmin(command, args).std();
            },
            LogModeUsage, "Set or view log modes");
    } else {
        QV_LOG(QVLog::Warning) << "No administration manager: command {log_mode} not registered" << QVLog::send;
    }
    if (!config) return true;
    for (const QVHDOMElementPtr& child : config->getChildElements()) {
        const std::string name = child->getName();
        std::string value;
        child->getAttribute("mode", value);
        const std::string state = upperCase(value);
        const bool on = state != LogModeOff.std();
        if (on && !state.empty() && state != LogModeOn.std()) {
            QV_LOG(QVLog::Warning) << "Log mode {" << name << "}: mode {" << value
                                   << "} is neither on nor off; switching it on" << QVLog::send;
        }
        setLogMode(name, on);
    }
    return true;
}

std::ostream& operator<<(std::ostream& os, const LogModeMgr& mgr)
{
    QVReadLockGuard<LogModeMgr::Lock> read(mgr._lock);
    for (const auto& entry : mgr._nameMap) {
        os << std::setw(2) << "" << std::left << std::setw(30) << entry.first << std::setw(10)
           << (mgr._stateOf(entry.second.value()) ? LogModeOn : LogModeOff) << '\n';
    }
    return os;
}

RWCString LogModeMgr::logModeAdmin(const RWCString&, const QVAdminCommandArgList& args)
{
    std::ostringstream out;
    if (args.empty()) {
        out << *this << '\n';
    } else if (args.size() == 2) {
        const std::string state = upperCase(args[1]);
        if (state != LogModeOn.std() && state != LogModeOff.std()) {
            out << "Invalid arguments. Use 'on' or 'off'\n" << LogModeUsage;
        } else {
            const bool on = state == LogModeOn.std();
            if (upperCase(args[0]) == "ALL") {
                setAllLogModes(on);
            } else if (!setLogMode(args[0], on)) {
                out << "Unknown log mode {" << args[0] << "}\n";
            }
            out << *this << '\n';
        }
    } else {
        out << LogModeUsage << '\n';
    }
    return RWCString(out.str());
}

} // namespace kre::app::core
