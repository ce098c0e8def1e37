#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <exception>
#include <mutex>

#include <QVBase/QVSingleton.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/ump/FixRtrUMPEntitlement.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/BaseException.h>
#include <ZV/utility/core/EnvironmentVariable.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const char* const CreateFailed = "Failed to create Receiver";

bool joinLiveStreamOnlyDefault()
{
    static const kre::utility::BoolEnvironmentVariable join("FR_UMP_JOIN_LIVE_STREAM_ONLY", false);
    return join.value();
}

std::int64_t overflowLogIntervalSecs()
{
    static const kre::utility::LongEnvironmentVariable interval("FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL", 60);
    return interval.value();
}

void logDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QV_LOG(QVLog::Info) << "Object Pool overflow warning interval (in secs): " << overflowLogIntervalSecs()
                            << QVLog::send;
    });
}

// A plain line's topic map holds one topic; a wildcard line's grows with
// the topics its pattern resolves to.
constexpr std::size_t TopicBuckets = 64;
constexpr std::size_t SourceBuckets = 64;

} // namespace

std::atomic<bool> FixRtrUMPRcvLine::_joinLiveStreamOnly{joinLiveStreamOnlyDefault()};
TopicAlertInfo::StatusMap FixRtrUMPRcvLine::_topicInfoMap;

FixRtrUMPRcvLine::FixRtrUMPRcvLine(const RWCString& topic, const UMPLBMOptions& options,
                                   const boost::optional<UMPLBMOptions>& wcOptions, UMPContext* ctx,
                                   LogModeMgr* logModeMgr, const RWCString& modification, bool enrich)
    : FixRtrUMPLineBase(topic, logModeMgr, rcvRuleName(topic), modification, enrich),
      _ctx(ctx),
      _topicPattern(topic),
      _isWildcard(wcOptions.has_value()),
      _srcTopicNames(TopicBuckets),
      _resolvedSources(SourceBuckets)
{
    logDefaults();
    if (!createAttributes(options, wcOptions)) {
        // No destructor runs for a line that fails here.
        freeAttributes();
        throw kre::utility::BaseException(CreateFailed);
    }
    // The pools are found by the line's topic, which one line has at most.
    if (!UMPObjectPoolUtil::AddLine(_topicPattern, _linePool)) {
        freeAttributes();
        throw kre::utility::BaseException("A receiving line already exists for topic " + topic.std());
    }
}

bool FixRtrUMPRcvLine::createAttributes(const UMPLBMOptions& options, const boost::optional<UMPLBMOptions>& wcOptions)
{
    const char* topic = _topicPattern.data();
    if (!FixRtrUMPUtil::checkReturn(lbm_rcv_topic_attr_create(&_lbmRcv_attr), __LINE__, __FILE__, topic))
        return false;
    for (const auto& [name, value] : options) {
        if (!FixRtrUMPUtil::checkReturn(lbm_rcv_topic_attr_str_setopt(_lbmRcv_attr, name.data(), value.data()),
                                        __LINE__, __FILE__, topic, name.data(), value.data()))
            return false;
    }
    lbm_rcv_src_notification_func_t notify{&FixRtrUMPRcvLine::new_src_notification_callback,
                                           &FixRtrUMPRcvLine::src_delete_notification_callback, this};
    if (!FixRtrUMPUtil::checkReturn(
            lbm_rcv_topic_attr_setopt(_lbmRcv_attr, "source_notification_function", &notify, sizeof(notify)),
            __LINE__, __FILE__, topic, "source_notification_function", "function pointer"))
        return false;
    lbm_ume_rcv_recovery_info_ex_func_t recovery{&FixRtrUMPRcvLine::recovery_info_callback, this};
    if (!FixRtrUMPUtil::checkReturn(lbm_rcv_topic_attr_setopt(_lbmRcv_attr,
                                                              "ume_recovery_sequence_number_info_function",
                                                              &recovery, sizeof(recovery)),
                                    __LINE__, __FILE__, topic, "ume_recovery_sequence_number_info_function",
                                    "function pointer"))
        return false;
    if (!_isWildcard && !_srcTopicNames.insert(std::make_pair(_topicPattern, true)).second) {
        freeAttributes();
        throw kre::utility::BaseException("Failed to add WC topic (" + _topicPattern.std() + ") to CNT Map.");
    }
    _skip.init();
    options.dumpOptions(RWCString("rcv [" + _topicPattern.std() + "]"));
    if (!_isWildcard)
        return true;

    if (!FixRtrUMPUtil::checkReturn(lbm_wildcard_rcv_attr_create(&_lbmWCRcv_attr), __LINE__, __FILE__, topic))
        return false;
    for (const auto& [name, value] : *wcOptions) {
        if (!FixRtrUMPUtil::checkReturn(lbm_wildcard_rcv_attr_str_setopt(_lbmWCRcv_attr, name.data(), value.data()),
                                        __LINE__, __FILE__, topic, name.data(), value.data()))
            return false;
    }
    lbm_wildcard_rcv_create_func_t create{&FixRtrUMPRcvLine::rcv_create_callback, this};
    if (!FixRtrUMPUtil::checkReturn(
            lbm_wildcard_rcv_attr_setopt(_lbmWCRcv_attr, "receiver_create_callback", &create, sizeof(create)),
            __LINE__, __FILE__, topic, "receiver_create_callback", "function pointer"))
        return false;
    lbm_wildcard_rcv_delete_func_t del{&FixRtrUMPRcvLine::rcv_delete_callback, this};
    if (!FixRtrUMPUtil::checkReturn(
            lbm_wildcard_rcv_attr_setopt(_lbmWCRcv_attr, "receiver_delete_callback", &del, sizeof(del)), __LINE__,
            __FILE__, topic, "receiver_delete_callback", "function pointer"))
        return false;
    wcOptions->dumpOptions(RWCString("wc [" + _topicPattern.std() + "]"));
    return true;
}

void FixRtrUMPRcvLine::freeAttributes() noexcept
{
    if (_lbmRcv_attr != nullptr) lbm_rcv_topic_attr_delete(_lbmRcv_attr);
    if (_lbmWCRcv_attr != nullptr) lbm_wildcard_rcv_attr_delete(_lbmWCRcv_attr);
    _lbmRcv_attr = nullptr;
    _lbmWCRcv_attr = nullptr;
}

FixRtrUMPRcvLine::~FixRtrUMPRcvLine()
{
    freeAttributes();
    destroyLBMReceiver();
    // No callback of the receiver runs any more: the bodies still out come
    // back to a closed pool and are deleted.
    UMPObjectPoolUtil::RemoveLine(_topicPattern, _linePool);
    _linePool.destroy();
    // The records were handed to the bus as per-source state; it is gone.
    for (auto it = _resolvedSources.begin(); it != _resolvedSources.end(); ++it) delete it->second;
}

FixRtrUMPRcvLine::SourceInfo* FixRtrUMPRcvLine::sourceInfoOf(const lbm_msg_t* msg)
{
    if (msg->source_clientd != nullptr) return static_cast<SourceInfo*>(msg->source_clientd);
    const char* source = msg->source != nullptr ? msg->source : "";
    if (_sourcesWithoutState.insert(source).second)
        QV_LOG(QVLog::Error) << "LBM_RCV : no per-source state for source [" << source << "] on topic '"
                             << (msg->topic_name != nullptr ? msg->topic_name : "") << "' subscribed for topic '"
                             << _topicPattern << "'" << QVLog::send;
    return nullptr;
}

void FixRtrUMPRcvLine::logCallbackFailure(const char* callback, const char* what) const noexcept
{
    try {
        QV_LOG(QVLog::Error) << "LBM_RCV : " << callback << " failed for topic '" << _topicPattern << "': " << what
                             << QVLog::send;
    } catch (...) {
    }
}

bool FixRtrUMPRcvLine::checkEntitlements() const
{
    const bool allowed = QVSingleton<UMPConfigMgr>::instance().checkSubscriptionAllowed(_topicPattern, _isWildcard);
    if (!allowed) QV_LOG(QVLog::Error) << "subscription not allowed for topic " << _topicPattern << QVLog::send;
    publishEntitlementAlert("UMPRcv~", "subscriber", _topicPattern, _ctx == nullptr ? RWCString() : _ctx->getId(),
                            allowed);
    return allowed;
}

// ---- Consumers ---------------------------------------------------------------

bool FixRtrUMPRcvLine::registerDispatcher(DispatcherPtr dispatcher, void* clientd)
{
    _dispatcher = dispatcher;
    _clientd = clientd;
    _processingMode = UMPCommon::mDefault;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(RawMsgFunctor& consumer, void* clientd)
{
    _rawMsgFunctor = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mRawMsgFunctor;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(RawMsgDelegate& consumer, void* clientd)
{
    _rawMsgDelegate = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mRawMsgDelegate;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(LbmMsgFunctor& consumer, void* clientd)
{
    _lbmMsgFunctor = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mLbmMsgFunctor;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(LbmMsgDelegate& consumer, void* clientd)
{
    _lbmMsgDelegate = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mLbmMsgDelegate;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(FixMsgEventFunctor& consumer, void* clientd)
{
    _fixMsgEventFunctor = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mFixMsgEventFunctor;
    return true;
}

bool FixRtrUMPRcvLine::registerCallback(FixMsgEventDelegate& consumer, void* clientd)
{
    _fixMsgEventDelegate = consumer;
    _clientd = clientd;
    _processingMode = UMPCommon::mFixMsgEventDelegate;
    return true;
}

void FixRtrUMPRcvLine::registerUSRCallback(USRFunctor& cb) { _usrFunctor = cb; }

void FixRtrUMPRcvLine::registerMessageLossCallback(const MessageLossFunctor& cb) { _messageLossCallbacks.push_back(cb); }

void FixRtrUMPRcvLine::registerSessionCallback(const SessionFunctor& cb) { _sessionCallbacks.push_back(cb); }

void FixRtrUMPRcvLine::registerInternelMsgCb(const UMPCommon::InternalMsgCb& cb) { _internalMsgsCb.push_back(cb); }

bool FixRtrUMPRcvLine::registerObjectPool(std::size_t capacity, const kre::fix::bin::Message& sample)
{
    return UMPObjectPoolUtil::RegisterObjectPool(_topicPattern, capacity, sample);
}

bool FixRtrUMPRcvLine::send(const ZVFixMessagePtr&)
{
    QV_LOG(QVLog::Error) << "the lbm rcv line does not support send function" << QVLog::send;
    return false;
}

// ---- Router line ---------------------------------------------------------------

void FixRtrUMPRcvLine::setAdminManager(const AdminMgrPtr& adminMgr) { _adminMgr = adminMgr; }

void FixRtrUMPRcvLine::connect() {}

const RWCString& FixRtrUMPRcvLine::type() const
{
    static const RWCString Type("FixRtrUMPRcvLine");
    return Type;
}

RWCString FixRtrUMPRcvLine::address() const { return _topicPattern; }

unsigned long FixRtrUMPRcvLine::numMsgsPersisted() const { return 0; }

bool FixRtrUMPRcvLine::liveStreamOnly() { return _joinLiveStreamOnly.load(std::memory_order_relaxed); }

void FixRtrUMPRcvLine::liveStreamOnly(bool on) { _joinLiveStreamOnly.store(on, std::memory_order_relaxed); }

}
