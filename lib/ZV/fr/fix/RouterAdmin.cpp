// The router's connection commands.
#include <ZV/fr/fix/Router.h>

#include <ZV/utility/core/StringConverter.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* const NotPositive = "Failed to set Limit. MemLimit can only be a positive value";
const char* const LimitSet = "Limit successfuly Set";

// 0 for a text that is no signed 32-bit number.
std::int32_t limitOf(const std::string& text)
{
    std::int32_t value = 0;
    if (!kre::utility::convertFromString(text.c_str(), value)) value = 0;
    return value;
}

} // namespace

template <class Traits>
bool Router<Traits>::setupAdmins()
{
    kre::app::core::AdminMgrPtr admin = adminMgrPtr();
    if (!admin) {
        QV_LOG(QVLog::Warning) << "No administration manager: the router's connection commands are not registered"
                               << QVLog::send;
        return false;
    }
    using Handler = RWCString (Router::*)(const RWCString&, const QVAdminCommandArgList&);
    const auto add = [&](const char* name, Handler handler, const RWCString& help) {
        admin->addAdminCommand(
            name,
            [this, handler](const std::string& command, const QVAdminCommandArgList& args) {
                return (this->*handler)(RWCString(command), args).std();
            },
            help, RWCString());
    };
    add("disable_conn", &Router::disableConnectionAdmin, RWCString("disable_conn connName"));
    add("enable_conn", &Router::enableConnectionAdmin, RWCString("enable_conn connName"));
    add("offline_conn", &Router::offlineConnectionAdmin, RWCString("offline_conn connName"));
    add("setLoggingOnConn", &Router::setLoggingOnConn,
        RWCString("setLoggingOnConn DisableOutgoing|DisableIncoming|DisableLogging|EnableLogging connName"));
    add("setPmapLimitOnConnInMB", &Router::setPmapLimitOnConnInMB, SetPmapLimitOnConnInMBHelp);
    add("setPmapLimitOnAllConnInMB", &Router::setPmapLimitOnAllConnInMB, SetPmapLimitOnAllConnInMBHelp);
    _connectionMgr.setAdminManager(admin);
    return true;
}

template <class Traits>
RWCString Router<Traits>::disableConnectionAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 1) return RWCString("Usage: disable_conn connName; Prevent connection establishment at startup\n");
    RWCString reply;
    _connectionMgr.setConnectionStatus(RWCString(args_[0]), false, reply);
    return reply;
}

template <class Traits>
RWCString Router<Traits>::enableConnectionAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 1) return RWCString("Usage: enable_conn connName; Allow connection establishment at startup\n");
    RWCString reply;
    _connectionMgr.setConnectionStatus(RWCString(args_[0]), true, reply);
    return reply;
}

template <class Traits>
RWCString Router<Traits>::offlineConnectionAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 1) return RWCString("Usage: offline_conn connName; Reduce memory footprints of a connection\n");
    RWCString reply;
    _connectionMgr.offlineConnection(RWCString(args_[0]), reply);
    return reply;
}

template <class Traits>
RWCString Router<Traits>::setLoggingOnConn(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 2)
        return RWCString("Usage: setLoggingOnConn [DisableOutgoing|DisableIncoming|DisableLogging|EnableLogging] [connName]");
    RWCString reply;
    _connectionMgr.setFixMessageLoggingOnConn(RWCString(args_[0]), RWCString(args_[1]), reply);
    return reply;
}

template <class Traits>
RWCString Router<Traits>::setPmapLimitOnConnInMB(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 2) return SetPmapLimitOnConnInMBHelp;
    const std::int32_t limit = limitOf(args_[1]);
    if (limit <= 0) return RWCString(NotPositive);
    RWCString reply;
    if (_connectionMgr.setPmapLimitOnConnInMB(RWCString(args_[0]), static_cast<unsigned int>(limit), reply))
        return RWCString(LimitSet);
    return RWCString("Failed to set Limit. " + reply.std());
}

template <class Traits>
RWCString Router<Traits>::setPmapLimitOnAllConnInMB(const RWCString&, const QVAdminCommandArgList& args_)
{
    if (args_.size() != 1) return SetPmapLimitOnAllConnInMBHelp;
    const std::int32_t limit = limitOf(args_[0]);
    if (limit <= 0) return RWCString(NotPositive);
    RWCString reply;
    if (_connectionMgr.setPmapLimitOnAllConnInMB(static_cast<unsigned int>(limit), reply)) return RWCString(LimitSet);
    return RWCString("Failed to set Limit" + reply.std());
}

template bool Router<ZuvEvozorTraits>::setupAdmins();
template RWCString Router<ZuvEvozorTraits>::disableConnectionAdmin(const RWCString&, const QVAdminCommandArgList&);
template RWCString Router<ZuvEvozorTraits>::enableConnectionAdmin(const RWCString&, const QVAdminCommandArgList&);
template RWCString Router<ZuvEvozorTraits>::offlineConnectionAdmin(const RWCString&, const QVAdminCommandArgList&);
template RWCString Router<ZuvEvozorTraits>::setLoggingOnConn(const RWCString&, const QVAdminCommandArgList&);
template RWCString Router<ZuvEvozorTraits>::setPmapLimitOnConnInMB(const RWCString&, const QVAdminCommandArgList&);
template RWCString Router<ZuvEvozorTraits>::setPmapLimitOnAllConnInMB(const RWCString&, const QVAdminCommandArgList&);

} // namespace kre::router::vumo
