// The publishing line's send paths: the send stamp, the modification rule,
// serialisation without a copy, the size test, the flight-size control and
// the send logging; and the forced reclaim.
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <x86intrin.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

#include <QVBase/QVLiteRWLock.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/utility/core/ProbePoint.h>
#include <ZV/utility/core/StringConverter.h>
#include <app/base/NanoTimerBase.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/TopicAlertInfo.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

kre::utility::ProbePoint statSend("APP::UMP::Send");
kre::utility::ProbePoint statBFixSerialize("UMP::BFixSerialize");
kre::utility::ProbePoint statSFixSerialize("UMP::SFixSerialize");
kre::utility::ProbePoint statLBMSend("UMP::LBMSend");
kre::utility::ProbePoint statLBMSend_ex("UMP::LBMSend_ex");
kre::utility::ProbePoint statLBMSendRequest("UMP::LBMSendRequest");
kre::utility::ProbePoint statLogSend("UMP::LogSend");

namespace {

using kre::app::proc::Message;
using kre::utility::ProbePoint;
using kre::utility::StopProbe;
using BinMessage = kre::fix::bin::Message;
using Encoding = kre::fix::bin::TagValueGroup::Encoding;

constexpr int SendFlags = LBM_SRC_NONBLOCK | LBM_MSG_FLUSH;  // 12
constexpr auto SFIX = LogCallbackData::SFIX;
constexpr auto BFIX = LogCallbackData::BFIX;
constexpr int AppSendTime = 12600;
constexpr size_t SizeLogLimit = 2048;
constexpr size_t SizeAlertLimit = 5120;
constexpr std::uint64_t DefaultBlockThreshold = 5000;

// A measurement that ends on every way out of its scope.
class Probe {
public:
    explicit Probe(ProbePoint& point) noexcept : _probe(point) {}
    ~Probe() { _probe.stop(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

private:
    StopProbe _probe;
};

// Nanoseconds of the processor's counter: one counter read, no system call.
inline std::uint64_t sendStamp() noexcept
{
    return __rdtsc() * 1000 / kre::utility::NanoTimerBase::CpuFreqMhz;
}

bool refuseNull(const RWCString& topic)
{
    QV_LOG(QVLog::Error) << "No message to send on topic " << topic << QVLog::send;
    return false;
}

// The size test of a serialised message object: it is sent whatever its size.
void checkSize(const RWCString& topic, size_t length)
{
    if (length <= SizeLogLimit) [[likely]]
        return;
    const std::string text = "Message size breached for Publisher: " + topic.std() + " Length: "
                             + std::to_string(length) + "\n";
    QV_LOG(QVLog::Error) << text << QVLog::send;
    if (length <= SizeAlertLimit) return;
    TopicAlertInfo::publish(Message::Major, "UMPSrc~" + topic.std() + "~MessageSize", text);
}

// Both modes are asked before anything is rendered (and only when a
// functor hears the records).
bool logOn(const kre::app::core::LogModeMgr* modes)
{
    return modes != nullptr && modes->getLogMode(ZuvEvozorLogModeTraits::LogOutgoingFix)
           && modes->getLogMode(ZuvEvozorLogModeTraits::LogUMPFix);
}

} // namespace

std::uint64_t FixRtrUMPSrcLine::flightBlockThresholdFrom(const char* text)
{
    if (text == nullptr || *text == '\0') return DefaultBlockThreshold;
    unsigned long value = 0;
    if (kre::utility::convertFromString<unsigned long>(text, value)) return value;
    QV_LOG(QVLog::Warning) << "FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD [" << text
                           << "] is not an unsigned decimal number; the flight block threshold stays "
                           << DefaultBlockThreshold << QVLog::send;
    return DefaultBlockThreshold;
}

std::atomic<std::uint64_t> FixRtrUMPSrcLine::flight_size_block_count{
    flightBlockThresholdFrom(std::getenv("FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD"))};

// ---- Stamping and the public sends ---------------------------------------------------

bool FixRtrUMPSrcLine::send(BinMessage& msg, bool safe)
{
    Probe probe(statSend);
    msg.setPair(AppSendTime, static_cast<unsigned long>(sendStamp()));
    if (!applyLuaFixModify(msg)) return false;
    kre::fix::bin::TagValueBuffer buffer{nullptr, 0};
    if (getBuffer(msg, buffer)) return send(buffer._start, buffer._size, SendFlags, safe) && logSent(msg, BFIX);
    DataFormat format = BFIX;
    const RWCString text = getBuffer(static_cast<const BinMessage&>(msg), format);
    return send(text.data(), text.length(), SendFlags, safe) && logSent(msg, format);
}

bool FixRtrUMPSrcLine::send(ZVFixMessage& msg, bool safe)
{
    Probe probe(statSend);
    if (!applyLuaFixModify(msg)) return false;
    char digits[24];
    const unsigned long stamp = sendStamp();
    const size_t length = kre::utility::convertToString<unsigned long>(stamp, digits);
    msg._setPair(AppSendTime, ZVFixBuffer(digits, length), true);
    DataFormat format = SFIX;
    const RWCString data = getBuffer(static_cast<const ZVFixMessage&>(msg), format);
    return send(data.data(), data.length(), SendFlags, safe) && logSent(msg, format);
}

bool FixRtrUMPSrcLine::send(const FixMessagePtr& msg) { return msg ? send(*msg, false) : refuseNull(_topicName); }

bool FixRtrUMPSrcLine::send(const BinMessagePtr& msg) { return msg ? send(*msg, false) : refuseNull(_topicName); }

bool FixRtrUMPSrcLine::send(const char* data, size_t length)
{
    Probe probe(statSend);
    return send(data, length, SendFlags, false) && logSent(data, length);
}

bool FixRtrUMPSrcLine::safeSend(const char* data, size_t length)
{
    Probe probe(statSend);
    return send(data, length, SendFlags, true) && logSent(data, length);
}

bool FixRtrUMPSrcLine::send(const RWCString& text)
{
    Probe probe(statSend);
    return send(text.data(), text.length(), SendFlags, false) && logSent(text);
}

bool FixRtrUMPSrcLine::safeSend(const RWCString& text)
{
    Probe probe(statSend);
    return send(text.data(), text.length(), SendFlags, true) && logSent(text);
}

bool FixRtrUMPSrcLine::sendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request)
{
    Probe probe(statSend);
    return sendRequest(data, length, SendFlags, request, false);
}

bool FixRtrUMPSrcLine::sendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request)
{
    Probe probe(statSend);
    return sendRequest(text.data(), text.length(), SendFlags, request, false);
}

bool FixRtrUMPSrcLine::safeSendRequest(const char* data, size_t length, UMPCommon::RequestDescriptor& request)
{
    Probe probe(statSend);
    return sendRequest(data, length, SendFlags, request, true);
}

bool FixRtrUMPSrcLine::safeSendRequest(const RWCString& text, UMPCommon::RequestDescriptor& request)
{
    Probe probe(statSend);
    return sendRequest(text.data(), text.length(), SendFlags, request, true);
}

// ---- The bus calls --------------------------------------------------------------------

namespace {

// The shared side of the source lock, tried once, for a safe send only.
class SourceHold {
public:
    SourceHold(QVLiteRWLock& lock, bool safe) : _lock(safe && lock.tryAcquireRead() ? &lock : nullptr), _safe(safe)
    {
    }
    ~SourceHold() noexcept(false)
    {
        if (_lock != nullptr) _lock->releaseRead();
    }
    SourceHold(const SourceHold&) = delete;
    SourceHold& operator=(const SourceHold&) = delete;

    bool refused() const noexcept { return _safe && _lock == nullptr; }

private:
    QVLiteRWLock* _lock;
    bool _safe;
};

} // namespace

bool FixRtrUMPSrcLine::send(const char* data, size_t length, int flags, bool safe)
{
    int rc;
    {
        Probe probe(statLBMSend);
        SourceHold hold(_lbmSrc_ptr_lck, safe);
        if (hold.refused()) {
            QV_LOG(QVLog::Error) << "Source: [" << _topicName << "] is about to be deleted. Unable to send"
                                 << QVLog::send;
            return false;
        }
        if (_flightSizeNotified.load(std::memory_order_relaxed) && !checkInFlight()) return false;
        rc = lbm_src_send(_lbmSrc_ptr.load(std::memory_order_acquire), data, length, flags);
    }
    return FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__, _topicName.data());
}

bool FixRtrUMPSrcLine::sendRequest(const char* data, size_t length, int flags, UMPCommon::RequestDescriptor& request,
                                   bool safe)
{
    int rc;
    {
        Probe probe(statLBMSendRequest);
        SourceHold hold(_lbmSrc_ptr_lck, safe);
        if (hold.refused()) {
            QV_LOG(QVLog::Warning) << "Source: [" << _topicName << "] is about to be deleted" << QVLog::send;
            return false;
        }
        rc = lbm_send_request(&request._lbm_req, _lbmSrc_ptr.load(std::memory_order_acquire), data, length,
                              request._cb, request._clientd, nullptr, flags);
    }
    return FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__);
}

// ---- Serialisation ---------------------------------------------------------------------

bool FixRtrUMPSrcLine::getBuffer(BinMessage& msg, kre::fix::bin::TagValueBuffer& buffer)
{
    Probe probe(statBFixSerialize);
    if (_autoConverting && _defaultEncoding != kre::fix::bin::TagValueGroup::Binary) return false;
    // The merged view leaves repeating groups out: such a message goes as a copy.
    if (msg.getRepeatingGroups().isValid() && !msg.getRepeatingGroups()->empty()) return false;
    msg.asBinBuffer(buffer);
    checkSize(_topicName, buffer._size);
    return true;
}

RWCString FixRtrUMPSrcLine::getBuffer(const BinMessage& msg, DataFormat& format)
{
    Probe probe(statBFixSerialize);
    const bool ascii = _autoConverting && _defaultEncoding != kre::fix::bin::TagValueGroup::Binary;
    RWCString out(ascii ? msg.asAsciiBuffer('\x01', true) : msg.asBinBuffer());
    format = ascii ? SFIX : BFIX;
    checkSize(_topicName, out.length());
    return out;
}

RWCString FixRtrUMPSrcLine::getBuffer(const ZVFixMessage& msg, DataFormat& format)
{
    Probe probe(statSFixSerialize);
    const bool binary = _autoConverting && _defaultEncoding != kre::fix::bin::TagValueGroup::ASCII;
    RWCString out(binary ? msg.asBinBuffer(true) : msg.getFixString());
    format = binary ? BFIX : SFIX;
    checkSize(_topicName, out.length());
    return out;
}

// ---- Send logging ----------------------------------------------------------------------

bool FixRtrUMPSrcLine::logSent(const char* data, size_t length)
{
    if (!logCallbackSet() || !logOn(_logModeMgr)) return true;
    Probe probe(statLogSend);
    deliverLogCallback(LogCallbackData(LogCallbackData::Outgoing, _srcInfo, data, length,
                                       _sentSeqNo.load(std::memory_order_relaxed), LogCallbackData::RAW,
                                       LogCallbackData::DONTLOG));
    return true;
}

bool FixRtrUMPSrcLine::logSent(const RWCString& text) { return logSent(text.data(), text.length()); }

bool FixRtrUMPSrcLine::logSent(const ZVFixMessage& msg, DataFormat wireFormat)
{
    if (!logCallbackSet() || !logOn(_logModeMgr)) return true;
    Probe probe(statLogSend);
    const std::string text = msg.asString(';');
    deliverLogCallback(LogCallbackData(LogCallbackData::Outgoing, _srcInfo, text.data(), text.size(),
                                       _sentSeqNo.load(std::memory_order_relaxed), SFIX, wireFormat));
    return true;
}

bool FixRtrUMPSrcLine::logSent(const BinMessage& msg, DataFormat wireFormat)
{
    if (!logCallbackSet() || !logOn(_logModeMgr)) return true;
    Probe probe(statLogSend);
    const lbm_uint_t seqNo = _sentSeqNo.load(std::memory_order_relaxed);
    const BinLogText text(msg);
    deliverLogCallback(LogCallbackData(LogCallbackData::Outgoing, _srcInfo, text.data(), text.size(), seqNo, BFIX,
                                       wireFormat));
    if (_logModeMgr->getLogMode(ZuvEvozorLogModeTraits::LogDebuggableOutgoingBFix)) {
        const std::string debug = msg.asDebugBuffer();
        deliverLogCallback(LogCallbackData(LogCallbackData::Outgoing, _srcInfo, debug.data(), debug.size(), seqNo,
                                           BFIX, wireFormat));
    }
    return true;
}

// ---- Flight-size control ----------------------------------------------------------------

bool FixRtrUMPSrcLine::checkInFlight()
{
    const std::uint64_t threshold = flight_size_block_count.load(std::memory_order_relaxed);
    int count = 0;
    const int rc = lbm_src_get_inflight(_lbmSrc_ptr.load(std::memory_order_acquire), LBM_FLIGHT_SIZE_TYPE_UME, &count,
                                        nullptr, nullptr);
    if (!FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__)) {
        // The count is unknown: refuse and say so; the mark keeps the last real count.
        _flightAlertInfo.raiseFlightAlert(TopicAlertInfo::FlightBlocked);
        return false;
    }
    const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
    if (n > _flightSizeHM.load(std::memory_order_relaxed)) {
        TopicAlertInfo::InFlightTopicEnum level = TopicAlertInfo::FlightNone;
        if (n >= threshold)
            level = TopicAlertInfo::FlightBlocked;
        else if (n >= static_cast<std::uint64_t>((3 * static_cast<unsigned __int128>(threshold)) >> 2))
            level = TopicAlertInfo::Flight75ToBlock;
        else if (n >= (threshold >> 1))
            level = TopicAlertInfo::Flight50ToBlock;
        _flightSizeHM.store(n, std::memory_order_relaxed);
        if (level != TopicAlertInfo::FlightNone) _flightAlertInfo.raiseFlightAlert(level);
    }
    return n <= threshold;
}

RWCString FixRtrUMPSrcLine::set_inflight_threshold(std::uint64_t value)
{
    const std::uint64_t floor = lbm_max_flight_size.load(std::memory_order_relaxed);
    if (value < floor) return RWCString("Unable to set flight block threshold below: " + std::to_string(floor));
    flight_size_block_count.store(value, std::memory_order_relaxed);
    return RWCString("flight_size_block_count set to: " + std::to_string(value));
}

std::uint64_t FixRtrUMPSrcLine::get_inflight_threshold()
{
    return flight_size_block_count.load(std::memory_order_relaxed);
}

bool FixRtrUMPSrcLine::isInFlightHMAboveThis(std::uint32_t percent) const
{
    // In 128 bits: a large threshold must not wrap to a small mark.
    const unsigned __int128 mark =
        static_cast<unsigned __int128>(percent) * flight_size_block_count.load(std::memory_order_relaxed) / 100;
    return _flightSizeHM.load(std::memory_order_relaxed) >= mark;
}

bool FixRtrUMPSrcLine::isInFlightHMAboveFlightSize() const
{
    return _flightSizeHM.load(std::memory_order_relaxed) >= _flightSizeLimit;
}

int FixRtrUMPSrcLine::set_inflight(int inflight, void* clientd)
{
    const auto* line = static_cast<const FixRtrUMPSrcLine*>(clientd);
    int count = inflight;
    line->runGuarded("set_inflight", [&] {
        const int delta = line->_lastDelta;
        const int reset = delta < inflight ? inflight - delta : 0;
        QV_LOG(QVLog::Warning) << "FixRtrUMPSrcLine, topic=" << line->_topicName
                               << " : store consensus and source stable seqno differ by " << delta
                               << ", resetting inflight to " << reset << QVLog::send;
        count = reset;
    });
    return count;
}

int FixRtrUMPSrcLine::force_reclaim_callback(const char*, lbm_uint_t seqNo, void* clientd)
{
    const auto* line = static_cast<const FixRtrUMPSrcLine*>(clientd);
    line->runGuarded("force_reclaim_callback", [&] {
        const RWCString& topic = line->_topicName;
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "LBM_SRC_force_reclaim_callback" << " of the msg seq num [" << seqNo
                            << "]" << " topic: '" << topic << "'" << QVLog::send;
        line->runFunctors("force_reclaim_callback", line->_forceReclaimCallbacks,
                          UMPCommon::ForceReclaimInfo{topic, seqNo});
        const std::string text = "Publisher for topic [" + topic.std() + "] has a message with seqno "
                                 + std::to_string(seqNo)
                                 + " was overwritten in the sending buffer without acknowledgement";
        TopicAlertInfo::publish(Message::Major, "UMPSrc~" + topic.std() + "~Reclaim", text);
    });
    return 0;
}

} // namespace kre::router::vumo
