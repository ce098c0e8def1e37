#include <ZV/fr/ump/FixRtrUMPSrcLine.h>

#include <string>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPSrcLineStores.h>
#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/utility/core/BaseException.h>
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
    if (!initialize(ctx, storeCollection))
        throw kre::utility::BaseException("Failed to initialize publisher, topic: " + topic.std());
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

// Life cycle, events, queries and status: filled in step by step.
namespace kre::router::vumo {

bool FixRtrUMPSrcLine::option(const RWCString&, RWCString&) const { return false; }
unsigned long FixRtrUMPSrcLine::numMsgsPersisted() const { return 0; }
RWCString FixRtrUMPSrcLine::printStatus(const RWCString&) const { return RWCString(); }
bool FixRtrUMPSrcLine::setDeleterCB(const UMPCommon::UMPSenderDeleterCB& callback)
{
    if (callback.empty()) return false;
    std::lock_guard<std::mutex> guard(_deleterCBsLck);
    if (_isDeleteCbsCalled) return false;
    _deleterCBs.push_back(callback);
    return true;
}
bool FixRtrUMPSrcLine::startSource(const RegistrationCompleteFunctor&) { return false; }
bool FixRtrUMPSrcLine::startSource() { return startSource(_registrationCompleteCallback); }
bool FixRtrUMPSrcLine::stopSource(bool) { return true; }
void FixRtrUMPSrcLine::deliverConnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
{
    _status.store(true, std::memory_order_relaxed);
    Line<FixRtrLineTraits>::deliverConnect(reason, topic, location);
}
void FixRtrUMPSrcLine::deliverDisconnect(const RWCString& reason, const RWCString& topic, const RWCString& location)
{
    _status.store(false, std::memory_order_relaxed);
    Line<FixRtrLineTraits>::deliverDisconnect(reason, topic, location);
}
RWCString FixRtrUMPSrcLine::monInfo() const { return RWCString(); }
bool FixRtrUMPSrcLine::monitor(std::uint32_t) const { return false; }
bool FixRtrUMPSrcLine::unmonitor() const { return true; }
void FixRtrUMPSrcLine::callDeleteCBs() {}
void FixRtrUMPSrcLine::registerFlightSizeCallback(const FlightSizeFunctor& f) { _flightSizeCallbacks.add(f); }
void FixRtrUMPSrcLine::registerDeliveryConfirmationCallback(const DeliveryConfirmationFunctor& f)
{
    _deliveryConfirmationCallbacks.add(f);
}
void FixRtrUMPSrcLine::registerMessageStableCallback(const MessageStableFunctor& f) { _messageStableCallbacks.add(f); }
void FixRtrUMPSrcLine::registerForceReclaimCallback(const ForceReclaimFunctor& f) { _forceReclaimCallbacks.add(f); }
void FixRtrUMPSrcLine::sendHandShake() {}
bool FixRtrUMPSrcLine::sendUSR() { return false; }
bool FixRtrUMPSrcLine::send_ex(kre::fix::bin::Message&, UMPCommon::MessageType) { return false; }
RWCString FixRtrUMPSrcLine::getStats() const { return RWCString(); }
void FixRtrUMPSrcLine::dump(std::ostream&) const {}
int FixRtrUMPSrcLine::src_event_callback(lbm_src_t*, int, void*, void*) { return 0; }
bool FixRtrUMPSrcLine::checkEntitlements() const { return false; }
bool FixRtrUMPSrcLine::getSrcOption(const RWCString& name, RWCString& value) const { return _options.get(name, value); }
void FixRtrUMPSrcLine::handleSourceEvent(int, void*) {}

} // namespace kre::router::vumo
