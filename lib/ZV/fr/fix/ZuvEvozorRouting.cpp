// Outbound routing of the router.
#include <ZV/fr/fix/ZuvEvozor.h>

#include <app/ReplicatedLog.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

using kre::replication::client::ReplicatedLog;
using kre::utility::Statistic;

namespace {

// Starts the statistic when statistics are on; stops it once.
class Measure {
public:
    explicit Measure(Statistic& stat, const Statistic* parent = nullptr) : _stat(Statistic::on() ? &stat : nullptr)
    {
        if (_stat) _stat->_doStart(parent);
    }
    ~Measure() { stop(); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    void stop()
    {
        if (_stat) _stat->_doStop();
        _stat = nullptr;
    }

private:
    Statistic* _stat;
};

} // namespace

bool ZuvEvozor::sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_) const
{
    Measure measure(statSendAll);
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    const bool rv = unsafeSendMessage(msgSource_, msg_);
    measure.stop();
    return rv;
}

bool ZuvEvozor::sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_,
                            const ConnectionSet& connectionSet_) const
{
    Measure measure(statSendSet);
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    const bool rv = unsafeSendMessage(msgSource_, msg_, connectionSet_);
    measure.stop();
    return rv;
}

bool ZuvEvozor::sendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_, const RWCString& connName_) const
{
    Measure measure(statSendOne);
    Measure acquire(statSendOneAcquireLock, &statSendOne);
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    acquire.stop();
    const bool rv = unsafeSendMessage(msgSource_, msg_, connName_);
    measure.stop();
    return rv;
}

void ZuvEvozor::getMatchedConnections(const ZVFixMessagePtr& msg_, ConnectionSet& connectionSet_) const
{
    QVLiteRWLock::ReadLockGuard g(_rdwrLock);
    if (msg_) _subscriptionMgr.getMatches(*msg_, connectionSet_);
}

bool ZuvEvozor::unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_) const
{
    if (!msg_) return false;
    ConnectionSet names;
    _subscriptionMgr.getMatches(*msg_, names);
    names.erase(msgSource_);
    if (!names.empty()) return unsafeSendMessage(msgSource_, msg_, names);
    if (logMode(ZuvEvozorLogModeTraits::LogUnmatchedOutgoingFix)) {
        ReplicatedLog::replicatedLoggingContext(QV_LOG(QVLog::Info))
            << "Unmatched FixMsg (source: " << msgSource_ << "): " << msg_->asString(';') << QVLog::send;
    }
    return false;
}

bool ZuvEvozor::unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_,
                                  const ConnectionSet& connectionSet_) const
{
    if (connectionSet_.empty() || !msg_) return false;
    if (logMode(ZuvEvozorLogModeTraits::LogOutgoingFixDestinations)) {
        std::string list;
        for (const RWCString& name : connectionSet_) list += name.std() + ", ";
        list.resize(list.size() - 2);
        ReplicatedLog::replicatedLoggingContext(QV_LOG(QVLog::Info))
            << "Sending FixMsg (source: " << msgSource_ << "): " << msg_->asString(';') << " to destinations: {"
            << list << "}" << QVLog::send;
    }
    bool any = false;
    for (const RWCString& name : connectionSet_) any = unsafeSendMessage(msgSource_, msg_, name) || any;
    return any;
}

bool ZuvEvozor::unsafeSendMessage(const RWCString& msgSource_, const ZVFixMessagePtr& msg_, const RWCString& connName_) const
{
    ZVFixMessagePtr modified;
    const FixRtrConnectionMgr& connections = _connectionMgr;
    if (_modifyMgr.modifyTo(connName_, msg_, modified) && modified) {
        if (logMode(ZuvEvozorLogModeTraits::LogOutgoingFixBeforeModify))
            return connections.send(modified, msg_, connName_, msgSource_);
        return connections.send(modified, connName_);
    }
    return connections.send(msg_, connName_);
}

} // namespace kre::router::vumo
