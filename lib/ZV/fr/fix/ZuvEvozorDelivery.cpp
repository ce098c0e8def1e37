// Inbound delivery, the upstream notice of mark-down and mark-up, and the
// message log of the router's connections.
#include <ZV/fr/fix/ZuvEvozor.h>

#include <ZV/fr/fix/FixMsgEvent.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/LogEscape.h>
#include <app/LogMgr.h>
#include <app/ReplicatedLog.h>
#include <app/base/App.h>
#include <fix/ZVFixConnectionStatus.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

using kre::app::core::App;
using kre::replication::client::ReplicatedLog;

namespace {

// The body of an event built from a parsed text message.
class TextFixMsgEventImpl : public FixMsgEventImpl {
public:
    TextFixMsgEventImpl(const RWCString& source, const ZVFixMessagePtr& message, std::uint32_t seqNo,
                        const AckFunctor& ack)
    {
        _source = source;
        _parsed = true;
        _fixMessagePtr = message;
        _seqNo = seqNo;
        _ackFunctor = ack;
        _type = kre::fix::bin::TagValueGroup::ASCII;
    }
};

const char* formatText(LogCallbackData::DataFormat f)
{
    switch (f) {
    case LogCallbackData::SFIX: return "SFIX, ";
    case LogCallbackData::BFIX: return "BFIX, ";
    case LogCallbackData::RAW: return "RAW, ";
    default: return nullptr;
    }
}

} // namespace

void ZuvEvozor::receivedMessageCallback(const FixRtrReadCallbackData& readCallbackData_)
{
    ZVFixMessagePtr msg = readCallbackData_._fixMsg;
    const RWCString sender = readCallbackData_._connName;
    if (!msg) {
        QV_LOG(QVLog::Error) << "received an invalid message which cannot be deserilized from the sender " << sender
                             << " ." << QVLog::send;
        return;
    }
    Mode mode;
    {
        QVLiteRWLock::ReadLockGuard g(_rdwrLock);
        const bool modified = _modifyMgr.modifyFrom(sender, msg);
        if (modified && logMode(ZuvEvozorLogModeTraits::LogIncomingFixAfterModify) &&
            FixRtrTSD::isLogIncomingAfterModify()) {
            ReplicatedLog::replicatedLoggingContext(QV_LOG(QVLog::Info))
                << "Inbound FixMsg (source: " << sender << ") modified to " << msg->asString(';') << QVLog::send;
        }
        mode = _mode;
    }
    if (mode == StandAloneProcess) {
        sendMessage(sender, msg);
        return;
    }
    auto* event = new FixMsgEvent(new TextFixMsgEventImpl(sender, msg, readCallbackData_._seqNo,
                                                          readCallbackData_._ackFunctor));
    if (readCallbackData_._ackFunctor.isValid())
        event->eventMask().setMask(kre::app::core::EventMask::ExternalMask | kre::app::core::EventMask::DoNotPersistMask);
    kre::utility::StopProbe probe = readCallbackData_._dispatchingProbe;
    event->setDispatchingProbe(probe);
    App::handleEvent(kre::app::core::EventPtr(event, QVExplicitInit()));
}

bool ZuvEvozor::clientNotificationCallback(bool transientOnly_, const RWCString& lineName_, RWCString& sentResults_)
{
    kre::app::proc::Manager& alerts = kre::app::proc::Manager::instance();
    const bool isUp = alerts.isAvailable();
    const bool suppressAlert = alerts.suppressAlert();
    const std::string state = isUp ? "UP" : "DOWN";
    bool rv = true;
    ConnectionSet names;
    getConnections(names);
    std::string report = "Sent 35=US [" + state + "] message to " + std::to_string(names.size()) +
                         " upstream connections\n";
    for (const RWCString& name : names) {
        const RWCString lineType = connectionLineType(name);
        bool successful = false;
        std::string detail;
        if (lineType.std() == "FixSession" || lineType.std() == "FixRtrUMPSrcLine") continue;
        if (lineType.std() == "FixRtrUMPRcvLine") {
            // The receiving line is named after its topic; its status goes
            // out on the publishing lines paired with it.
            successful = UMPConfigMgr().sendConnStatusForTopic(name, isUp, false);
        } else {
            if (transientOnly_ && !connectionIsTransient(name)) continue;
            ZVFixMessagePtr status(new ZVFixConnectionStatus(name.std(), isUp, suppressAlert), QVExplicitInit());
            if (connectionIsTransient(name) && !lineName_.isNull())
                status->putField(ZVFixConnectionStatus::ConnNameTag, lineName_.std());
            successful = sendMessage(RWCString("ProcStatusMgr"), status, name);
            detail = " : " + status->asString(';');
        }
        if (!successful) {
            QV_LOG(QVLog::Error) << "Failed to send 35=US [" << state << "] notification to connection '" << name
                                 << "' [LineType : " << lineType << "]" << detail << QVLog::send;
        }
        rv = rv && successful;
        report += name.std() + " {" + (connectionIsUp(name) ? "connected" : "disconnected") + "} " +
                  (successful ? "" : "(Failed to send)") + "\n";
    }
    sentResults_ = RWCString(report);
    return rv;
}

void ZuvEvozor::logCallback(const LogCallbackData& data_)
{
    if (_logMessageCallback.isValid()) {
        _logMessageCallback(data_);
        return;
    }
    const bool incoming = data_.direction() == LogCallbackData::Incoming;
    if (!logMode(incoming ? ZuvEvozorLogModeTraits::LogIncomingFix : ZuvEvozorLogModeTraits::LogOutgoingFix)) return;
    std::string line;
    line.reserve(2048);
    line += incoming ? "Received FixMsg (" : "Sent FixMsg (";
    if (const char* f = formatText(data_.msgFormat())) line.append("msgFormat: ").append(f);
    if (const char* f = formatText(data_.wireFormat())) line.append("wireFormat: ").append(f);
    line += incoming ? "source: " : "destination: ";
    line += data_.connName().std();
    line += "): ";
    // SOH as ";", other control and non-ASCII bytes escaped, long data cut.
    line += kre::utility::escapeForLog(data_.data(), data_.length());
    if (incoming || data_.seqNo() != 0) line.append(" (SeqNo:").append(std::to_string(data_.seqNo())).append(")");
    if (_logStringCallback.isValid()) {
        for (char& c : line)
            if (c == '\x01') c = ';';
        _logStringCallback(RWCString(line));
        return;
    }
    // Each message formats with its own copy of the formatter.
    ReplicatedLog::replicatedLoggingContext(QV_LOG(QVLog::Info))
        << line << sendSetFormatter(std::make_shared<QVLogFormatter>(fixSOHFormatter));
}

void fixSOHConvertion(const QVLogMessage& msg, std::ostream& out)
{
    for (char& c : msg.text)
        if (c == '\x01') c = ';';
    msg.formatter.reset();
    // Held while the message is written: the log manager outlives it.
    const std::shared_ptr<kre::app::core::LogMgr> logMgr = App::logMgrPtr();
    kre::app::core::LogMgr::defaultFormatter.format(msg, out);
}

} // namespace kre::router::vumo
