#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <string>
#include <vector>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPEntitlement.h>
#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/utility/core/BaseException.h>
#include <ZV/utility/core/ProbePoint.h>
#include <ZV/utility/core/StringConverter.h>
#include <fixrtr/UMPMonitoring.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

namespace {

const RWCString Type("FixRtrUMPSrcLine");

RWCString srcInfoOf(const RWCString& topic, const RWCString& addressInfo)
{
    return RWCString(topic.std() + "[ " + addressInfo.std() + " ]");
}

} // namespace

TopicAlertInfo::StatusMap FixRtrUMPSrcLine::_topicStatusMap;
TopicAlertInfo::StatusMap FixRtrUMPSrcLine::_flightAlertStatusMap;
std::atomic<std::uint64_t> FixRtrUMPSrcLine::lbm_max_flight_size{0};

FixRtrUMPSrcLine::FixRtrUMPSrcLine(const RWCString& topic, const UMPLBMOptions& options,
                                   const RWCString& storeCollection, UMPContext* ctx, LogModeMgr* logModeMgr,
                                   const RWCString& rule, bool enrich)
    : FixRtrUMPLineBase(topic, logModeMgr, srcRuleName(topic), rule, enrich),
      _ctx(ctx),
      _topicName(topic),
      _addressInfo("N/A:N/A"),
      _srcInfo(srcInfoOf(topic, _addressInfo)),
      _options(options),
      _alertInfo(topic, _topicStatusMap, "Src"),
      _flightAlertInfo(topic, _flightAlertStatusMap, "Src")
{
    if (!initialize(ctx, storeCollection)) {
        // No destructor runs for a line that fails here.
        if (_lbmSrc_attr != nullptr) lbm_src_topic_attr_delete(_lbmSrc_attr);
        throw kre::utility::BaseException("Failed to initialize publisher, topic: " + topic.std());
    }
}

FixRtrUMPSrcLine::~FixRtrUMPSrcLine()
{
    const std::uint64_t hm = _flightSizeHM.load(std::memory_order_relaxed);
    QV_LOG(QVLog::Info) << "Deleting src attrs for: " << _topicName << " | Max In-Flight msgs: "
                        << (hm > _flightSizeLimit.load(std::memory_order_relaxed) ? std::to_string(hm)
                                                                                  : std::string("Didn't exceed LWM"))
                        << QVLog::send;
    if (_lbmSrc_attr != nullptr) lbm_src_topic_attr_delete(_lbmSrc_attr);
    stopSource(false);
}

bool FixRtrUMPSrcLine::initialize(UMPContext* ctx, const RWCString& storeCollection)
{
    const char* topic = _topicName.data();
    _storeGroups = std::make_unique<StoreGroups>();
    if (!FixRtrUMPUtil::checkReturn(lbm_src_topic_attr_create(&_lbmSrc_attr), __LINE__, __FILE__, topic)) {
        QV_LOG(QVLog::Error) << "Failed to create lbm source attribute object for topic: " << _topicName
                             << QVLog::send;
        return false;
    }
    UMPLBMOptions options(_options);
    if (!storeCollection.isNull()) {
        const UMPConfigMgr::Domain* domain =
            ctx == nullptr ? nullptr : QVSingleton<UMPConfigMgr>::instance().getDomain(ctx->domain());
        UMPConfigMgr::StoreList stores;
        // An unknown domain has no collection of that name either.
        if (domain == nullptr || !domain->getStoreCollection(storeCollection, stores)) {
            QV_LOG(QVLog::Error) << "Store Collection Does not exist: " << storeCollection << QVLog::send;
            return false;
        }
        options.insert("ume_store_group", RWCString("0:" + std::to_string(stores.size())), false);
        for (const RWCString& store : stores) {
            options.insert("ume_store_name", RWCString(store.std() + ":0:0"), false);
            _storeGroups->addStore(storeCollection, store);
        }
    }
    for (const auto& [name, value] : options) {
        if (!FixRtrUMPUtil::checkReturn(lbm_src_topic_attr_str_setopt(_lbmSrc_attr, name.data(), value.data()),
                                        __LINE__, __FILE__, topic, name.data(), value.data())) {
            QV_LOG(QVLog::Error) << "Failed to set src option " << name << " = " << value
                                 << " for topic: " << _topicName << QVLog::send;
            return false;
        }
        populateLocals(name, value);
    }
    lbm_ume_src_force_reclaim_func_t reclaim{};
    reclaim.func = &FixRtrUMPSrcLine::force_reclaim_callback;
    reclaim.clientd = this;
    if (!FixRtrUMPUtil::checkReturn(
            lbm_src_topic_attr_setopt(_lbmSrc_attr, "ume_force_reclaim_function", &reclaim, sizeof(reclaim)),
            __LINE__, __FILE__, topic, "ume_force_reclaim_function", "function pointer")) {
        QV_LOG(QVLog::Error) << "Failed to set src option ume_force_reclaim_function = function pointer"
                             << QVLog::send;
        return false;
    }
    options.dumpOptions(RWCString("src [" + _topicName.std() + "]"));
    return true;
}

void FixRtrUMPSrcLine::populateLocals(const RWCString& name, const RWCString& value)
{
    static const char* const NA = "N/A";
    if (name.std() == "transport_lbtrm_multicast_address") {
        _address = value;
        _addressInfo = RWCString(_address.std() + ":" + (_destPort.isNull() ? std::string(NA) : _destPort.std()));
    } else if (name.std() == "transport_lbtrm_destination_port") {
        _destPort = value;
        _addressInfo = RWCString((_address.isNull() ? std::string(NA) : _address.std()) + ":" + _destPort.std());
    } else {
        return;
    }
    _srcInfo = srcInfoOf(_topicName, _addressInfo);
}

const RWCString& FixRtrUMPSrcLine::type() const
{
    return Type;
}

RWCString FixRtrUMPSrcLine::address() const
{
    return _addressInfo;
}

void FixRtrUMPSrcLine::connect() {}

void FixRtrUMPSrcLine::setAdminManager(const AdminMgrPtr& adminMgr)
{
    _adminMgr = adminMgr;
}

} // namespace kre::router::vumo

// Start, stop and the callbacks of the line's users.
namespace kre::router::vumo {

// FixRtrUMPSrcLineSend.cpp, with the other probe points of the sends.
extern kre::utility::ProbePoint statLBMSend_ex;

namespace {

// The property set of one control message, freed on every way out.
class lbmMsgProperties {
public:
    explicit lbmMsgProperties(UMPCommon::MessageType type)
    {
        lbm_msg_properties_create(&prop);
        const std::int32_t value = type;
        lbm_msg_properties_set(prop, "msg_t", &value, LBM_MSG_PROPERTY_INT, sizeof(value));
        ex_info.flags = LBM_SRC_SEND_EX_FLAG_PROPERTIES;
        ex_info.properties = prop;
    }
    ~lbmMsgProperties()
    {
        if (prop != nullptr) lbm_msg_properties_delete(prop);
    }
    lbmMsgProperties(const lbmMsgProperties&) = delete;
    lbmMsgProperties& operator=(const lbmMsgProperties&) = delete;

    lbm_msg_properties_t* prop = nullptr;
    lbm_src_send_ex_info_t ex_info{};
};

constexpr int ControlSendFlags = LBM_SRC_NONBLOCK | LBM_MSG_FLUSH;

} // namespace

void FixRtrUMPSrcLine::logAboutToBeDeleted() const
{
    QV_LOG(QVLog::Warning) << "Source: [" << _topicName << "] is about to be deleted" << QVLog::send;
}

bool FixRtrUMPSrcLine::startSource(const RegistrationCompleteFunctor& onRegistered)
{
    if (isStarted()) {
        QV_LOG(QVLog::Info) << "Source Already Started. " << QVLog::send;
        return true;
    }
    if (!checkEntitlements()) {
        _failedACLCheck.store(true, std::memory_order_relaxed);
        return false;
    }
    const bool withStores = !_storeGroups->groups().empty();
    if (withStores && &onRegistered != &_registrationCompleteCallback) _registrationCompleteCallback = onRegistered;
    const char* topic = _topicName.data();
    lbm_topic_t* lbmTopic = nullptr;
    if (!FixRtrUMPUtil::checkReturn(lbm_src_topic_alloc(&lbmTopic, _ctx->getLbmCtx(), topic, _lbmSrc_attr),
                                    __LINE__, __FILE__, topic))
        return false;
    lbm_src_t* source = nullptr;
    if (!FixRtrUMPUtil::checkReturn(lbm_src_create(&source, _ctx->getLbmCtx(), lbmTopic,
                                                   &FixRtrUMPSrcLine::src_event_callback, this, nullptr),
                                    __LINE__, __FILE__, topic))
        return false;
    _lbmSrc_ptr.store(source);
    QVSingleton<UMPConfigMgr>::instance().monitorSrc(_topicName, source, 0);
    RWCString flightSize;
    if (_options.get("ume_flight_size", flightSize)) {
        std::uint32_t limit = 0;
        if (kre::utility::convertFromString(flightSize.data(), limit))
            _flightSizeLimit.store(limit, std::memory_order_relaxed);
    }
    const std::uint32_t limit = _flightSizeLimit.load(std::memory_order_relaxed);
    QV_LOG(QVLog::Info) << "LBM_SRC : " << "started src line with ume_flight_size:  " << limit << QVLog::send;
    std::uint64_t max = lbm_max_flight_size.load(std::memory_order_relaxed);
    while (max < limit && !lbm_max_flight_size.compare_exchange_weak(max, limit, std::memory_order_relaxed)) {
    }
    if (!withStores) {
        sendHandShake();
        deliverConnect("LBM_SRC_EVENT_NO_STORE_START_COMPLETE", _topicName, monInfo());
        if (onRegistered.isValid()) runGuarded("registration complete callback", [&] { onRegistered(this); });
    }
    lbm_src_transport_stats_t stats{};
    if (FixRtrUMPUtil::checkReturn(lbm_src_retrieve_transport_stats(source, &stats), __LINE__, __FILE__))
        _ctx->sendConnectivityMessage(_topicName, stats.source, "pub", "up");
    else
        QV_LOG(QVLog::Warning) << "Internal LBM error, cannot obtain a valid source id for topic: " << _topicName
                               << QVLog::send;
    _started.store(true, std::memory_order_relaxed);
    return true;
}

bool FixRtrUMPSrcLine::startSource()
{
    return startSource(_registrationCompleteCallback);
}

bool FixRtrUMPSrcLine::stopSource(bool notify)
{
    if (!isStarted()) {
        QV_LOG(QVLog::Info) << "Source [" << _topicName << "] already stopped" << QVLog::send;
        return true;
    }
    if (_lbmSrc_ptr.load() == nullptr) return true;
    if (!unmonitor()) return false;
    {
        std::lock_guard<QVLiteRWLock> guard(_lbmSrc_ptr_lck);
        if (!FixRtrUMPUtil::checkReturn(lbm_src_delete(_lbmSrc_ptr.load()), __LINE__, __FILE__, _topicName.data()))
            return false;
        _lbmSrc_ptr.store(nullptr);
    }
    QV_LOG(QVLog::Debug) << "Source [" << _topicName << "] has been deleted succesfully." << QVLog::send;
    _started.store(false, std::memory_order_relaxed);
    if (notify) deliverDisconnect("STOPPED_BY_APPLICATION", _topicName, monInfo());
    return true;
}

void FixRtrUMPSrcLine::deliverConnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
{
    _status.store(true, std::memory_order_relaxed);
    Line<FixRtrLineTraits>::deliverConnect(reason, topic, location);
    _alertInfo.raiseAlert(true);
}

void FixRtrUMPSrcLine::deliverDisconnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
{
    _status.store(false, std::memory_order_relaxed);
    Line<FixRtrLineTraits>::deliverDisconnect(reason, topic, location);
    _alertInfo.raiseAlert(false);
}

RWCString FixRtrUMPSrcLine::monInfo() const
{
    return RWCString("publisher topic " + _topicName.std() + " with multicast address " + address().std());
}

bool FixRtrUMPSrcLine::monitor(std::uint32_t interval) const
{
    QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
    if (!guard.isAcquired()) {
        logAboutToBeDeleted();
        return false;
    }
    return QVSingleton<UMPConfigMgr>::instance().monitorSrc(_topicName, _lbmSrc_ptr.load(), interval);
}

bool FixRtrUMPSrcLine::unmonitor() const
{
    QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
    if (!guard.isAcquired()) {
        logAboutToBeDeleted();
        return false;
    }
    return UMPMonitoring::instance().unmonitorSource(_lbmSrc_ptr.load());
}

bool FixRtrUMPSrcLine::setDeleterCB(const UMPCommon::UMPSenderDeleterCB& callback)
{
    if (callback.empty()) {
        QV_LOG(QVLog::Error) << "Invalid Deleter Callback passed for topic: " << _topicName << QVLog::send;
        return false;
    }
    std::lock_guard<std::mutex> guard(_deleterCBsLck);
    if (_isDeleteCbsCalled) {
        QV_LOG(QVLog::Error) << "Cannot set Deleter Callback as the sender is already deleted or being deleted. topic : "
                             << _topicName << QVLog::send;
        return false;
    }
    _deleterCBs.push_back(callback);
    return true;
}

void FixRtrUMPSrcLine::callDeleteCBs()
{
    DeleterCallbacks callbacks;
    {
        std::lock_guard<std::mutex> guard(_deleterCBsLck);
        if (_isDeleteCbsCalled) return;
        callbacks.swap(_deleterCBs);
        _isDeleteCbsCalled = true;
    }
    UMPSender* sender = this;
    for (const UMPCommon::UMPSenderDeleterCB& cb : callbacks) cb(sender);
}

void FixRtrUMPSrcLine::registerFlightSizeCallback(const FlightSizeFunctor& f)
{
    _flightSizeCallbacks.add(f);
}

void FixRtrUMPSrcLine::registerDeliveryConfirmationCallback(const DeliveryConfirmationFunctor& f)
{
    _deliveryConfirmationCallbacks.add(f);
}

void FixRtrUMPSrcLine::registerMessageStableCallback(const MessageStableFunctor& f)
{
    _messageStableCallbacks.add(f);
}

void FixRtrUMPSrcLine::registerForceReclaimCallback(const ForceReclaimFunctor& f)
{
    _forceReclaimCallbacks.add(f);
}

bool FixRtrUMPSrcLine::sendControl(UMPCommon::MessageType type, const char* data, size_t length,
                                   kre::utility::ProbePoint* probe)
{
    lbmMsgProperties props(type);
    if (type != UMPCommon::US) {
        props.ex_info.flags |= LBM_SRC_SEND_EX_FLAG_UME_CLIENTD;
        props.ex_info.ume_msg_clientd = this;
    }
    int rc = 0;
    {
        kre::utility::StopProbe measure;
        if (probe != nullptr) measure.start(*probe);
        QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
        if (!guard.isAcquired()) {
            measure.stop();
            logAboutToBeDeleted();
            return false;
        }
        rc = lbm_src_send_ex(_lbmSrc_ptr.load(), data, length, ControlSendFlags, &props.ex_info);
        measure.stop();
    }
    return FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__);
}

void FixRtrUMPSrcLine::sendHandShake()
{
    if (sendControl(UMPCommon::HandShake, nullptr, 0))
        QV_LOG(QVLog::Info) << "LBM_SRC : " << "Sent handshake message for topic :  " << _topicName << QVLog::send;
}

bool FixRtrUMPSrcLine::sendUSR()
{
    if (!sendControl(UMPCommon::USR, nullptr, 0)) return false;
    QV_LOG(QVLog::Info) << "LBM_SRC : " << "Sent USR message for topic :  " << _topicName << QVLog::send;
    return true;
}

bool FixRtrUMPSrcLine::send_ex(kre::fix::bin::Message& msg_, UMPCommon::MessageType msgType_)
{
    DataFormat format = LogCallbackData::DONTLOG;
    const RWCString wire = getBuffer(msg_, format);
    const bool sent = sendControl(msgType_, wire.data(), wire.length(), &statLBMSend_ex);
    if (!sent) {
        QV_LOG(QVLog::Error) << "Failed to Send Status message: " << msg_.asString() << QVLog::send;
        return false;
    }
    QV_LOG(QVLog::Info) << "Sent Status message: " << msg_.asString() << QVLog::send;
    logSent(msg_, format);
    return true;
}

bool FixRtrUMPSrcLine::checkEntitlements() const
{
    const bool allowed = QVSingleton<UMPConfigMgr>::instance().checkPublishingAllowed(_topicName);
    if (!allowed) QV_LOG(QVLog::Error) << "publishing not allowed for topic " << _topicName << QVLog::send;
    publishEntitlementAlert("UMPSrc~", "publisher", _topicName, _ctx == nullptr ? RWCString() : _ctx->getId(), allowed);
    return allowed;
}

} // namespace kre::router::vumo

// Queries, status and statistics.
namespace kre::router::vumo {

bool FixRtrUMPSrcLine::getSrcOption(const RWCString& name, RWCString& value) const
{
    return _options.get(name, value);
}

bool FixRtrUMPSrcLine::option(const RWCString& name, RWCString& value) const
{
    QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
    if (!guard.isAcquired()) {
        logAboutToBeDeleted();
        return false;
    }
    lbm_src_t* source = _lbmSrc_ptr.load();
    if (source == nullptr) return false;
    int n = lbm_src_topic_attr_option_size();
    std::vector<lbm_config_option_t> records(n > 0 ? static_cast<size_t>(n) : 0);
    if (!FixRtrUMPUtil::checkReturn(lbm_src_topic_dump(source, &n, records.data()), __LINE__, __FILE__))
        return false;
    std::string result;
    bool found = false;
    for (int i = 0; i < n; ++i)
        if (name.std() == records[i].oname) {
            result += records[i].val;
            result += ',';
            found = true;
        }
    value = RWCString(result);
    return found;
}

unsigned long FixRtrUMPSrcLine::numMsgsPersisted() const
{
    if (_storeGroups->groups().empty() || _lbmSrc_ptr.load() == nullptr) return 0;
    QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
    if (!guard.isAcquired()) {
        logAboutToBeDeleted();
        return 0;
    }
    lbm_src_t* source = _lbmSrc_ptr.load();
    if (source == nullptr) return 0;
    int count = 0;
    if (!FixRtrUMPUtil::checkReturn(lbm_src_get_inflight(source, LBM_FLIGHT_SIZE_TYPE_UME, &count, nullptr, nullptr),
                                    __LINE__, __FILE__) ||
        count < 0)
        return 0;
    return static_cast<unsigned long>(count);
}

RWCString FixRtrUMPSrcLine::printStatus(const RWCString& indent) const
{
    const RWCString primary = QVSingleton<UMPConfigMgr>::instance().PrimarySubscriberProc(_topicName);
    const std::string& in = indent.std();
    std::string out;
    out += in + "Address           : " + _addressInfo.std() + "\n";
    out += in + "LineType          : " + "Publisher\n" + "\n";
    out += in + "LineStatus        : " + (isStarted() ? "Started" : "Stopped") + "\n";
    out += in + "Stable SeqNo      : " + std::to_string(_stableSeqNo.load(std::memory_order_relaxed)) + "\n";
    out += in + "Entitlements      : " + (failedACLCheck() ? "Failed" : "Passed") + "\n";
    out += in + "StoreStatus       : " + _storeGroups->toString().std() + "\n";
    out += in + "Primary Subscriber: " + (primary.isNull() ? std::string("N/A") : primary.std()) + "\n";
    return RWCString(out);
}

RWCString FixRtrUMPSrcLine::getStats() const
{
    if (_lbmSrc_ptr.load() == nullptr) return RWCString("Source for " + _topicName.std() + " not initialized");
    lbm_src_transport_stats_t stats{};
    int rc = 0;
    {
        QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
        if (!guard.isAcquired()) {
            logAboutToBeDeleted();
            return RWCString("Source is about to be deleted");
        }
        lbm_src_t* source = _lbmSrc_ptr.load();
        if (source == nullptr) return RWCString("Source for " + _topicName.std() + " not initialized");
        rc = lbm_src_retrieve_transport_stats(source, &stats);
    }
    if (!FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__))
        return RWCString(std::string("lbm_src_retrieve_transport_stats() failed: ") + lbm_errmsg());
    QVFastStdOStream os;
    os << "Source ";
    FixRtrUMPUtil::srcStats(stats, os);
    return RWCString(os.str());
}

void FixRtrUMPSrcLine::dump(std::ostream& os) const
{
    int n = lbm_src_topic_attr_option_size();
    std::vector<lbm_config_option_t> records(n > 0 ? static_cast<size_t>(n) : 0);
    int rc = 0;
    {
        QVLiteRWLock::TryReadLockGuard guard(_lbmSrc_ptr_lck);
        if (!guard.isAcquired()) {
            logAboutToBeDeleted();
            os << "Source: [" << _topicName.std() << "] is about to be deleted";
            return;
        }
        rc = lbm_src_topic_dump(_lbmSrc_ptr.load(), &n, records.data());
    }
    if (!FixRtrUMPUtil::checkReturn(rc, __LINE__, __FILE__)) {
        os << "Source for topic " << _topicName.std() << " dump error (lbm_errnum=" << lbm_errnum()
           << ") :" << lbm_errmsg();
        return;
    }
    os << "Source for topic " << _topicName.std() << " options dump:\n";
    for (int i = 0; i < n; ++i) os << records[i].type << " " << records[i].oname << " " << records[i].val << "\n";
}

} // namespace kre::router::vumo
