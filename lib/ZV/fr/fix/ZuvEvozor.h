#pragma once
// The FIX router: the process's one resource that connects its FIX lines to
// the application. It exists from load time (its registrar), registered
// with the resource manager under the component type "ZuvEvozor".
//
// Its block holds, besides what the router base reads (Router.h), the
// child "ZuvEvozor": "@mode" ("StandAlone" forwards received messages to
// their subscribers; anything else hands them to the application as
// events), the subscription and modification rules (fixrtr/FixRtrRules.h)
// and optionally "Protocols/FixSession", whose "FixSessionPersistencePath"
// defaults to the runtime directory + "/FIX".
#include <boost/any.hpp>

#include <QVTools/QVAdminCommandArgList.h>
#include <ZV/fr/fix/Router.h>
#include <app/Statistic.h>
#include <fix/ZVFixMessageFactory.h>
#include <fixrtr/FixRtrRules.h>
#include <rw/RWCString.h>
#include <toolkit/QVLogFormatter.h>
#include <toolkit/QVXml.h>

namespace kre::router::vumo {

class UMPConfigMgr;

class ZuvEvozor : public Router<ZuvEvozorTraits> {
public:
    enum Mode : std::int32_t { StandAloneProcess = 0, Resource = 1 };

    ZuvEvozor();
    ~ZuvEvozor() noexcept override;

    // The process's router, created on first use and initialised and started
    // through the resource manager.
    static ZuvEvozor& instance();
    static const RWCString& className();
    static const kre::app::core::ComponentType& type();

    bool initialize(const QVHDOMElementPtr& configRoot_) override;
    bool reload(const QVHDOMElementPtr& configRoot_) override;
    bool unsafeReload(const QVHDOMElementPtr& configRoot_) override;
    // Starts the bus lines too when the registry's connect-on-start is set
    // (the engine clears it to start its lines itself). Always true.
    bool start() override;
    void shutdown() override;
    kre::app::core::EventDispatcherPtr createDispatcher(const kre::app::core::ThreadEnvironmentPtr&) override;
    bool setupAdmins() override;

    RWCString statusAdmin(const RWCString& command_, const QVAdminCommandArgList& args_) override;
    RWCString checkMsgRouteAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString testSubscriptionsAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString testModifyRulesAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);

    // Inbound delivery and the process's mark-down and mark-up.
    void receivedMessageCallback(const FixRtrReadCallbackData& readCallbackData_);
    bool clientNotificationCallback(bool transientOnly_, const RWCString& lineName_, RWCString& sentResults_);
    // Message logging.
    void logCallback(const LogCallbackData& data_);

    // Outbound routing: to every subscriber but the source, to a set, to one.
    bool sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_) const;
    bool sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_, const ConnectionSet& connectionSet_) const;
    bool sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_, const RWCString& connName_) const;
    void getMatchedConnections(const ZVFixMessagePtr& msg_, ConnectionSet& connectionSet_) const;

    // The process's bus line registry, made on first use; logs at Debug
    // when the bus configuration has not been read yet, and gives it anyway.
    kre::router::vumo::UMPConfigMgr& UMPConfigMgr() const;

    Mode mode() const noexcept { return _mode; }

private:
    bool unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_) const;
    bool unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_,
                           const ConnectionSet& connectionSet_) const;
    bool unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_, const RWCString& connName_) const;
    // A message typed on the command line, ";" for SOH.
    static ZVFixMessagePtr typedMessage(const std::string& text);

    Mode _mode = Resource;
    FixRtrModifyMgr _modifyMgr;
    FixRtrSubscriptionMgr _subscriptionMgr;
    boost::any _pImpl;
};

// Creates and registers the router while the program loads.
extern ZuvEvozor& registrar;

// Statistics of the send operations.
extern kre::utility::Statistic statSendAll;
extern kre::utility::Statistic statSendSet;
extern kre::utility::Statistic statSendOne;
extern kre::utility::Statistic statSendOneAcquireLock;
// The message log's formatter: SOH as ";", then the log's default form.
void fixSOHConvertion(const QVLogMessage& msg, std::ostream& out);
extern const QVLogFormatter::Function fixSOHConvertionFunctor;
extern const QVLogFormatter fixSOHFormatter;
// Wall-clock microseconds at load.
extern const std::uint64_t FR_init_time;

} // namespace kre::router::vumo
