#pragma once
// The router base: a framework component that owns the router library's
// connection manager, turns its status changes and alerts into events,
// checks the connections' status once after start, answers connection
// queries and adds connections at run time, keeps the queued-message alert
// threshold and the tape settings, handles the heartbeat and memory-limit
// events, and offers the connection commands.
//
// The router's block (configRoot_), besides the router's own child:
//   <AlertThreshold>5000</AlertThreshold>       queued messages that alert
//   <FixRouter>...</FixRouter>                  the connections (RouterName)
//   <Tape enableTapeMode="ProcessMemoryBased|Aggressive"
//         processMemoryLimitPctCheckpoint="80"
//         maxPmapMemoryPerConnectionInMB="64"/> (TapeXpath, optional)
//
// Locks: _rdwrLock is held for writing across initialise, reload and
// adding a connection, for reading across queries, routing, delivery and
// the commands that read the configuration; heartbeat handling takes
// _heartbeatRdwrLock for writing after a read hold of _rdwrLock.
#include <atomic>
#include <cstdint>

#include <boost/any.hpp>

#include <QVBase/QVHashMap.h>
#include <QVBase/QVLiteRWLock.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <app/NetLoop.h>
#include <app/ProcEvents.h>
#include <fixrtr/FixRtrConnectionMgr.h>
#include <fixrtr/ZuvEvozorTraits.h>
#include <fixrtr/base/LogCallbackData.h>
#include <kre/kreApp/core/Component.h>
#include <kre/kreApp/core/EventHandler.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::router::vumo {

// Process-wide objects of the router, set while the program loads.
extern bool AdaptiveTapeDisabled;  // "FR_DISABLE_ADAPTIVE_TAPE", default true
extern const RWCString AlertType;
extern const RWCString AlertDescPrefix;
extern const RWCString AlertDescSuffix;
extern const RWCString SetPmapLimitOnConnInMBHelp;
extern const RWCString SetPmapLimitOnAllConnInMBHelp;

template <class Traits>
class Router : public kre::app::core::Component,
               public kre::app::core::SpecificEventHandler<kre::app::proc::MemoryLimitEvent>,
               public kre::app::core::SpecificEventHandler<kre::app::proc::HeartbeatEvent> {
public:
    using AlertedConnSet = QVDefaultHashMap<RWCString, std::uint64_t, QVHash<RWCString>>;
    using LogMessageCallback = RWTFunctor1<const LogCallbackData&>;
    using LogStringCallback = RWTFunctor1<const RWCString&>;

    static constexpr std::uint64_t DefaultAlertThreshold = 5000;
    static constexpr unsigned int StartupCheckDelayMs = 5000;

    explicit Router(const kre::app::core::ComponentType& type_);
    ~Router() noexcept override;

    // The caller holds _rdwrLock for writing.
    bool initialize(const QVHDOMElementPtr& configRoot_) override;
    bool start() override;
    void shutdown() override;
    // The alert threshold; the caller holds _rdwrLock for writing.
    virtual bool unsafeReload(const QVHDOMElementPtr& configRoot_);
    bool isThreadSafe() const override { return true; }
    void handleSpecificEvent(const kre::app::proc::MemoryLimitEvent& event_) override;
    void handleSpecificEvent(const kre::app::proc::HeartbeatEvent& event_) override;
    // The connection commands; the result is not looked at.
    virtual bool setupAdmins();

    RWCString addConnection(const RWCString& protocol_, const QVHDOMElementPtr& connCfg_);
    bool connectionExists(const RWCString& connName_) const;
    bool connectionIsTransient(const RWCString& connName_) const;
    unsigned long connectionNumMsgsPersisted(const RWCString& connName_) const;
    RWCString connectionLineType(const RWCString& connName_) const;
    bool connectionIsUp(const RWCString& connName_) const;
    RWCString connectionAddress(const RWCString& connName_) const;
    // Under a read hold: addConnection may write the table meanwhile.
    void getConnections(ConnectionSet& connectionSet_) const;
    bool startupConnectionStatusAlertEnabled(const RWCString& connName_) const;
    static int defaultMaxPmapMemPerConnInMB() { return 64; }
    int unsafeMaxPmapMemPerConnInMB() const { return _maxPmapMemoryPerConnectionInMB; }

    void connStatusCallback(const StatusChange& statusChange_);
    void connectionAddedCompletion(const kre::app::core::QVNetTimer& timer_, const RWCString& connName_,
                                   bool onlyIfDown_);
    void alertCallback(const Alert& alert_);

    void logMessageCallback(const LogMessageCallback& fn_) { _logMessageCallback = fn_; }
    void logStringCallback(const LogStringCallback& fn_) { _logStringCallback = fn_; }

    RWCString disableConnectionAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString enableConnectionAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString offlineConnectionAdmin(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString setLoggingOnConn(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString setPmapLimitOnConnInMB(const RWCString& command_, const QVAdminCommandArgList& args_);
    RWCString setPmapLimitOnAllConnInMB(const RWCString& command_, const QVAdminCommandArgList& args_);

    // Tests.
    const FixRtrConnectionMgr& connectionMgr() const noexcept { return _connectionMgr; }
    std::uint64_t alertThreshold() const noexcept { return _alertThreshold; }
    bool adaptiveTape() const noexcept { return _adaptiveTape.load(std::memory_order_relaxed); }

protected:
    bool initializeTape(const QVHDOMElementPtr& configRoot_);
    // The caller holds _rdwrLock (a second read hold behind a waiting
    // writer would wait for ever).
    void unsafeGetConnections(ConnectionSet& connectionSet_) const { _connectionMgr.getConnections(connectionSet_); }
    void scheduleStartupCheck(const RWCString& connName_);
    void postAlert(const RWCString& name_, const RWCString& description_, kre::app::proc::Message::Severity severity_);

    FixRtrConnectionMgr _connectionMgr;
    AlertedConnSet _alertedConns;
    std::uint64_t _alertThreshold;
    mutable QVLiteRWLock _heartbeatRdwrLock;
    mutable QVLiteRWLock _rdwrLock;
    RWCString _enableTapeMode;
    // Only ever goes from false to true.
    std::atomic<bool> _adaptiveTape{false};
    std::int32_t _maxPmapMemoryPerConnectionInMB = 64;
    std::uint32_t _procMemLimitPct = 0;
    boost::any _pImpl;
    LogMessageCallback _logMessageCallback;
    LogStringCallback _logStringCallback;
};

} // namespace kre::router::vumo
