// Per-source status: the records of the remote publishers, their status
// events, and the bus's source-notification and recovery callbacks.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <exception>
#include <memory>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <app/base/App.h>
#include <fixrtr/UMPSession.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* const NoLine = "Fatal Error: ReceivedLinePtr is NULL.";

const char* boolText(bool b) { return b ? "true" : "false"; }

} // namespace

// ---- The record ------------------------------------------------------------

FixRtrUMPRcvLineSourceInfo::FixRtrUMPRcvLineSourceInfo(const RWCString& source) : Base(source) {}

FixRtrUMPRcvLineSourceInfo::~FixRtrUMPRcvLineSourceInfo() = default;

bool FixRtrUMPRcvLineSourceInfo::changeStatus(StatusEvent event, bool& raise)
{
    const bool before = status();
    switch (event) {
    case BOS:
        _bos_rcvd = true;
        break;
    case APP_STOP:
        _handshake_rcvd = _compl_rcvd = _bos_rcvd = _recovInfo.isSet = false;
        return true;
    case EOS:
    case REPLACED:
        _handshake_rcvd = _compl_rcvd = _bos_rcvd = _recovInfo.isSet = false;
        break;
    case REG_ERROR:
    case REG_SUCCESS:
        _noStore = false;
        if (!_alerted) raise = true;
        break;
    case REG_COMPLETE:
        _noStore = false;
        _compl_rcvd = true;
        break;
    case HANDSHAKE:
        _handshake_rcvd = true;
        break;
    case REG_CHANGE:
    default:
        break;
    }
    const bool changed = before != status();
    raise = raise || changed;
    return changed;
}

void FixRtrUMPRcvLineSourceInfo::setRecoveryInfo(const lbm_ume_rcv_recovery_info_ex_func_info_t& info)
{
    _recovInfo.isSet = true;
    _recovInfo.low_sequence_number = info.low_sequence_number;
    _recovInfo.low_rxreq_max_sequence_number = info.low_rxreq_max_sequence_number;
    _recovInfo.high_sequence_number = info.high_sequence_number;
}

void FixRtrUMPRcvLineSourceInfo::setTopicName(const RWCString& topic)
{
    _topicName = topic;
    if (!_topicAlertInfo)
        _topicAlertInfo = std::make_unique<TopicAlertInfo>(_topicName, FixRtrUMPRcvLine::_topicInfoMap, "Rcv");
}

void FixRtrUMPRcvLineSourceInfo::raiseAlert(bool up)
{
    if (!_topicAlertInfo) return;
    _topicAlertInfo->raiseAlert(up);
    _alerted = true;
}

void FixRtrUMPRcvLineSourceInfo::replaceWith(FixRtrUMPRcvLineSourceInfo* old)
{
    if (old == nullptr || old == this) return;
    old->_replaced = true;
    // A record without an alert record of its own has nothing to hand over.
    if (old->_topicAlertInfo) _topicAlertInfo = std::move(old->_topicAlertInfo);
}

// ---- Status changes ----------------------------------------------------------

void FixRtrUMPRcvLine::processStatusChange(SourceInfo* info, SourceInfo::StatusEvent event, const RWCString& reason)
{
    const std::size_t oldTotal = _store_full + _store_less;
    bool raise = false;
    const bool changed = info->changeStatus(event, raise);
    const bool isUp = info->status();
    if (raise && !info->storeless()) info->raiseAlert(isUp);
    if (!changed) {
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "Ignoring Status Change: " << " isUp: " << boolText(isUp)
                            << " Reason: " << reason
                            << ". This may be either because the line is not fully up yet or the status is already "
                               "changed due to a previous event."
                            << QVLog::send;
        return;
    }
    std::size_t& count = info->storeless() ? _store_less : _store_full;
    if (isUp)
        ++count;
    else if (count > 0)
        --count;
    const std::size_t newTotal = _store_full + _store_less;
    QV_LOG(QVLog::Info) << "processStatusChange: source= " << info->source() << ", topic = " << info->topicName()
                        << ", isUp = " << boolText(isUp) << ", old_total = " << oldTotal
                        << ", new_total = " << newTotal << QVLog::send;

    if ((oldTotal == 0 && newTotal == 1) || (oldTotal == 1 && newTotal == 0) || event == SourceInfo::APP_STOP) {
        if (isUp)
            deliverConnect(reason, info->topicName(), info->source());
        else
            deliverDisconnect(RWCString("All_Sources_DOWN"), info->topicName(), info->source());
    } else {
        kre::app::core::EventPtr ev(new ZuvEvozorConnStatusEvent(_topicPattern, false, isUp, type(), info->topicName(),
                                                                 reason, info->topicName(), info->source(), false,
                                                                 RWCString()),
                                    QVExplicitInit());
        kre::app::core::App::handleEvent(ev);
    }

    const UMPSession session(isUp ? UMPSession::BOS : UMPSession::EOS, info->source(), _topicPattern,
                             info->topicName(), info);
    QV_LOG(QVLog::Info) << "LBM_RCV : " << session.toString() << QVLog::send;
    for (const SessionFunctor& cb : _sessionCallbacks)
        if (cb.isValid()) cb(session);
}

// ---- Bus callbacks -----------------------------------------------------------

void* FixRtrUMPRcvLine::new_src_notification_callback(const char* source, void* clientd)
{
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << NoLine << QVLog::send;
        return nullptr;
    }
    try {
        const RWCString name(source != nullptr ? source : "");
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "new_src_notification_callback - " << "Found new publisher : " << name
                            << " for topic : " << line->_topicPattern << QVLog::send;
        auto found = line->_resolvedSources.find(name);
        if (found != line->_resolvedSources.end()) {
            found->second->setDeleted(false);
            return found->second;
        }
        auto info = std::make_unique<SourceInfo>(name);
        auto inserted = line->_resolvedSources.insert(std::make_pair(name, info.get()));
        // Only this thread inserts, so a refusal means the name is there.
        if (!inserted.second) return inserted.first->second;
        return info.release();
    } catch (const std::exception& e) {
        line->logCallbackFailure("new_src_notification_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("new_src_notification_callback", "unknown exception");
    }
    return nullptr;
}

int FixRtrUMPRcvLine::src_delete_notification_callback(const char* source, void* clientd, void* source_clientd)
{
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << NoLine << QVLog::send;
        return 0;
    }
    try {
        const RWCString name(source != nullptr ? source : "");
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "src_delete_notification_callback - " << " Publisher : " << name
                            << " dropped for topic : " << line->_topicPattern << QVLog::send;
        if (source_clientd != nullptr) static_cast<SourceInfo*>(source_clientd)->setDeleted(true);
        // A location the source reported is no longer held for it.
        QVSingleton<UMPConfigMgr>::instance().sourceSessionEnded(name);
    } catch (const std::exception& e) {
        line->logCallbackFailure("src_delete_notification_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("src_delete_notification_callback", "unknown exception");
    }
    return 0;
}

int FixRtrUMPRcvLine::recovery_info_callback(lbm_ume_rcv_recovery_info_ex_func_info_t* info, void* clientd)
{
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << NoLine << QVLog::send;
        return 0;
    }
    if (info == nullptr) return 0;
    try {
        const char* source = info->source != nullptr ? info->source : "";
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "lbm_ume_rcv_recovery_info_ex_function_cb with flags [" << info->flags
                            << "] low_sequence_number [" << info->low_sequence_number
                            << "] low_rxreq_max_sequence_number [" << info->low_rxreq_max_sequence_number
                            << "] high_sequence_number [" << info->high_sequence_number << "] from source ["
                            << source << "] for Subscriber: " << line->_topicPattern << QVLog::send;
        auto* record = static_cast<SourceInfo*>(info->source_clientd);
        if (record == nullptr) {
            // Nothing to keep the range in; the bus recovers as it proposed.
            line->logCallbackFailure("recovery_info_callback", "no per-source state");
            return 0;
        }
        if (liveStreamOnly()) {
            const char* topic = record->topicName().data();
            if (record->new4stores()) {
                info->low_sequence_number = info->high_sequence_number + 1;
                QV_LOG(QVLog::Info) << "LBM_RCV : " << "recovery_info_callback() topic: '" << topic
                                    << "', source=" << source << ", low_sequence_number=" << info->low_sequence_number
                                    << ", high_sequence_number=" << info->high_sequence_number
                                    << " WARNING: NEW receiver for stores, reset low_sequence_number to "
                                    << info->low_sequence_number << QVLog::send;
            } else {
                QV_LOG(QVLog::Info) << "LBM_RCV : " << "recovery_info_callback() topic: '" << topic
                                    << "', source=" << source << ", low_sequence_number=" << info->low_sequence_number
                                    << ", high_sequence_number=" << info->high_sequence_number
                                    << " OLD receiver for stores, low_sequence_number not reset" << QVLog::send;
            }
        }
        record->setRecoveryInfo(*info);
    } catch (const std::exception& e) {
        line->logCallbackFailure("recovery_info_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("recovery_info_callback", "unknown exception");
    }
    return 0;
}

}
