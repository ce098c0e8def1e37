// Control messages on the receiving side: status reports, handshakes and
// requests for statuses, and the line's connectivity notices.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <cstring>
#include <memory>
#include <string>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/LogEscape.h>
#include <app/base/App.h>
#include <app/base/ProcAlert.h>
#include <fixrtr/AckFRConnEvent.h>
#include <fixrtr/UMPContext.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* text(const char* s) { return s != nullptr ? s : ""; }

UMPCommon::MessageType messageType(lbm_msg_t* msg)
{
    if (msg->properties == nullptr) return UMPCommon::Invalid;
    std::int32_t value = 0;
    int type = LBM_MSG_PROPERTY_INT;
    std::size_t size = sizeof(value);
    if (lbm_msg_properties_get(msg->properties, "msg_t", &value, &type, &size) == LBM_FAILURE ||
        type != LBM_MSG_PROPERTY_INT || size != sizeof(value))
        return UMPCommon::Invalid;
    return static_cast<UMPCommon::MessageType>(value);
}

// A status report in binary FIX, or in text FIX beginning "8=FIX."; null for
// anything else. Short payloads are never read past their end.
kre::fix::bin::Message* parseStatusReport(const char* data, std::size_t len)
{
    using kre::fix::bin::TagValueGroup;
    if (data == nullptr) return nullptr;
    if (TagValueGroup::getEncoding(data, len) == TagValueGroup::Binary)
        return kre::fix::bin::MessageFactory::allocate(data, len);
    static constexpr char Prefix[] = "8=FIX.";
    constexpr std::size_t PrefixLen = sizeof(Prefix) - 1;
    if (len < PrefixLen || std::memcmp(data, Prefix, PrefixLen) != 0) return nullptr;
    return kre::fix::bin::MessageFactory::allocateFromAscii(data, len, '=', '\x01');
}

std::string tagText(const kre::fix::bin::Message& msg, int tag)
{
    std::string value;
    if (!msg.getPair(tag, value)) value.clear();
    return value;
}

void answerUSR(const RWCString& topic)
{
    const AckFRConnEvent* reaction = AckFRConnEvent::instance();
    if (reaction == nullptr || !reaction->isEnabled()) return;
    QVSingleton<UMPConfigMgr>::instance().sendConnStatusForTopic(
        topic, kre::app::proc::Manager::instance().isAvailable(), false);
}

} // namespace

void FixRtrUMPRcvLine::processInternalMsg(lbm_msg_t* lbmMsg_)
{
    const UMPCommon::MessageType msgType = messageType(lbmMsg_);
    switch (msgType) {
    case UMPCommon::US: {
        std::unique_ptr<kre::fix::bin::Message> report(parseStatusReport(lbmMsg_->data, lbmMsg_->len));
        if (!report) {
            QV_LOG(QVLog::Error) << "Not a valid message: " << kre::utility::escapeForLog(lbmMsg_->data, lbmMsg_->len)
                                 << QVLog::send;
            return;
        }
        raiseConnectionStatusEvent(report.get(), lbmMsg_);
        break;
    }
    case UMPCommon::HandShake: {
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "Received handshake message for topic " << text(lbmMsg_->topic_name)
                            << " from source " << text(lbmMsg_->source) << " flags [" << lbmMsg_->flags << "]"
                            << QVLog::send;
        if (SourceInfo* info = sourceInfoOf(lbmMsg_)) {
            info->setTopicName(RWCString(text(lbmMsg_->topic_name)));
            processStatusChange(info, SourceInfo::HANDSHAKE, RWCString("Handshake"));
        }
        break;
    }
    case UMPCommon::USR: {
        const RWCString topic(text(lbmMsg_->topic_name));
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "Received USR message for topic " << topic << " from source "
                            << text(lbmMsg_->source) << " flags [" << lbmMsg_->flags << "]" << QVLog::send;
        _usrLimit.request(topic, _ctx != nullptr ? _ctx->getLbmCtx() : nullptr, &answerUSR);
        if (_usrFunctor) _usrFunctor(topic.data());
        break;
    }
    default:
        QV_LOG(QVLog::Error) << "Unknown Message type set in message properties. " << QVLog::send;
        break;
    }
    const UMPCommon::InternalMsg internal{*lbmMsg_, msgType};
    for (const UMPCommon::InternalMsgCb& cb : _internalMsgsCb)
        if (cb) cb(internal);
}

void FixRtrUMPRcvLine::raiseConnectionStatusEvent(kre::fix::bin::Message* usMsg_, lbm_msg_t* lbmMsg_)
{
    const RWCString connection(tagText(*usMsg_, 9606));
    const RWCString location(tagText(*usMsg_, 142));
    const RWCString secMsgMode(tagText(*usMsg_, 9605));
    const bool isUp = tagText(*usMsg_, 9604) == "1";
    const RWCString source(text(lbmMsg_->source));
    QV_LOG(QVLog::Info) << " Received ConnectionStatus for " << connection << ", isUp: " << (isUp ? "true" : "false")
                        << " on topic: " << text(lbmMsg_->topic_name) << " from location: " << location
                        << QVLog::send;
    RWCString reason("Received 35=US");
    if (!location.isNull()) {
        // The location is bound to the bus source that reported it.
        if (!QVSingleton<UMPConfigMgr>::instance().checkConnStatusEvent(connection, location, source))
            reason = RWCString("DisableDest");
    } else {
        QV_LOG(QVLog::Info) << "Received RuleStatus, RuleName: " << connection << QVLog::send;
    }
    kre::app::core::EventPtr ev(new ZuvEvozorConnStatusEvent(connection, false, isUp, type(), _topicPattern, reason,
                                                             _topicPattern, source, true, secMsgMode),
                                QVExplicitInit());
    kre::app::core::App::handleEvent(ev);
}

void FixRtrUMPRcvLine::sendConnectivityMessage(const RWCString& topic, const RWCString& source,
                                               const std::string& role, const std::string& status)
{
    if (_ctx == nullptr) {
        QV_LOG(QVLog::Info) << "Invalid contex object for rcv line [topic=" << topic << ",source=" << source << "]."
                            << QVLog::send;
        return;
    }
    _ctx->sendConnectivityMessage(topic, source, role, status);
}

}
