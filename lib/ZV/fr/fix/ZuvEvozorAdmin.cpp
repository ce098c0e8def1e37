// The router's status and routing test commands.
#include <ZV/fr/fix/ZuvEvozor.h>

#include <sstream>

#include <toolkit/QVLog.h>

namespace kre::router::vumo {

ZVFixMessagePtr ZuvEvozor::typedMessage(const std::string& text)
{
    std::string soh = text;
    for (char& c : soh)
        if (c == ';') c = '\x01';
    ZVFixMessagePtr message = ZVFixMessageFactory::allocate(soh.data(), soh.size());
    if (message) return message;
    // Not a complete message: taken field by field.
    message = ZVFixMessagePtr(new ZVFixMessage, QVExplicitInit());
    std::istringstream in(text);
    std::string field;
    while (std::getline(in, field, ';')) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) continue;
        int tag = 0;
        try {
            tag = std::stoi(field.substr(0, eq));
        } catch (...) {
            continue;
        }
        if (tag > 0) message->putField(tag, field.substr(eq + 1));
    }
    return message;
}

bool ZuvEvozor::setupAdmins()
{
    kre::app::core::AdminMgrPtr admin = adminMgrPtr();
    if (admin) {
        using Handler = RWCString (ZuvEvozor::*)(const RWCString&, const QVAdminCommandArgList&);
        const auto add = [&](const char* name, Handler handler, const char* help) {
            admin->addAdminCommand(
                name,
                [this, handler](const std::string& command, const QVAdminCommandArgList& args) {
                    return (this->*handler)(RWCString(command), args).std();
                },
                RWCString(help), RWCString());
        };
        add("check_msg_route", &ZuvEvozor::checkMsgRouteAdmin, "check_msg_route sender_name fixmsg");
        add("test_subscriptions", &ZuvEvozor::testSubscriptionsAdmin, "test_subscriptions [receiverName] fixmsg");
        add("test_modifications", &ZuvEvozor::testModifyRulesAdmin, "test_modifications in|out connName fixmsg");
    }
    return Router<ZuvEvozorTraits>::setupAdmins();
}

RWCString ZuvEvozor::statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_)
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    const std::string Details = "--details";
    const bool oneConnection = args_.size() == 2 || (args_.size() == 1 && args_[0] != Details);
    if (oneConnection) {
        const RWCString name(args_[0]);
        const bool details = args_.size() == 2;
        if (!_connectionMgr.connectionExists(name) || (details && args_[1] != Details))
            return RWCString("Usage: " + command_.std() + " [connName] [--details]\n");
        return RWCString(_connectionMgr.printStatus(details, name).std() + "\n" +
                         _subscriptionMgr.printStatus(name).std() + "\n" + _modifyMgr.printStatus(name).std() + "\n");
    }
    const bool details = args_.size() == 1;
    std::ostringstream out;
    out << "ZuvEvozor Mode: " << (_mode == StandAloneProcess ? "StandAloneProcess" : "Resource") << '\n';
    out << "AlertThreshold: " << _alertThreshold << "\n\n";
    out << "TapeConnectionProperties enableTapeMode=" << _enableTapeMode << '\n';
    out << " processMemoryLimitPctCheckpoint= " << _procMemLimitPct << '\n';
    out << " maxPmapMemoryPerConnectionInMB=" << _maxPmapMemoryPerConnectionInMB << '\n';
    out << _connectionMgr.printStatus(details) << '\n';
    out << _subscriptionMgr.printStatus() << '\n';
    out << _modifyMgr.printStatus() << '\n';
    return RWCString(out.str());
}

RWCString ZuvEvozor::checkMsgRouteAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    if (args_.size() != 2) return RWCString("Usage: check_msg_route [sender_name|transient] fixmsg\n");
    const RWCString sender(args_[0]);
    if (sender.std() != "transient" && !_connectionMgr.connectionExists(sender))
        return RWCString("Unknown connection " + sender.std() + "\n");
    ZVFixMessagePtr message = typedMessage(args_[1]);
    std::ostringstream out;
    out << "Original fixmsg from {" << sender << "}: " << message->asString(';') << "\n\n";
    if (_modifyMgr.modifyFrom(sender, message))
        out << "modified to: " << message->asString(';') << "\n\n";
    else
        out << "(not modified)\n";
    ConnectionSet recipients;
    _subscriptionMgr.getMatches(*message, recipients);
    unsigned int count = 0;
    for (const RWCString& name : recipients) {
        if (name == sender) continue;
        out << "Recipient #" << ++count << ": " << name << '\n';
        ZVFixMessagePtr copy(new ZVFixMessage(*message), QVExplicitInit());
        _modifyMgr.modifyTo(name, copy);
        out << "  message: " << copy->asString(';') << "\n\n";
    }
    out << "Total of " << count << " recipients.\n";
    return RWCString(out.str());
}

RWCString ZuvEvozor::testSubscriptionsAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    if (args_.empty() || args_.size() > 2) return RWCString("Usage: test_subscriptions [recipient] fixmsg\n");
    const RWCString recipient(args_.size() == 2 ? args_[0] : std::string());
    return _subscriptionMgr.testSubscriptions(recipient, *typedMessage(args_.back()));
}

RWCString ZuvEvozor::testModifyRulesAdmin(const RWCString&, const QVAdminCommandArgList& args_)
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    const RWCString usage("Usage: test_modifications in|out connName fixmsg\n");
    if (args_.size() != 3) return usage;
    const ZVFixMessagePtr message = typedMessage(args_[2]);
    const RWCString name(args_[1]);
    if (args_[0] == "in") return _modifyMgr.testModifyFrom(name, *message);
    if (args_[0] == "out") return _modifyMgr.testModifyTo(name, *message);
    return usage;
}

} // namespace kre::router::vumo
