#include <ZV/fr/fix/Router.h>

#include <string>

#include <ZV/utility/core/StringConverter.h>
#include <app/base/App.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

using kre::app::core::App;
using kre::app::core::EventPtr;
using kre::app::proc::AlertEvent;
using kre::app::proc::Constants;
using kre::app::proc::Message;

namespace {

std::string attribute(const QVHDOMElementPtr& e, const char* name)
{
    std::string v;
    e->getAttribute(name, v);
    return v;
}

void post(kre::app::core::Event* event) { App::handleEvent(EventPtr(event, QVExplicitInit())); }

} // namespace

template <class Traits>
Router<Traits>::Router(const kre::app::core::ComponentType& type_) : Component(type_), _alertedConns(16)
{
}

template <class Traits>
Router<Traits>::~Router() noexcept
{
    // Before the members go: no event may reach a router being destroyed.
    if (auto mgr = App::eventDispatcherMgrPtr())
        if (auto d = dispatcherPtr()) mgr->unregisterDispatcher(d);
}

template <class Traits>
bool Router<Traits>::initialize(const QVHDOMElementPtr& configRoot_)
{
    if (!initializeTape(configRoot_)) return false;
    _connectionMgr.setStatusFunctor(
        RWTFunctor1<const StatusChange&>([this](const StatusChange& c) { connStatusCallback(c); }));
    _connectionMgr.setAlertFunctor(RWTFunctor1<const Alert&>([this](const Alert& a) { alertCallback(a); }));
    QVHDOMElementPtr routerElement = configRoot_->getChildElement(Traits::RouterName.std());
    if (!routerElement) {
        QV_LOG(QVLog::Error) << "Can't find " << Traits::RouterName << " child" << QVLog::send;
        return false;
    }
    if (!_connectionMgr.initialize(App::netLoop(), routerElement)) {
        QV_LOG(QVLog::Error) << "Failed to initialize " << Traits::RouterName << "  Connection Mgr" << QVLog::send;
        return false;
    }
    setupAdmins();
    if (!unsafeReload(configRoot_)) return false;
    // Heartbeat and memory-limit events reach the router through its own
    // dispatcher, registered with the process's dispatchers.
    if (!dispatcherPtr()) {
        setSpecificEventHandling(true);
        kre::app::core::EventDispatcherPtr dispatcher = createDispatcher(kre::app::core::ThreadEnvironmentPtr());
        if (dispatcher) setDispatcher(dispatcher, true);
    }
    return true;
}

template <class Traits>
void Router<Traits>::scheduleStartupCheck(const RWCString& connName_)
{
    App::netLoop().callbackAfterDelay(StartupCheckDelayMs, [this, connName_](const kre::app::core::QVNetTimer& t) {
        connectionAddedCompletion(t, connName_, true);
    });
}

template <class Traits>
bool Router<Traits>::start()
{
    ConnectionSet names;
    getConnections(names);
    for (const RWCString& name : names)
        if (startupConnectionStatusAlertEnabled(name)) scheduleStartupCheck(name);
    _connectionMgr.start();
    Component::start();
    return true;
}

template <class Traits>
void Router<Traits>::shutdown()
{
    _connectionMgr.stop();
}

template <class Traits>
bool Router<Traits>::unsafeReload(const QVHDOMElementPtr& configRoot_)
{
    std::string text;
    std::uint64_t threshold = 0;
    if (!configRoot_->getValue(text, "AlertThreshold") || !kre::utility::convertFromString(text.c_str(), threshold) ||
        threshold == 0)
        threshold = DefaultAlertThreshold;
    _alertThreshold = threshold;
    return true;
}

template <class Traits>
RWCString Router<Traits>::addConnection(const RWCString& protocol_, const QVHDOMElementPtr& connCfg_)
{
    RWCString name;
    {
        QVLiteRWLock::WriteLockGuard g(_rdwrLock);
        name = _connectionMgr.addConnection(protocol_, connCfg_);
    }
    if (!name.isNull()) scheduleStartupCheck(name);
    return name;
}

template <class Traits>
bool Router<Traits>::connectionExists(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionExists(connName_);
}

template <class Traits>
bool Router<Traits>::connectionIsTransient(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionIsTransient(connName_);
}

template <class Traits>
unsigned long Router<Traits>::connectionNumMsgsPersisted(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionNumMsgsPersisted(connName_);
}

template <class Traits>
RWCString Router<Traits>::connectionLineType(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionLineType(connName_);
}

template <class Traits>
bool Router<Traits>::connectionIsUp(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionIsUp(connName_);
}

template <class Traits>
RWCString Router<Traits>::connectionAddress(const RWCString& connName_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    return _connectionMgr.connectionAddress(connName_);
}

template <class Traits>
void Router<Traits>::getConnections(ConnectionSet& connectionSet_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    unsafeGetConnections(connectionSet_);
}

template <class Traits>
bool Router<Traits>::startupConnectionStatusAlertEnabled(const RWCString& connName_) const
{
    // The table does not change while the router starts.
    return _connectionMgr.startupConnectionStatusAlertEnabled(connName_);
}

template <class Traits>
void Router<Traits>::connectionAddedCompletion(const kre::app::core::QVNetTimer&, const RWCString& connName_,
                                               bool onlyIfDown_)
{
    if (onlyIfDown_ && connectionIsUp(connName_)) return;
    const bool up = connectionIsUp(connName_);
    const RWCString lineType = connectionLineType(connName_);
    const RWCString address = connectionAddress(connName_);
    post(new ZuvEvozorConnStatusEvent(connName_, false, up, lineType, address,
                                      RWCString("checked in initialization timer callback"), RWCString(), RWCString(),
                                      false, RWCString()));
}

template <class Traits>
void Router<Traits>::connStatusCallback(const StatusChange& statusChange_)
{
    if (!App::netLoop().isLooping()) return;
    if (logMode(ZuvEvozorLogModeTraits::LogConnectionStatusChange)) {
        QV_LOG(QVLog::Info) << (statusChange_._isTransient ? "Transient" : "Configured") << " connection {"
                            << statusChange_._source << "} is now " << (statusChange_._isUp ? "UP" : "DOWN")
                            << QVLog::send;
    }
    const RWCString lineType = connectionLineType(statusChange_._source);
    const RWCString address = connectionAddress(statusChange_._source);
    post(new ZuvEvozorConnStatusEvent(statusChange_._source, statusChange_._isTransient, statusChange_._isUp,
                                      lineType, address, statusChange_._reason, statusChange_._topic,
                                      statusChange_._location, false, RWCString()));
}

template <class Traits>
void Router<Traits>::postAlert(const RWCString& name_, const RWCString& description_, Message::Severity severity_)
{
    post(new AlertEvent(Traits::RouterName, name_, description_, severity_, Constants::KREPARTS_DOC_LINK));
}

template <class Traits>
void Router<Traits>::alertCallback(const Alert& alert_)
{
    postAlert(RWCString(alert_._connName.std() + "~" + alert_._alertType.std()), alert_._alertDesc, Message::Major);
}

template <class Traits>
bool Router<Traits>::initializeTape(const QVHDOMElementPtr& configRoot_)
{
    QVHDOMElementPtr tape = configRoot_->getElement(Traits::TapeXpath.std());
    if (!tape) return true;
    _enableTapeMode = RWCString(attribute(tape, "enableTapeMode"));
    const std::string& mode = _enableTapeMode.std();
    if (mode != "ProcessMemoryBased" && mode != "Aggressive") {
        QV_LOG(QVLog::Error) << "Failed to initialize ZuvEvozor. Invalid enableTapeMode =" << _enableTapeMode
                             << " Configured" << QVLog::send;
        return false;
    }
    if (mode == "Aggressive" && !AdaptiveTapeDisabled) _adaptiveTape.store(true, std::memory_order_relaxed);
    unsigned int pct = 0;
    if (kre::utility::convertFromString(attribute(tape, "processMemoryLimitPctCheckpoint").c_str(), pct))
        _procMemLimitPct = pct;
    std::int32_t mb = 0;
    if (kre::utility::convertFromString(attribute(tape, "maxPmapMemoryPerConnectionInMB").c_str(), mb))
        _maxPmapMemoryPerConnectionInMB = mb;
    if (_maxPmapMemoryPerConnectionInMB < defaultMaxPmapMemPerConnInMB()) {
        QV_LOG(QVLog::Error) << "Failed to initialize ZuvEvozor. maxPmapMemoryPerConnectionInMB="
                             << _maxPmapMemoryPerConnectionInMB
                             << " is too low for process wide settings. Configure a value atleast higher than "
                             << defaultMaxPmapMemPerConnInMB() << QVLog::send;
        return false;
    }
    return true;
}

template <class Traits>
void Router<Traits>::handleSpecificEvent(const kre::app::proc::MemoryLimitEvent& event_)
{
    if (_procMemLimitPct == 0) return;
    const auto pct = static_cast<std::uint32_t>(event_.percentage());
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    if (pct < _procMemLimitPct) {
        QV_LOG(QVLog::Debug) << "Received app::proc::MemoryLimitEvent with percentage=" << pct
                             << " is lower than minimum processMemoryLimitPctCheckpoint configured ="
                             << _procMemLimitPct << " . This app::proc::MemoryLimitEvent is discarded"
                             << QVLog::send;
        return;
    }
    std::string desc = "Currently_Used_Process_Memory_percentage_" + std::to_string(pct) + "%" + "_equal_to_" +
                       event_.userData("used") + "_MB";
    // One exchange: of two events at once only the first to turn the
    // adaptive tape on frees with MaxLimit.
    const bool wasAdaptive = _adaptiveTape.exchange(true, std::memory_order_acq_rel);
    const unsigned int freed = _connectionMgr.freePmapMemoryUsingTape(wasAdaptive ? MinLimit : MaxLimit);
    desc += "_Total_Memory_To_Be_Free_By_Tape_" + std::to_string(freed) + "_MB" + "The_memory_limit_is " +
            event_.userData("limit") + "_MB" + "\n";
    postAlert(RWCString("Tape Envoked based on ProcessMemory Usage"), RWCString(desc), Message::Major);
    QV_LOG(QVLog::Info) << desc << QVLog::send;
}

template <class Traits>
void Router<Traits>::handleSpecificEvent(const kre::app::proc::HeartbeatEvent&)
{
    QVLiteRWLock::ReadLockGuard read(_rdwrLock);
    QVLiteRWLock::WriteLockGuard write(_heartbeatRdwrLock);
    const std::uint64_t threshold = _alertThreshold;
    const bool adaptive = _adaptiveTape.load(std::memory_order_acquire);
    ConnectionSet names;
    unsafeGetConnections(names);
    for (const RWCString& name : names) {
        const std::uint64_t n = _connectionMgr.numMsgsPersistedWithAdaptiveTape(name, adaptive);
        const RWCString alertName(name.std() + "~" + AlertType.std());
        const RWCString desc(AlertDescPrefix.std() + std::to_string(n) + AlertDescSuffix.std());
        auto it = _alertedConns.find(name);
        if (it == _alertedConns.end()) it = _alertedConns.insert(typename AlertedConnSet::value_type(name, 0)).first;
        if (n > threshold) {
            it->second = n;
            postAlert(alertName, desc, Message::Major);
        } else if (it->second > threshold && n < threshold) {
            it->second = n;
            postAlert(alertName, desc, Message::Cleared);
        }
    }
}

template class Router<ZuvEvozorTraits>;

} // namespace kre::router::vumo
