#include <kre/kreAppMD/md/Manager.h>

#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

namespace kre::md {

Manager::Manager() : Component(type()) {}

Manager::~Manager() noexcept = default;

Manager& Manager::instance() { return kre::app::core::ResourceMgr::get<Manager>(); }

const RWCString& Manager::className()
{
    static const RWCString name("MarketDataMgr");
    return name;
}

const kre::app::core::ComponentType& Manager::type() { return Component::typeImpl<Manager>(); }

namespace {

RWCString childText(const QVHDOMElementPtr& config, const char* name)
{
    std::string text;
    if (config) config->getValue(text, name);
    return RWCString(text);
}

} // namespace

bool Manager::initialize(const QVHDOMElementPtr& config_)
{
    _configFile = childText(config_, "ConfigFile");
    if (_configFile.std().empty()) {
        QV_LOG(QVLog::Error) << "Missing 'configFile' in configuration" << QVLog::send;
        return false;
    }
    _configKey = childText(config_, "ConfigKey");
    if (_configKey.std().empty()) {
        QV_LOG(QVLog::Error) << "Missing 'configKey' in configuration" << QVLog::send;
        return false;
    }
    return true;
}

bool Manager::reload(const QVHDOMElementPtr&) { return true; }

RWCString Manager::statusAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    return RWCString("statusAdmin not implemented");
}

} // namespace kre::md
