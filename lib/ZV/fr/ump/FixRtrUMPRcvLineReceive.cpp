// Inbound messages: the receive callback, the consumers of the processing
// modes, event building and the receive log.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <x86intrin.h>

#include <exception>
#include <memory>
#include <string>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/fr/ump/FixMsgEventUMPImpl.h>
#include <ZV/utility/core/ProbePoint.h>
#include <app/base/App.h>
#include <app/base/NanoTimerBase.h>
#include <fixrtr/base/LogCallbackData.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

using EventPtr = QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>;
using kre::fix::bin::TagValueGroup;

kre::utility::ProbePoint statRecv("APP::UMP::Recv");
kre::utility::ProbePoint statPeekUS("UMP::PeekUS");
kre::utility::ProbePoint statLBMRetain("UMP::LBMRetain");
kre::utility::ProbePoint statLogRecv("UMP::LogRecv");
kre::utility::ProbePoint statFixMsgModification("UMP::FixMsgModification");

// Nanoseconds of the processor's counter: one counter read, no system call.
inline nanotime_t receiveStamp() noexcept { return __rdtsc() * 1000 / kre::utility::NanoTimerBase::CpuFreqMhz; }

void retainMsg(lbm_msg_t* msg)
{
    kre::utility::StopProbe probe(statLBMRetain);
    lbm_msg_retain(msg);
    probe.stop();
}

const char* textOf(const char* s) noexcept { return s != nullptr ? s : ""; }

// The tail of the log lines about one message.
std::ostream& identification(std::ostream& os, const lbm_msg_t* msg, const RWCString& pattern)
{
    return os << " topic: '" << textOf(msg->topic_name) << "' source: [" << textOf(msg->source)
              << "] subscribed for topic '" << pattern << "'";
}

} // namespace

int FixRtrUMPRcvLine::rcv_event_callback(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    const nanotime_t recvTS = receiveStamp();
    auto* line = static_cast<FixRtrUMPRcvLine*>(clientd);
    if (line == nullptr) {
        QV_LOG(QVLog::Error) << "Fatal Error: ReceivedLinePtr is NULL." << QVLog::send;
        return 0;
    }
    // Nothing may reach the bus library: it runs every line of the context.
    try {
        switch (msg->type) {
        case LBM_MSG_DATA:
            line->handleData(msg, recvTS);
            break;
        case LBM_MSG_REQUEST:
            line->handleRequest(msg);
            break;
        default:
            line->processReceiverEvent(msg);
            break;
        }
    } catch (const std::exception& e) {
        line->logCallbackFailure("rcv_event_callback", e.what());
    } catch (...) {
        line->logCallbackFailure("rcv_event_callback", "unknown exception");
    }
    return 0;
}

void FixRtrUMPRcvLine::handleData(lbm_msg_t* msg, nanotime_t recvTS)
{
    kre::utility::StopProbe recvProbe(statRecv);
    if (_skip.skipRetransmitted(msg)) {
        identification(QV_LOG(QVLog::Info) << "LBM_RCV : " << "Skipping message with seqno=" << msg->sequence_number,
                       msg, _topicPattern)
            << ", flags=" << msg->flags << QVLog::send;
        return;
    }
    // A resolved topic that the access lists refuse is not heard.
    if (!_deniedTopics.empty() && msg->topic_name != nullptr && _deniedTopics.count(msg->topic_name) != 0) return;
    if (_joinLiveStreamOnly.load(std::memory_order_relaxed)) {
        SourceInfo* info = sourceInfoOf(msg);
        if (info != nullptr && info->new4stores()) {
            if ((msg->flags & LBM_MSG_FLAG_RETRANSMIT) && !(msg->flags & LBM_MSG_FLAG_LIVE_JOIN)) {
                identification(QV_LOG(QVLog::Info) << "LBM_RCV : " << "Dropping message with seqno="
                                                   << msg->sequence_number,
                               msg, _topicPattern)
                    << ", flags=" << msg->flags << QVLog::send;
                return;
            }
            identification(QV_LOG(QVLog::Info) << "LBM_RCV : " << "Joined live stream at seqno="
                                               << msg->sequence_number,
                           msg, _topicPattern)
                << ", flags=" << msg->flags << QVLog::send;
            info->new4stores(false);
        }
    }
    const bool toEvent = msg->properties == nullptr && (_processingMode == UMPCommon::mDefault ||
                                                        _processingMode == UMPCommon::mFixMsgEventFunctor ||
                                                        _processingMode == UMPCommon::mFixMsgEventDelegate);
    // An event's body parses the message once for its log and its handler.
    if (toEvent) {
        deliverEvent(msg, recvTS, recvProbe);
        return;
    }
    logRecv(msg, nullptr);
    {
        kre::utility::StopProbe peek(statPeekUS);
        if (msg->properties != nullptr) {
            processInternalMsg(msg);
            return;
        }
    }
    switch (_processingMode) {
    case UMPCommon::mRawMsgFunctor:
        recvProbe.stop();
        _rawMsgFunctor(msg->data, msg->len);
        break;
    case UMPCommon::mRawMsgDelegate:
        recvProbe.stop();
        _rawMsgDelegate(msg->data, msg->len);
        break;
    case UMPCommon::mLbmMsgFunctor:
        recvProbe.stop();
        _lbmMsgFunctor(msg);
        break;
    case UMPCommon::mLbmMsgDelegate:
        recvProbe.stop();
        _lbmMsgDelegate(msg);
        break;
    default:
        QV_LOG(QVLog::Error) << "Fatal Error: unsupported processingMode: " << static_cast<int>(_processingMode)
                             << QVLog::send;
        break;
    }
}

void FixRtrUMPRcvLine::deliverEvent(lbm_msg_t* msg, nanotime_t recvTS, kre::utility::StopProbe& recvProbe)
{
    retainMsg(msg);
    bool fromHeap = false;
    FixMsgEvent* made = nullptr;
    try {
        made = _linePool.takeEvent(msg, _clientd, fromHeap);
    } catch (...) {
        // No event took the retention over.
        lbm_msg_delete(msg);
        throw;
    }
    // From here the event's end releases the message and gives the body back.
    EventPtr event(made, QVExplicitInit{});
    logRecv(msg, static_cast<FixMsgEventUMPImpl*>(made->body()));
    if (fromHeap) _linePool.warnOverflow(recvTS);
    if (!modify(*made)) return;
    // Every event carries its receive time: a pooled body would otherwise
    // keep the time of its previous message.
    made->body()->setTimeOfReceiving(recvTS);
    if (_processingMode == UMPCommon::mDefault) {
        made->setDispatchingProbe(recvProbe);
        if (_dispatcher)
            _dispatcher->dispatchEvent(event);
        else
            kre::app::core::App::handleEvent(event);
        return;
    }
    recvProbe.stop();
    if (_processingMode == UMPCommon::mFixMsgEventFunctor)
        _fixMsgEventFunctor(*made);
    else
        _fixMsgEventDelegate(*made);
}

void FixRtrUMPRcvLine::handleRequest(lbm_msg_t* msg)
{
    if (_skip.skipRetransmitted(msg)) {
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "Skipping message with seqno=" << msg->sequence_number << QVLog::send;
        return;
    }
    if (_processingMode == UMPCommon::mLbmMsgDelegate)
        _lbmMsgDelegate(msg);
    else if (_processingMode == UMPCommon::mLbmMsgFunctor)
        _lbmMsgFunctor(msg);
    else
        QV_LOG(QVLog::Error) << "Fatal Error: unsupported processingMode: " << static_cast<int>(_processingMode)
                             << " for LBM_MSG_REQUEST" << QVLog::send;
}

bool FixRtrUMPRcvLine::modify(FixMsgEvent& event)
{
    if (!luaFixModifyOn()) return true;
    kre::utility::StopProbe probe(statFixMsgModification);
    bool keep = true;
    if (event.encoding() == TagValueGroup::ASCII) {
        if (const auto& text = event.fixMessage()) keep = applyLuaFixModify(*text);
    } else if (const auto& bin = event.bFixMessage()) {
        keep = applyLuaFixModify(*bin);
    }
    probe.stop();
    return keep;
}

void FixRtrUMPRcvLine::logRecv(lbm_msg_t* msg_, FixMsgEventUMPImpl* body_)
{
    using Traits = ZuvEvozorLogModeTraits;
    // Nobody hears the records: nothing to render.
    if (!logCallbackSet() || _logModeMgr == nullptr || !_logModeMgr->getLogMode(Traits::LogIncomingFix) ||
        !_logModeMgr->getLogMode(Traits::LogUMPFix))
        return;
    kre::utility::StopProbe probe(statLogRecv);
    const RWCString connName(std::string(textOf(msg_->topic_name)) + "[ " + textOf(msg_->source) +
                             " ] flags=" + std::to_string(msg_->flags));
    const bool debug = _logModeMgr->getLogMode(Traits::LogDebuggableIncomingBFix);
    const bool binary = TagValueGroup::getEncoding(msg_->data, msg_->len) == TagValueGroup::Binary;
    // The body's kept object serves the text; the debug form shows the
    // room of the object, so it keeps a message of its own.
    const kre::fix::bin::Message* parsed = nullptr;
    std::unique_ptr<kre::fix::bin::Message> own;
    if (binary && (debug || body_ == nullptr || !body_->parseAhead(parsed))) {
        own.reset(kre::fix::bin::MessageFactory::allocate(msg_->data, msg_->len));
        parsed = own.get();
    }
    if (parsed) {
        const BinLogText text(*parsed);
        deliverLogCallback(LogCallbackData(LogCallbackData::Incoming, connName, text.data(), text.size(),
                                           msg_->sequence_number, LogCallbackData::DONTLOG, LogCallbackData::BFIX));
        if (debug) {
            const std::string dump = parsed->asDebugBuffer();
            deliverLogCallback(LogCallbackData(LogCallbackData::Incoming, connName, dump.data(), dump.size(),
                                               msg_->sequence_number, LogCallbackData::DONTLOG,
                                               LogCallbackData::BFIX));
        }
    } else {
        deliverLogCallback(LogCallbackData(LogCallbackData::Incoming, connName, msg_->data, msg_->len,
                                           msg_->sequence_number, LogCallbackData::DONTLOG, LogCallbackData::SFIX));
    }
    probe.stop();
}

}
