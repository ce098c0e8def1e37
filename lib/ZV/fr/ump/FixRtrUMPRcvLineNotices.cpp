// The bus's notices to a receiving line: session begin and end, loss,
// missing sources, store registration and unknown types.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <app/base/ProcAlert.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* text(const char* s) { return s != nullptr ? s : ""; }

// The tail that names the message in the line's log records.
std::string identification(const lbm_msg_t& msg, const RWCString& pattern)
{
    return std::string(" topic: '") + text(msg.topic_name) + "' source: [" + text(msg.source) +
           "] subscribed for topic '" + pattern.std() + "'";
}

// A text notice's data, which the bus does not promise to end.
std::string noticeText(const lbm_msg_t& msg)
{
    return msg.data == nullptr ? std::string() : std::string(msg.data, ::strnlen(msg.data, msg.len));
}

} // namespace

void FixRtrUMPRcvLine::processReceiverEvent(lbm_msg_t* msg)
{
    const std::string id = identification(*msg, _topicPattern);
    const RWCString topic(text(msg->topic_name));
    const RWCString source(text(msg->source));
    switch (msg->type) {
    case LBM_MSG_BOS:
    case LBM_MSG_EOS: {
        const bool bos = msg->type == LBM_MSG_BOS;
        QV_LOG(QVLog::Info) << "LBM_RCV : " << (bos ? "LBM_MSG_BOS Received from:" : "LBM_MSG_EOS Received") << id
                            << QVLog::send;
        // The registry's binding of a reported location to this source ends
        // with its session, whatever this line knows of it.
        if (!bos) QVSingleton<UMPConfigMgr>::instance().sourceSessionEnded(source);
        SourceInfo* info = sourceInfoOf(msg);
        if (info == nullptr) return;
        info->setTopicName(topic);
        processStatusChange(info, bos ? SourceInfo::BOS : SourceInfo::EOS,
                            RWCString(bos ? "Begin_Of_Session" : "End_Of_Session"));
        sendConnectivityMessage(info->topicName(), info->source(), "sub", bos ? "up" : "down");
        return;
    }
    case LBM_MSG_UNRECOVERABLE_LOSS:
    case LBM_MSG_UNRECOVERABLE_LOSS_BURST: {
        const bool burst = msg->type == LBM_MSG_UNRECOVERABLE_LOSS_BURST;
        if (burst)
            QV_LOG(QVLog::Error) << "LBM_RCV : " << "LBM_MSG_UNRECOVERABLE_LOSS_BURST" << " seq num ["
                                 << msg->sequence_number << "]" << id << QVLog::send;
        else
            QV_LOG(QVLog::Error) << "LBM_RCV : " << "LBM_MSG_UNRECOVERABLE_LOSS" << " seq num ["
                                 << msg->sequence_number << id << QVLog::send;
        if (!_messageLossCallbacks.empty()) {
            const MessageLossInfo loss(_topicPattern, source, topic);
            for (const MessageLossFunctor& cb : _messageLossCallbacks)
                if (cb.isValid()) cb(loss);
        }
        std::ostringstream description;
        description << "Subscriber for topic [" << _topicPattern.std() << "] from "
                    << FixRtrUMPUtil::getSourceInfo(msg->source).std()
                    << (burst ? " is experiencing unrecoverable message loss burst, msg seq "
                              : " is experiencing unrecoverable message loss, msg seq ")
                    << msg->sequence_number;
        TopicAlertInfo::publish(kre::app::proc::Message::Major, "UMPRcv~" + _topicPattern.std() + "~MsgLoss",
                                description.str());
        return;
    }
    case LBM_MSG_NO_SOURCE_NOTIFICATION:
        QV_LOG(QVLog::Error) << "LBM_RCV : " << "LBM_MSG_NO_SOURCE_NOTIFICATION" << id << QVLog::send;
        return;
    case LBM_MSG_UME_REGISTRATION_ERROR: {
        QV_LOG(QVLog::Error) << "LBM_RCV : " << "LBM_MSG_UME_REGISTRATION_ERROR" << id << " data='" << noticeText(*msg)
                             << "'" << QVLog::send;
        SourceInfo* info = sourceInfoOf(msg);
        if (info == nullptr) return;
        info->setTopicName(topic);
        if (info->compl_rcvd() || info->handshake_rcvd()) return;
        moveToStoreFull(info);
        processStatusChange(info, SourceInfo::REG_ERROR, RWCString("LBM_MSG_UME_REGISTRATION_ERROR"));
        return;
    }
    case LBM_MSG_UME_REGISTRATION_CHANGE:
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "LBM_MSG_UME_REGISTRATION_CHANGE " << id << " - " << noticeText(*msg)
                            << QVLog::send;
        return;
    case LBM_MSG_UME_REGISTRATION_SUCCESS_EX:
        registrationSuccess(msg, id);
        return;
    case LBM_MSG_UME_REGISTRATION_COMPLETE_EX: {
        lbm_msg_ume_registration_complete_ex_t complete{};
        if (msg->data != nullptr && msg->len >= sizeof(complete)) std::memcpy(&complete, msg->data, sizeof(complete));
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "LBM_MSG_UME_REGISTRATION_COMPLETE_EX" << " with flags ["
                            << complete.flags << "] seq num [" << complete.sequence_number << "]" << id
                            << QVLog::send;
        SourceInfo* info = sourceInfoOf(msg);
        if (info == nullptr) return;
        processStatusChange(info, SourceInfo::REG_COMPLETE, RWCString("LBM_MSG_UME_REGISTRATION_COMPLETE_EX"));
        struct rusage usage {};
        ::getrusage(RUSAGE_THREAD, &usage);
        QV_LOG(QVLog::Info) << "REG C CONTEXT SWITCH " << " Self: " << static_cast<std::int32_t>(usage.ru_nvcsw)
                            << ", Forced: " << static_cast<std::int32_t>(usage.ru_nivcsw) << QVLog::send;
        return;
    }
    case 3:
    case 8:
    case 18:
    case 19:
        QV_LOG(QVLog::Info) << "LBM_RCV : " << "unexpected or unused receiver EVENT : " << msg->type << id
                            << QVLog::send;
        return;
    default:
        QV_LOG(QVLog::Error) << "LBM_RCV : " << "unknown receiver EVENT : " << msg->type << id << QVLog::send;
        return;
    }
}

void FixRtrUMPRcvLine::moveToStoreFull(SourceInfo* info)
{
    // The coming store event clears the record's store-less mark, so an up
    // record is counted where its later going down will be taken from.
    if (!info->status() || !info->storeless()) return;
    if (_store_less > 0) --_store_less;
    ++_store_full;
}

void FixRtrUMPRcvLine::registrationSuccess(lbm_msg_t* msg, const std::string& id)
{
    lbm_msg_ume_registration_ex_t reg{};
    if (msg->data != nullptr && msg->len >= sizeof(reg)) std::memcpy(&reg, msg->data, sizeof(reg));
    QV_LOG(QVLog::Info) << "LBM_RCV : " << "LBM_MSG_UME_REGISTRATION_SUCCESS_EX" << " with flags [" << reg.flags
                        << "] src_regid [" << reg.src_registration_id << "] rcv_regid [" << reg.rcv_registration_id
                        << "] seq num [" << reg.sequence_number << "] store index [" << reg.store_index
                        << "] store [" << text(reg.store) << "] " << id << QVLog::send;
    SourceInfo* info = sourceInfoOf(msg);
    if (info == nullptr) return;
    if ((reg.flags & LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD) != 0) info->new4stores(false);
    info->setTopicName(RWCString(text(msg->topic_name)));
    moveToStoreFull(info);
    const Reg2SrcInfoMapKey key(RWCString(text(reg.store)), reg.rcv_registration_id);
    auto found = _reg2SrcInfoMap.find(key);
    if (found == _reg2SrcInfoMap.end()) {
        QV_LOG(QVLog::Info) << "REG_SUCCESS StoreInfo NOT found in Reg2SrcInfoMap, inserting" << QVLog::send;
        _reg2SrcInfoMap.insert(std::make_pair(key, info));
    } else if (found->second != info) {
        SourceInfo* old = found->second;
        QV_LOG(QVLog::Info) << "REG_SUCCESS old StoreInfo for " << old->source()
                            << " found in Reg2SrcInfoMap, replacing, _store_full=" << _store_full << QVLog::send;
        processStatusChange(old, SourceInfo::REPLACED, RWCString("Source_Replaced"));
        info->replaceWith(old);
        found->second = info;
    }
    processStatusChange(info, SourceInfo::REG_SUCCESS, RWCString("LBM_MSG_UME_REGISTRATION_SUCCESS_EX"));
}

}
