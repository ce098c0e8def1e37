#include <ZV/fr/fix/ZuvEvozor.h>

#include <sys/time.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPConnectionKinds.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/EnvironmentVariable.h>
#include <ZV/utility/core/ExtendedEnumT.h>
#include <ZV/utility/core/XmlEscape.h>
#include <app/ClassicDispatcher.h>
#include <app/DirectedDispatcher.h>
#include <app/base/App.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

using kre::app::core::App;
using RouterLogModes =
    kre::utility::ExtendedEnumT<ZuvEvozorLogModeTraits, kre::utility::EnumT<kre::app::core::LogModeTraits>>;

namespace {

bool readAdaptiveTapeDisabled()
{
    kre::utility::BoolEnvironmentVariable variable("FR_DISABLE_ADAPTIVE_TAPE", true);
    return variable.value();
}

std::uint64_t wallClockMicros()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<std::uint64_t>(tv.tv_sec) * 1000000u + static_cast<std::uint64_t>(tv.tv_usec);
}

// The log modes in registration order, with their initial states.
constexpr std::pair<int, bool> RouterModes[] = {
    {ZuvEvozorLogModeTraits::LogIncomingFix, true},
    {ZuvEvozorLogModeTraits::LogIncomingFixAfterModify, false},
    {ZuvEvozorLogModeTraits::LogOutgoingFixBeforeModify, false},
    {ZuvEvozorLogModeTraits::LogOutgoingFix, true},
    {ZuvEvozorLogModeTraits::LogUnmatchedOutgoingFix, true},
    {ZuvEvozorLogModeTraits::LogOutgoingFixDestinations, false},
    {ZuvEvozorLogModeTraits::LogConnectionStatusChange, true},
    {ZuvEvozorLogModeTraits::LogUMPMessageStableNotice, false},
    {ZuvEvozorLogModeTraits::LogUMPDeliveryConfirmation, false},
    {ZuvEvozorLogModeTraits::LogUMPResolverRecognized, false},
    {ZuvEvozorLogModeTraits::LogUMPFix, true},
    {ZuvEvozorLogModeTraits::LogDebuggableIncomingBFix, false},
    {ZuvEvozorLogModeTraits::LogDebuggableOutgoingBFix, false},
};

} // namespace

// Defined before the registrar: the router is built while they exist.
bool AdaptiveTapeDisabled = readAdaptiveTapeDisabled();
const RWCString AlertType("Queued_message_count_too_high");
const RWCString AlertDescPrefix("Connection_has_");
const RWCString AlertDescSuffix("_queued_messages");
const RWCString SetPmapLimitOnConnInMBHelp("setPmapLimitOnConnInMB <connName> <MemLimitInMB>");
const RWCString SetPmapLimitOnAllConnInMBHelp("setPmapLimitOnAllConnInMB <MemLimitInMB>");
kre::utility::Statistic statSendAll("ZuvEvozor::sendMessageAll");
kre::utility::Statistic statSendSet("ZuvEvozor::sendMessageSet");
kre::utility::Statistic statSendOne("ZuvEvozor::sendMessageOne");
kre::utility::Statistic statSendOneAcquireLock("ZuvEvozor::sendMessageOne::AcquireLock");
const std::uint64_t FR_init_time = wallClockMicros();
const QVLogFormatter::Function fixSOHConvertionFunctor(fixSOHConvertion);
const QVLogFormatter fixSOHFormatter(fixSOHConvertionFunctor, false);

ZuvEvozor& registrar = ZuvEvozor::instance();

ZuvEvozor::ZuvEvozor() : Router<ZuvEvozorTraits>(type())
{
    setName(className());
    const kre::utility::EnumType modeType = RouterLogModes::initialize();
    for (const auto& [mode, on] : RouterModes)
        logModeMgrPtr()->registerLogMode(kre::app::core::LogMode(mode, modeType), on);
    QVSingleton<vumo::UMPConfigMgr>::instance().setLogModeMgr(logModeMgrPtr());
    // The bus lines' connection kinds come with the router.
    registerUMPConnectionKinds();
}

ZuvEvozor::~ZuvEvozor() noexcept = default;

ZuvEvozor& ZuvEvozor::instance() { return kre::app::core::ResourceMgr::get<ZuvEvozor>(); }

const RWCString& ZuvEvozor::className()
{
    static const RWCString name("ZuvEvozor");
    return name;
}

const kre::app::core::ComponentType& ZuvEvozor::type() { return Component::typeImpl<ZuvEvozor>(); }

bool ZuvEvozor::initialize(const QVHDOMElementPtr& configRoot_)
{
    QVLiteRWLock::WriteLockGuard g(_rdwrLock);
    QVHDOMElementPtr own = configRoot_ ? configRoot_->getChildElement(className().std()) : QVHDOMElementPtr();
    if (!own) {
        QV_LOG(QVLog::Error) << "Can't find fixrouter child" << QVLog::send;
        return false;
    }
    std::string mode;
    own->getAttribute("mode", mode);
    _mode = mode == "StandAlone" ? StandAloneProcess : Resource;
    _connectionMgr.setNewMessageFunctor(RWTFunctor1<const FixRtrReadCallbackData&>(
        [this](const FixRtrReadCallbackData& d) { receivedMessageCallback(d); }));
    _connectionMgr.setLogCallbackFunctor(
        RWTFunctor1<const LogCallbackData&>([this](const LogCallbackData& d) { logCallback(d); }));
    kre::app::proc::MarkDown::clientNotificationCB([this](bool transientOnly, const RWCString& lineName,
                                                          RWCString& results) {
        return clientNotificationCallback(transientOnly, lineName, results);
    });
    QVHDOMElementPtr session = own->getElement("Protocols/FixSession");
    if (session && !session->getChildElement("FixSessionPersistencePath")) {
        const std::string path = App::runtimePath().std() + "/FIX";
        session->addChild(QVHDOMDocument::parseString("<FixSessionPersistencePath>" + kre::utility::xmlEscaped(path) +
                                                      "</FixSessionPersistencePath>")
                              ->getRootElement());
    }
    return Router<ZuvEvozorTraits>::initialize(configRoot_);
}

bool ZuvEvozor::reload(const QVHDOMElementPtr& configRoot_)
{
    QVLiteRWLock::WriteLockGuard g(_rdwrLock);
    return unsafeReload(configRoot_);
}

bool ZuvEvozor::unsafeReload(const QVHDOMElementPtr& configRoot_)
{
    QVHDOMElementPtr own = configRoot_ ? configRoot_->getChildElement(className().std()) : QVHDOMElementPtr();
    if (!own) {
        QV_LOG(QVLog::Error) << "Can't find fixrouter child" << QVLog::send;
        return false;
    }
    // Both sets of rules are built aside and take over together: a refused
    // configuration keeps the rules in force.
    FixRtrSubscriptionMgr subscriptions;
    if (!subscriptions.initialize(own)) {
        QV_LOG(QVLog::Error) << "Failed to initialize ZuvEvozor Subscription Mgr" << QVLog::send;
        return false;
    }
    FixRtrModifyMgr modifications;
    if (!modifications.initialize(own)) {
        QV_LOG(QVLog::Error) << "Failed to initialize ZuvEvozor Modification Mgr" << QVLog::send;
        return false;
    }
    _subscriptionMgr = subscriptions;
    _modifyMgr = modifications;
    Router<ZuvEvozorTraits>::unsafeReload(configRoot_);
    return true;
}

bool ZuvEvozor::start()
{
    Router<ZuvEvozorTraits>::start();
    UMPConfigMgr().startLinesOnRouterStart();
    return true;
}

void ZuvEvozor::shutdown() { _connectionMgr.stop(); }

kre::app::core::EventDispatcherPtr ZuvEvozor::createDispatcher(const kre::app::core::ThreadEnvironmentPtr&)
{
    kre::app::core::ThreadEnvironmentPtr trivial(new kre::app::core::TrivialThreadEnvironment, QVExplicitInit());
    return kre::app::core::EventDispatcherPtr(new kre::app::core::ClassicDispatcher(*this, trivial), QVExplicitInit());
}

UMPConfigMgr& ZuvEvozor::UMPConfigMgr() const
{
    vumo::UMPConfigMgr& mgr = QVSingleton<vumo::UMPConfigMgr>::instance();
    if (!mgr.isInitialized()) QV_LOG(QVLog::Debug) << "UMPConfigMgr is not yet initialized." << QVLog::send;
    return mgr;
}

} // namespace kre::router::vumo
