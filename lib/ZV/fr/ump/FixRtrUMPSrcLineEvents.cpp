// What the bus tells a publishing line about its source, on the context
// thread.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>

#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <kre/kreApp/core/LogModeMgr.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

constexpr int LogUMPMessageStableNotice = 10;
constexpr int LogUMPDeliveryConfirmation = 11;

const char* text(const void* p)
{
    return p == nullptr ? "" : static_cast<const char*>(p);
}

const char* orEmpty(const char* p)
{
    return p == nullptr ? "" : p;
}

// The log form of a pointer: "0x" and 16 upper-case hexadecimal digits.
struct PointerText {
    explicit PointerText(const void* p) noexcept
    {
        std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(p));
    }
    char text[19];
};

std::ostream& operator<<(std::ostream& os, const PointerText& p)
{
    return os << p.text;
}

} // namespace

void FixRtrUMPSrcLine::logCallbackFailure(const char* callback, const char* what) const noexcept
{
    try {
        QV_LOG(QVLog::Error) << "LBM_SRC : " << callback << " failed for topic: '" << _topicName << "': " << what
                             << QVLog::send;
    } catch (...) {
    }
}

int FixRtrUMPSrcLine::src_event_callback(lbm_src_t*, int event, void* eventData, void* clientd)
{
    auto* line = static_cast<FixRtrUMPSrcLine*>(clientd);
    if (line == nullptr) return 0;
    line->runGuarded("src_event_callback", [&] { line->handleSourceEvent(event, eventData); });
    return 0;
}

void FixRtrUMPSrcLine::handleSourceEvent(int event, void* ed)
{
    const auto topicEnd = [this] { return " topic: '" + _topicName.std() + "'"; };
    const bool logModes = _logModeMgr != nullptr;
    switch (event) {
    case LBM_SRC_EVENT_CONNECT:
    case LBM_SRC_EVENT_DISCONNECT: {
        RWCString transport;
        if (_options.get("transport", transport) && transport.std() == "tcp")
            QV_LOG(QVLog::Info) << "LBM_SRC : " << "Tcp source event: "
                                << (event == LBM_SRC_EVENT_CONNECT ? "LBM_SRC_EVENT_CONNECT" : "LBM_SRC_EVENT_DISCONNECT")
                                << " from receiver: " << text(ed) << topicEnd() << QVLog::send;
        else
            QV_LOG(QVLog::Info) << "LBM_SRC : " << "unexpected or unused source EVENT " << event << topicEnd()
                                << QVLog::send;
        return;
    }
    case 3:
    case 7:
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "unexpected or unused source EVENT " << event << topicEnd()
                            << QVLog::send;
        return;
    case LBM_SRC_EVENT_UME_REGISTRATION_ERROR:
        QV_LOG(QVLog::Error) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_REGISTRATION_ERROR with error message '" << text(ed)
                             << "'" << topicEnd() << QVLog::send;
        if (_storeGroups->markDown(text(ed), false, _topicName.data()) &&
            _storeGroups->state() == StoreGroups::Suspended)
            deliverDisconnect("LBM_SRC_EVENT_UME_REGISTRATION_ERROR", _topicName, monInfo());
        return;
    case LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE:
        if (_storeGroups->markDown(text(ed), true, _topicName.data()) &&
            _storeGroups->state() == StoreGroups::Suspended && _storeGroups->lastState() != StoreGroups::Suspended)
            deliverDisconnect("LBM_SRC_EVENT_UME_STORE_UNRESPONSIVE", _topicName, monInfo());
        return;
    case 10:
    case 30:
        return;
    case LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX: {
        const auto& info = *static_cast<const lbm_src_event_ume_registration_ex_t*>(ed);
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_REGISTRATION_SUCCESS_EX" << " with flags ["
                            << info.flags << "] reg id [" << info.registration_id << "] seq num ["
                            << info.sequence_number << "] store index [" << info.store_index << "] store ["
                            << orEmpty(info.store) << "]" << topicEnd() << QVLog::send;
        _storeGroups->markUp(info.store_index, info.store);
        return;
    }
    case LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX: {
        const auto& info = *static_cast<const lbm_src_event_ume_registration_complete_ex_t*>(ed);
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX" << " with flags ["
                            << info.flags << "] seq num [" << info.sequence_number << "]" << topicEnd()
                            << QVLog::send;
        _lastDelta = static_cast<std::int32_t>(info.sequence_number - _stableSeqNo.load(std::memory_order_relaxed));
        if (_lastDelta > 0) {
            int count = 0;
            FixRtrUMPUtil::checkReturn(lbm_src_get_inflight(_lbmSrc_ptr.load(), LBM_FLIGHT_SIZE_TYPE_UME, &count,
                                                            &FixRtrUMPSrcLine::set_inflight, this),
                                       __LINE__, __FILE__, _topicName.data());
        }
        sendHandShake();
        return;
    }
    case LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX:
        messageStable(*static_cast<const lbm_src_event_ume_ack_ex_info_t*>(ed));
        return;
    case LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX: {
        const auto& info = *static_cast<const lbm_src_event_ume_ack_ex_info_t*>(ed);
        if (logModes && _logModeMgr->getLogMode(LogUMPDeliveryConfirmation))
            QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_DELIVERY_CONFIRMATION_EX" << " with flags ["
                                << info.flags << "] seq num [" << info.sequence_number << "] rcv reg id ["
                                << info.rcv_registration_id << "] store [" << orEmpty(info.store) << "] msg clientd ["
                                << PointerText(info.msg_clientd) << "] store index [" << info.store_index << "]"
                                << topicEnd() << QVLog::send;
        runFunctors("delivery confirmation callback", _deliveryConfirmationCallbacks,
                    UMPCommon::DeliveryConfirmationInfo{_topicName, info.sequence_number, info.msg_clientd});
        return;
    }
    case LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO: {
        const auto& info = *static_cast<const lbm_src_event_sequence_number_info_t*>(ed);
        if (logModes && _logModeMgr->getLogMode(LogUMPMessageStableNotice))
            QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_SEQUENCE_NUMBER_INFO flags=" << info.flags
                                << ", first_sequence_number=" << info.first_sequence_number
                                << ", last_sequence_number=" << info.last_sequence_number << QVLog::send;
        _sentSeqNo.store(info.last_sequence_number, std::memory_order_relaxed);
        return;
    }
    case LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION: {
        const auto& info = *static_cast<const lbm_src_event_flight_size_notification_t*>(ed);
        const bool over = info.state == LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION_STATE_OVER;
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_FLIGHT_SIZE_NOTIFICATION" << " with type ["
                            << info.type << "] state [" << (over ? "OVER" : "UNDER") << "]" << topicEnd()
                            << QVLog::send;
        runFunctors("flight size callback", _flightSizeCallbacks,
                    UMPCommon::FlightSizeInfo{_topicName, static_cast<UMPCommon::FlightSizeDirection>(info.state)});
        if (over) {
            _flightSizeNotified.store(true, std::memory_order_relaxed);
            _flightAlertInfo.raiseFlightAlert(TopicAlertInfo::FlightNotify);
            const std::uint64_t limit = _flightSizeLimit.load(std::memory_order_relaxed);
            if (_flightSizeHM.load(std::memory_order_relaxed) < limit)
                _flightSizeHM.store(limit, std::memory_order_relaxed);
        } else {
            _flightSizeNotified.store(false, std::memory_order_relaxed);
            _flightAlertInfo.raiseFlightAlert(TopicAlertInfo::FlightNone);
        }
        return;
    }
    default:
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "unknown source EVENT " << event << topicEnd() << QVLog::send;
        return;
    }
}

void FixRtrUMPSrcLine::messageStable(const lbm_src_event_ume_ack_ex_info_t& info)
{
    const bool verbose = !isConnected() || (_logModeMgr != nullptr && _logModeMgr->getLogMode(LogUMPMessageStableNotice));
    const std::string topicEnd = " topic: '" + _topicName.std() + "'";
    if (verbose)
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX" << " with flags [" << info.flags
                            << "] seq num [" << info.sequence_number << "] rcv reg id [" << info.rcv_registration_id
                            << "] store [" << orEmpty(info.store) << "] store idx [" << info.store_index << "] "
                            << topicEnd << QVLog::send;
    if (info.flags & LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX_FLAG_STABLE) {
        const lbm_uint_t stable = _stableSeqNo.load(std::memory_order_relaxed);
        if (verbose)
            QV_LOG(QVLog::Info) << "Last SeqNo: " << stable << " clientd: " << PointerText(this)
                                << " ack's clientd: " << PointerText(info.msg_clientd) << QVLog::send;
        if (stable < info.sequence_number) _stableSeqNo.store(info.sequence_number, std::memory_order_relaxed);
        if (info.msg_clientd == this) {
            QV_LOG(QVLog::Info) << "LBM_SRC : " << "Received handshake message for " << topicEnd << QVLog::send;
            deliverConnect("HANDSHAKE_SUCCESS", _topicName, monInfo());
            if (_registrationCompleteCallback.isValid()) {
                const RegistrationCompleteFunctor callback = _registrationCompleteCallback;
                _registrationCompleteCallback = RegistrationCompleteFunctor();
                runGuarded("registration complete callback", [&] { callback(this); });
            }
            return;
        }
    }
    runFunctors("message stable callback", _messageStableCallbacks,
                UMPCommon::MessageStableInfo{_topicName, info.sequence_number, info.msg_clientd});
}

} // namespace kre::router::vumo
