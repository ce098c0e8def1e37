#include <kre/kreAppMD/md/Manager.h>

#include <app/base/App.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <kre/kreAppMD/md/ConnStatusEvent.h>
#include <toolkit/QVLog.h>

namespace kre::md {

namespace {

// On the interface's thread: every handler of the application that takes
// the feed's connection status hears of it.
void connStatusChanged(const std::string& connName, bool isUp, void*)
{
    kre::app::core::EventPtr ev(new ConnStatusEvent(RWCString(connName), isUp), QVExplicitInit());
    kre::app::core::App::handleEvent(ev);
}

} // namespace

Manager::Manager() : Component(type()) { _mdi.setConnCallback(&connStatusChanged, nullptr); }

Manager::~Manager() noexcept { _mdi.finis(); }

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

// The interface's reason for its last refusal, when it gives one.
const char* reasonOf(const rtmd::MDI& mdi)
{
    const char* reason = mdi.lastError();
    return reason ? reason : "";
}

} // namespace

void detail::TieToMDI::refused(const char* fieldName, std::uint32_t rc) const
{
    QV_LOG(QVLog::Error) << "Unable to tie field '" << fieldName << "' for symbol '" << _mdTick << "." << _mdExch
                         << "'. Return Code: " << rc << ", Reason: " << reasonOf(_mdi) << QVLog::send;
}

void Manager::subscribeRefused(const RWCString& mdTick_, const RWCString& mdExch_, std::uint32_t rc_) const
{
    QV_LOG(QVLog::Error) << "Unable to subscribe for symbol '" << mdTick_ << "." << mdExch_
                         << "'. Return Code: " << rc_ << ", Reason: " << reasonOf(_mdi) << QVLog::send;
}

bool Manager::noDispatcher(const RWCString& mdTick_, const RWCString& mdExch_) const
{
    QV_LOG(QVLog::Error) << "Unable to subscribe for symbol '" << mdTick_ << "." << mdExch_ << "': no dispatcher"
                         << QVLog::send;
    return false;
}

bool Manager::snapRefused(const RWCString& symbol_, std::uint32_t rc_) const
{
    QV_LOG(QVLog::Error) << "Unable to snap symbol '" << symbol_ << "'. Return Code: " << rc_
                         << ", Reason: " << reasonOf(_mdi) << QVLog::send;
    return false;
}

bool Manager::unsubscribeRefused(std::uint64_t handle_, std::uint32_t rc_) const
{
    QV_LOG(QVLog::Error) << "Unable to unsubscribe handle '" << handle_ << "'. Return Code: " << rc_
                         << ", Reason: " << reasonOf(_mdi) << QVLog::send;
    return false;
}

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

bool Manager::start()
{
    const std::uint32_t rc = _mdi.load(_configFile.std(), _configKey.std());
    if (rc != 0) {
        QV_LOG(QVLog::Error) << "Unable to load market data from '" << _configFile << "' for key '" << _configKey
                             << "'. Return Code: " << rc << ", Reason: " << reasonOf(_mdi) << QVLog::send;
        return false;
    }
    return Component::start();
}

bool Manager::reload(const QVHDOMElementPtr&) { return true; }

RWCString Manager::statusAdmin(const RWCString&, const QVAdminCommandArgList&)
{
    return RWCString("statusAdmin not implemented");
}

} // namespace kre::md
