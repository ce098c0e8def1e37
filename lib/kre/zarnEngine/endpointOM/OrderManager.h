#pragma once
// The order side of one engine handler: the pool of live-order objects, the
// order store (each OrderUUId the handler has seen, with its highest
// accepted OrderVId and its live order or none), the duplicate screen, the
// source of random identifiers and the report time stamps. It sets up the
// live order of a new request, finds and retires orders, resolves reply
// topics and writes and sends the reports that answer new requests.
//
// The store only grows: an order that ends leaves its UUID with no order,
// so a later new request with it is a duplicate. One thread (the handler's).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/function.hpp>

#include <QVTools/QVRandom.h>
#include <QVTools/QVUuid.h>
#include <ZV/fr/fix/ZuvEvozor.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/UMPSender.h>
#include <app/base/ProcAlert.h>
#include <kre/kreApp/core/ResourceMgr.h>
#include <kre/procStatusMgr/FixMessageIdentifier.h>
#include <kre/zarnEngine/endpointOM/DupeHandler.h>
#include <kre/zarnEngine/endpointOM/MatcherOrder.h>
#include <kre/zarnEngine/endpointOM/MatcherOrderFactory.h>
#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>
#include <kre/zarnEngine/endpointOM/NetAdminMgr.h>
#include <kre/zarnEngine/endpointOM/OrderStore.h>
#include <kre/zarnEngine/endpointOM/PoolHandlerBase.h>
#include <kre/zarnEngine/endpointOM/PoolUuidGenerator.h>
#include <kre/zarnEngine/endpointOM/ReportEnrichers.h>
#include <kre/zarnEngine/endpointOM/TimeEnricher.h>
#include <ZV/fixMessage/fixMessage/ZVFixCxlRejReason.h>
#include <oom/Recovery.h>
#include <rtmd/Price.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

template <class MatcherT>
class ContextMgr;

template <class MatcherT>
using OrderStoreT = OrderStore<std::pair<uint32_t, MatcherOrder<MatcherT>*>>;

// One report's fields, per type, after OMOwnerID and before ExecID.
template <ReportTypes::Enum R>
struct ReportTagsEnricher;

template <>
struct ReportTagsEnricher<ReportTypes::Ack> {
    // Inline: the eight writes then share the group's state with those around.
    [[gnu::always_inline]] static void apply(TagAccess& tags)
    {
        tags.setPair<35>(report::text("8"));
        tags.setPair<150>(report::text("0"));
        tags.setPair<39>(report::text("0"));
        tags.setPair<20>(report::text("0"));
        tags.setPair<14>(0.0);
        tags.setPair<6>(0.0);
        tags.setPair<32>(0.0);
        tags.setPair<31>(0.0);
    }
};

template <>
struct ReportTagsEnricher<ReportTypes::NewReject> {
    static void apply(TagAccess& tags)
    {
        tags.setPair<35>(report::text("8"));
        tags.setPair<150>(report::text("8"));
        tags.setPair<39>(report::text("8"));
        tags.setPair<20>(report::text("0"));
        tags.setPair<14>(0.0);
        tags.setPair<6>(0.0);
        tags.setPair<151>(0.0);
    }
};

template <>
struct ReportTagsEnricher<ReportTypes::ReplaceAck> {
    static void apply(TagAccess& tags)
    {
        tags.setPair<35>(report::text("8"));
        tags.setPair<150>(report::text("5"));
        tags.setPair<20>(report::text("0"));
        tags.setPair<32>(0.0);
        tags.setPair<31>(0.0);
    }
};

template <>
struct ReportTagsEnricher<ReportTypes::CancelAck> {
    static void apply(TagAccess& tags)
    {
        tags.setPair<35>(report::text("8"));
        tags.setPair<150>(report::text("4"));
        tags.setPair<32>(0.0);
        tags.setPair<31>(0.0);
        tags.setPair<20>(report::text("0"));
    }
};

template <>
struct ReportTagsEnricher<ReportTypes::CancelReject> {
    static void apply(TagAccess& tags)
    {
        tags.setPair<35>(report::text("9"));
        tags.setPair<20>(report::text("0"));
        tags.setPair<32>(0.0);
        tags.setPair<31>(0.0);
    }
};

template <class MatcherT>
class OrderManager {
public:
    using MatcherOrderT = MatcherOrder<MatcherT>;
    using MatcherOrderPtr = MatcherOrderT*;
    using ContextRowPtr = typename MatcherOrderT::ContextRowPtr;
    using OrderStore = OrderStoreT<MatcherT>;
    using DupeHandlerT = DupeHandler<OrderStore, MessageDropPolicy>;
    using MatcherOrderFactory = MatcherOrderFactoryT<MatcherOrderT, OrderManager>;
    using UMPSender = kre::router::vumo::UMPSender;

    explicit OrderManager(PoolHandlerBase& handler,
                          DateTimeEnricher::Clock clock = DateTimeEnricher::defaultClock())
        : _handler(handler), _netAdminMgr(*this), _timeEnricher(clock), _dupeHandler(_orderStore)
    {
    }
    OrderManager(const OrderManager&) = delete;
    OrderManager& operator=(const OrderManager&) = delete;

    bool initialize(size_t activeOrders, double memoryAlertThreshold, size_t newRequests)
    {
        if (!_moFactory.initialize(activeOrders, memoryAlertThreshold, _handler.instanceID(), *this)) {
            QV_LOG(QVLog::Error) << " Could not initialize MatcherOrder Factory." << QVLog::send;
            return false;
        }
        _netAdminMgr.initialize();
        OrderStore sized(newRequests);
        _orderStore.swap(sized);
        _dupeHandler.initialize(_handler.instanceID());
        // The configuration's texts of every report, made ready once.
        _adminAddress.assign(_handler.adminAddress());
        _engineName.assign(_handler.appName());
        _engineVersion.assign(_handler.appVersion());
        _crossTexts.assign(_handler.handlerConfig());
        if (_adminAddress.str().empty()) {
            QV_LOG(QVLog::Error) << "AdminAddress is missing." << QVLog::send;
            return false;
        }
        return true;
    }

    // The live order of a request that passed the duplicate screen; null
    // when the request was refused (a reject, or a drop without a reply).
    // requestTopic: the topic the request came in on.
    MatcherOrderPtr setupMatcherOrder(TagAccess& request, ContextRowPtr& ctxRow, const std::string& requestTopic)
    {
        if (ctxRow == nullptr) {
            rejectNew(request, "Unknown symbol", ZVFixOrderRejectReasonTraits::UnknownSymbol, requestTopic);
            return nullptr;
        }
        UMPSender* sender = getTopicSender(request, requestTopic);
        if (sender == nullptr) return nullptr;
        std::string error;
        MatcherOrderPtr order = _moFactory.construct(error);
        if (order != nullptr) {
            order->setContextRow(ctxRow);
            order->setTopicSender(sender);
            return order;
        }
        rejectNew(request, "Unspecified error", ZVFixOrderRejectReasonTraits::Other, requestTopic);
        using namespace kre::app::proc;
        const alert::FixMessageIdentifier<kre::fix::bin::TagValueGroup> id(
            MessageDropPolicy::componentName(), "OrderRejected", error, Constants::NO_DOC_LINK, request.getTVG(),
            alert::defaultEnrichFixTags(), boost::none, 10914);
        Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
        return nullptr;
    }

    // The sender of the request's ReturnAddress (7202): the publishing line
    // of exactly that topic, when the receiver of the request's own topic
    // lists it among its reply topics (else a client could aim reports at
    // another's topic). Null after the request has been dropped.
    UMPSender* getTopicSender(const TagAccess& request, const std::string& requestTopic) const
    {
        kre::fix::bin::TagValueBuffer topic{};
        if (!request.getPair<7202>(topic)) {
            MessageDropPolicy::handle("MalformedMessage", "ReturnAddress(7202) Missing", request.getTVG());
            return nullptr;
        }
        auto& registry = kre::app::core::ResourceMgr::get<kre::router::vumo::ZuvEvozor>().UMPConfigMgr();
        // The last answer stands for the same two topics while no line has
        // come or gone (no deleter is registered by a lookup).
        const std::uint64_t generation = registry.senderGeneration();
        if (_lastSender != nullptr && generation == _lastGeneration && _lastRequestTopic == requestTopic &&
            std::string_view(_topic.std()) == std::string_view(topic._start, topic._size))
            return _lastSender;
        _lastSender = nullptr;
        // One string kept for the lookups: no allocation once it has grown.
        _topic.std().assign(topic._start, topic._size);
        UMPSender* sender = registry.getTopicSender(_topic, _noDeleter);
        if (sender != nullptr) {
            if (registry.tiesReplyTopic(requestTopic, _topic.std())) {
                _lastSender = sender;
                _lastGeneration = generation;
                _lastRequestTopic.assign(requestTopic);
                return sender;
            }
            QV_LOG(QVLog::Warning) << "ReturnAddress(7202) {" << _topic.std() << "} is not a reply topic of request topic {"
                                   << requestTopic << "}" << QVLog::send;
        }
        MessageDropPolicy::handle("MalformedMessage", "Invalid ReturnAddress(7202)", request.getTVG());
        return nullptr;
    }

    MatcherOrderPtr findOpenMatcherOrder(const QVUuid& orderUUId, std::string& error)
    {
        auto it = _orderStore.find(orderUUId);
        if (it != _orderStore.end() && it->second.second != nullptr) return it->second.second;
        char b64[QVUuid::BASE64_SIZE];
        error = "Error : No open order found for OrderUUId = ";
        error.append(b64, orderUUId.asBase64String(b64, QVUuid::legacy_mode));
        return nullptr;
    }

    // Retires the live order the message names; its UUID stays known.
    void cleanupMatcherOrder(const TagAccess& message)
    {
        QVUuid uuid;
        if (!message.getPair<10914>(uuid)) {
            QV_LOG(QVLog::Error) << "Cannot remove an order without OrderUUId" << QVLog::send;
            return;
        }
        auto it = _orderStore.find(uuid);
        if (it == _orderStore.end()) {
            char b64[QVUuid::BASE64_SIZE];
            const size_t n = uuid.asBase64String(b64, QVUuid::legacy_mode);
            QV_LOG(QVLog::Error) << "Trying to remove an order which is not in the map." << " OrderUUId:"
                                 << std::string(b64, n) << QVLog::send;
            return;
        }
        if (it->second.second != nullptr) _moFactory.destroy(it->second.second);
        it->second.second = nullptr;
    }

    // The same for a live order that names its own store entry: no lookup.
    // An order without one (rebuilt at restart) is found by the message.
    void cleanupMatcherOrder(MatcherOrderT& order, const TagAccess& message)
    {
        typename MatcherOrderT::StoreEntry* entry = order.storeEntry();
        if (entry == nullptr || entry->second != &order) {
            cleanupMatcherOrder(message);
            return;
        }
        entry->second = nullptr;
        _moFactory.destroy(&order);
    }

    // f(order) for every open order, in the store's hash order. f must not
    // change the store.
    template <class F>
    void forEachOpenOrder(F f)
    {
        if (_orderStore.empty()) return;
        for (auto& entry : _orderStore)
            if (entry.second.second != nullptr) f(entry.second.second);
    }

    // As a request arrives, its OrderUUId's place in the store is asked for,
    // so that the duplicate screen finds it in the cache. The raw bytes of a
    // binary UUID only: no conversion, no warning; a wrong guess costs nothing.
    void prefetchRequest(const TagAccess& request) const
    {
        const char* bytes = nullptr;
        size_t length = 0;
        if (!request.getTVG().getPair(10914, bytes, length) || length != sizeof(QVUuid::data)) return;
        QVUuid uuid;
        std::memcpy(uuid.data, bytes, sizeof uuid.data);
        _orderStore.prefetch(uuid);
    }

    // ---------------------------------------------------------------- roads
    // A new-order request (MsgType "D"): the duplicate screen, then a live
    // order for it, then the order's own road. A null row is an unknown
    // symbol.
    void processNewOrder(const ZarnBFixProxyPtr& msgPtr, ContextRowPtr ctxRow, const std::string& requestTopic)
    {
        TagAccess tags(*msgPtr._msgPtr);
        typename OrderStore::iterator it;
        if (!_dupeHandler.processNewOrder(tags, it)) return;
        MatcherOrderPtr order = setupMatcherOrder(tags, ctxRow, requestTopic);
        if (order == nullptr) return;
        it->second.second = order;
        order->setStoreEntry(&it->second);
        order->processNewOrder(msgPtr, requestTopic);
    }

    // A cancel request from the bus: always a client's, whatever it says
    // of itself (administrators cancel through their commands).
    void processCancelRequest(const ZarnBFixProxyPtr& cancel, const std::string& requestTopic)
    {
        TagAccess request(*cancel._msgPtr);
        typename OrderStore::iterator it;
        if (!_dupeHandler.processCancel(request, it)) return;
        MatcherOrderPtr order = it->second.second;
        if (order == nullptr) {
            rejectSecondaryRequest<1>(request, NotFound, ZVFixCancelRejectReasonTraits::UnknownOrder, requestTopic);
            return;
        }
        order->template processCancel<false>(cancel, requestTopic);
    }

    // A cancel/replace request from the bus: a client's, as for cancels.
    void processReplaceRequest(const ZarnBFixProxyPtr& replace, const std::string& requestTopic)
    {
        TagAccess request(*replace._msgPtr);
        typename OrderStore::iterator it;
        if (!_dupeHandler.processReplace(request, it)) return;
        MatcherOrderPtr order = it->second.second;
        if (order == nullptr) {
            rejectSecondaryRequest<2>(request, NotFound, ZVFixCancelRejectReasonTraits::UnknownOrder, requestTopic);
            return;
        }
        order->template processReplace<false>(replace);
    }

    void processCrossPairs(CrossPair* first, CrossPair* last)
    {
        for (; first != last; ++first) processCrossPair(*first);
    }

    // Both fills of one pair, the buy first; a buy filled to the end is
    // retired before the sell's fill starts.
    void processCrossPair(const CrossPair& pair)
    {
        const CrossData cross(generateUuid(), pair);
        MatcherOrderT& buyOrder = *static_cast<MatcherOrderT*>(pair.buyOrder());
        MatcherOrderT& sellOrder = *static_cast<MatcherOrderT*>(pair.sellOrder());
        // No handles taken here: a fill that retires its order keeps the
        // message itself while it is written (MatcherOrder::processFill),
        // and neither fill reads the other's message.
        TagAccess buy(*buyOrder.currentMessage());
        TagAccess sell(*sellOrder.currentMessage());
        report::CrossTagsEnricher::enrich(buy, sell, _crossTexts);
        buy.transferTag<54, 7261>(sell);
        sell.transferTag<54, 7261>(buy);
        buyOrder.processFill(cross);
        sellOrder.processFill(cross);
    }

    void processNew(TagAccess& tags, MatcherOrderT& order) { processResponse(tags, *order.getTopicSender()); }
    void processResponseRequiringCleanup(TagAccess& tags, MatcherOrderT& order)
    {
        processResponse(tags, *order.getTopicSender());
        cleanupMatcherOrder(order, tags);
    }
    void processReject(TagAccess& tags, MatcherOrderT& order) { processResponseRequiringCleanup(tags, order); }
    void processPartialFill(TagAccess& msg, MatcherOrderT& order)
    {
        processResponse(msg, *order.getTopicSender());
        report::CrossTagsEnricher::erase(msg);
    }
    void processFill(TagAccess& msg, MatcherOrderT& order) { processResponseRequiringCleanup(msg, order); }

    void processCanceled(TagAccess& report, MatcherOrderT& order, bool send)
    {
        if (send) processResponse(report, *order.getTopicSender());
        cleanupMatcherOrder(order, report);
    }

    void processReplaced(TagAccess& report, MatcherOrderT& order)
    {
        processResponse(report, *order.getTopicSender());
        if (order.isClosed()) {
            cleanupMatcherOrder(order, report);
            return;
        }
        report.eraseTag<41>();
        report.eraseTag<378>();
    }

    // The order cancel reject (MsgType "9") of a request without a live
    // order, written into the request; ResponseTo is CxlRejResponseTo (434):
    // 1 for cancels, 2 for replaces. The administrator form only logs it.
    template <int ResponseTo, bool Admin = false>
    void rejectSecondaryRequest(TagAccess& request, const std::string& reason, ZVFixCancelRejectReasonTraits::Enum code,
                                const std::string& requestTopic)
    {
        static_assert(ResponseTo == 1 || ResponseTo == 2);
        UMPSender* sender = getTopicSender(request, requestTopic);
        if (sender == nullptr) return;
        copyDefaultReportData<ReportTypes::CancelReject>(request);
        request.setPair<39>(report::text("8"));
        const char responseTo[2] = {static_cast<char>('0' + ResponseTo), '\0'};
        request.setPair<434>(report::text(responseTo));
        request.setPair<58>(report::text(reason));
        const char rejReason[2] = {static_cast<char>('0' + static_cast<int>(code)), '\0'};
        request.setPair<102>(report::text(rejReason));
        if constexpr (Admin) {
            QV_LOG(QVLog::Error) << (ResponseTo == 1 ? "Cancel Rejected. Reject FixMsg {" : "Replace Rejected. Reject FixMsg {")
                                 << request.getTVG().asString() << QVLog::send;
        } else {
            processResponse(request, *sender);
        }
    }

    inline static const std::string NotFound = "Order not found";

    QVUuid generateUuid() { return _uuidGenerator(); }
    void transactionStart() noexcept { _timeEnricher.transactionStart(); }
    void recoveryComplete() { _dupeHandler.recoveryComplete(); }

    // A request refused before any order exists: the reject goes to the
    // request's reply topic, when it names one that has a line.
    void rejectNew(TagAccess& tags, const std::string& text, ZVFixOrderRejectReasonTraits::Enum code,
                   const std::string& requestTopic)
    {
        UMPSender* sender = getTopicSender(tags, requestTopic);
        if (sender == nullptr) return;
        copyDefaultReportData<ReportTypes::NewReject>(tags);
        tags.setPair<58>(kre::fix::bin::TagValueBuffer{text.data(), text.size()});
        const ZVFixBuffer& reason = ZVFixEnum<ZVFixOrderRejectReasonTraits>(code).fixBuffer();
        tags.setPair<103>(kre::fix::bin::TagValueBuffer{reason._data, reason._curSize});
        processResponse(tags, *sender);
    }

    template <ReportTypes::Enum R>
    void copyDefaultReportData(TagAccess& tags)
    {
        tags.setPair<7565>(_adminAddress);
        ReportTagsEnricher<R>::apply(tags);
        report::setUuidText<17>(tags, generateUuid());
        _timeEnricher.dateTimeEnricher().enrich(tags);
        tags.setPair<10010>(report::text("ZAVORA"));
    }

    // Inline in the send: the two writes share the group's state with it.
    [[gnu::always_inline]] void enrichMonData(TagAccess& tags)
    {
        tags.setPair<11090>(_engineName);
        tags.setPair<11091>(_engineVersion);
    }

    // Every report leaves here: monitoring fields, then the handler's send.
    bool processResponse(TagAccess& tags, UMPSender& sender)
    {
        enrichMonData(tags);
        return _handler.sendResponse(static_cast<kre::fix::bin::Message&>(tags.getTVG()), sender);
    }

    // ------------------------------------------------------------ recovery
    // Restart recovery hands over what the order-state service knows, one
    // item at a time; false stops the recovery. The symbol's row is found by
    // the product's market id in ctxMgr.

    // A closed order id: known from now on, with no order.
    bool recoverClosedOrderID(const kre::oom::OrderIDMap::value_type& uuidVidPair_)
    {
        const std::string& text = uuidVidPair_.first;
        QVUuid uuid;
        if (!QVUuid::fromString(uuid, text.data(), static_cast<unsigned>(text.size()))) {
            QV_LOG(QVLog::Error) << "HandlerID=" << _handler.instanceID() << " Recovered invalid uuid:" << text
                                 << QVLog::send;
            return false;
        }
        _dupeHandler.recoveredClosedOrder(uuid, uuidVidPair_.second.first);
        return true;
    }

    // An acknowledged order, booked again in its symbol's book. A pending
    // new is left to recoverPendingOrder. Its UUID is checked before a pooled
    // order is taken, so that a refusal books nothing.
    bool recoverAckedOrder(const kre::oom::OrderData& order_, const ContextMgr<MatcherT>& ctxMgr)
    {
        const int id = _handler.instanceID();
        const kre::oom::OrderState& state = order_.state();
        // The order's message holds what the state's current fields hold (the
        // same fields, set the same way): its market id is theirs, and the
        // state's own copy need not be built.
        kre::fix::bin::MessagePtr message(new kre::fix::bin::Message(), QVExplicitInit());
        const bool whole = order_.asFix(*message, kre::oom::Current);
        if (!hasMarketId(*message)) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << ": Market id blank" << QVLog::send;
            return false;
        }
        if (state.isPendingNew()) return true;
        const kre::product::ProductPtr& product = state.productPtr();
        QV_LOG(QVLog::Info) << " HandlerID=" << id << ";recovering acked orders" << order_.orderUUId() << ";mdSymbol"
                            << (product ? product->mdSymbol().std() : std::string()) << ";State:"
                            << kre::oom::OrderState::asString(state.orderStatus()) << QVLog::send;
        if (!product) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Unable to get product Ptr for symbol:" << QVLog::send;
            return false;
        }
        ContextRowPtr row = ctxMgr.findContextRow(*product);
        if (row == nullptr) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Context Row not found." << QVLog::send;
            return false;
        }
        ZarnBFixProxyPtr body = whole ? ZarnBFixProxyPtr(message) : ZarnBFixProxyPtr();
        if (!body) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Unable to get OrderPtr." << QVLog::send;
            return false;
        }
        QVUuid uuid;
        if (!parseRecoveredUuid(order_.orderUUId(), uuid)) return false;
        if (_orderStore.find(uuid) != _orderStore.end()) {
            logAlreadyRecovered(order_.orderUUId());
            return false;
        }
        TagAccess tags(*body._msgPtr);
        // An exhausted pool would reject the request: a live order reported
        // rejected to its client.
        MatcherOrderPtr order =
            _moFactory.freeCount() == 0 ? nullptr : setupMatcherOrder(tags, row, order_.requestTopic());
        if (order == nullptr) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Unable to get MatcherOrder." << QVLog::send;
            return false;
        }
        using Status = ZVFixOrderStatusTraits;
        const ZVFixOrderStatus status(state.isPartiallyFilled() ? Status::PartiallyFilled
                                      : state.isReplaced()      ? Status::Replaced
                                                                : Status::New);
        std::string error;
        if (!order->recoverAckedState(body, status, order_.requestTopic(), error)) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; error:" << error << QVLog::send;
            _moFactory.destroy(order);
            return false;
        }
        if (!_dupeHandler.recoveredAckedOrder(uuid, order)) {
            // Not reached: the store was looked at above, on this thread.
            logAlreadyRecovered(order_.orderUUId());
            return false;
        }
        QV_LOG(QVLog::Info) << " HandlerID=" << id << "; Recovered order: FixMsg[" << body->asString() << "]"
                            << QVLog::send;
        return true;
    }

    // The requests the engine had not answered when it stopped, run again
    // as if they had just arrived (reports to the topics they name); their
    // identities then wait in the duplicate screen for the bus to deliver
    // them again. The UUID is read first: one that does not parse could not
    // enter the screen, and its re-delivery would run a second time.
    bool recoverPendingOrder(const kre::oom::OrderData& order_, const ContextMgr<MatcherT>& ctxMgr)
    {
        const int id = _handler.instanceID();
        const std::string& text = order_.orderUUId();
        QVUuid uuid;
        if (!parseRecoveredUuid(text, uuid)) return false;
        const kre::oom::OrderState& state = order_.state();
        if (!hasMarketId(state)) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; marketID not found" << QVLog::send;
            return false;
        }
        const kre::product::ProductPtr& product = state.productPtr();
        if (!product) {
            QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Unable to get product Ptr for symbol:" << QVLog::send;
            return false;
        }
        const std::string& requestTopic = order_.requestTopic();
        if (state.isPendingNew()) {
            const ZarnBFixProxyPtr request = recoveredMessage(order_, kre::oom::Current);
            if (!request) {
                QV_LOG(QVLog::Error) << " HandlerID=" << id << "; Unable to get current OrderPtr." << QVLog::send;
                return false;
            }
            QV_LOG(QVLog::Info) << " HandlerID=" << id << "; processing pendingNew state of order with uuid=" << text
                                << QVLog::send;
            processNewOrder(request, ctxMgr.findContextRow(*product), requestTopic);
            _dupeHandler.recoveredPendingNew(uuid);
        }
        if (state.isPendingReplace()) {
            const ZarnBFixProxyPtr request = recoveredMessage(order_, kre::oom::Target);
            if (!request) {
                QV_LOG(QVLog::Error) << "Could not create target Order from QUELM order."
                                     << " Could not process pending replace state. OrderUUID=" << text << QVLog::send;
                return false;
            }
            unsigned int vid = 0;
            const bool hasVid = TagAccess(*request._msgPtr).getPair<10916>(vid);
            QV_LOG(QVLog::Info) << " HandlerID=" << id << "; processing pendingReplace of order with OrderUUID=" << text
                                << "; OrderVID=" << vid << QVLog::send;
            processReplaceRequest(request, requestTopic);
            // Without an OrderVId the re-run was dropped, and so would be its
            // re-delivery: nothing to wait for.
            if (hasVid) _dupeHandler.recoveredPendingReplace(uuid, vid);
        }
        if (state.isPendingCancel()) {
            const ZarnBFixProxyPtr request = recoveredMessage(order_, kre::oom::Cancel);
            if (!request) {
                QV_LOG(QVLog::Error) << "Could not get cancel orderPtr from QUELM. OrderUUID=" << text << QVLog::send;
                return false;
            }
            QV_LOG(QVLog::Info) << " HandlerID=" << id << "; processing pendingCancel state of order with uuid=" << text
                                << QVLog::send;
            processCancelRequest(request, requestTopic);
            _dupeHandler.recoveredPendingCancel(uuid);
        }
        return true;
    }

    PoolHandlerBase& handler() noexcept { return _handler; }
    DupeHandlerT& dupeHandler() noexcept { return _dupeHandler; }
    TimeEnricher& timeEnricher() noexcept { return _timeEnricher; }
    OrderStore& orderStore() noexcept { return _orderStore; }
    MatcherOrderFactory& moFactory() noexcept { return _moFactory; }
    const std::string& adminAddress() const noexcept { return _adminAddress.str(); }
    NetAdminMgr<MatcherT>& netAdminMgr() noexcept { return _netAdminMgr; }
    const QVRandom::MultiplyWithCarry& uuidSource() const noexcept { return _uuidGenerator.source(); }

private:
    static bool hasMarketId(const kre::fix::bin::TagValueGroup& current)
    {
        kre::fix::bin::TagValueBuffer market{};
        return current.getPair(7319, market);
    }
    static bool hasMarketId(const kre::oom::OrderState& state) { return hasMarketId(state.currentTradingData()); }

    // One stored field set as a message of its own; empty when the set is
    // empty or does not make a message.
    static ZarnBFixProxyPtr recoveredMessage(const kre::oom::OrderData& order, kre::oom::TradingDataType kind)
    {
        kre::fix::bin::MessagePtr message(new kre::fix::bin::Message(), QVExplicitInit());
        if (!order.asFix(*message, kind)) return ZarnBFixProxyPtr();
        return ZarnBFixProxyPtr(message);
    }

    bool parseRecoveredUuid(const std::string& text, QVUuid& uuid) const
    {
        if (QVUuid::fromString(uuid, text.data(), static_cast<unsigned>(text.size()))) return true;
        QV_LOG(QVLog::Error) << " HandlerID=" << _handler.instanceID() << "; Invalid OrderUUId{" << text
                             << "}, not an QVUuid." << QVLog::send;
        return false;
    }

    void logAlreadyRecovered(const std::string& text) const
    {
        QV_LOG(QVLog::Error) << " HandlerID=" << _handler.instanceID() << "; OrderUUId {" << text << "}"
                             << " already recovered. " << QVLog::send;
    }

    MatcherOrderFactory _moFactory;
    PoolUuidGenerator _uuidGenerator;
    PoolHandlerBase& _handler;
    // As the handler gave them at initialize.
    kre::fix::bin::PreparedText _adminAddress;
    kre::fix::bin::PreparedText _engineName;
    kre::fix::bin::PreparedText _engineVersion;
    report::CrossTexts _crossTexts;
    NetAdminMgr<MatcherT> _netAdminMgr;
    TimeEnricher _timeEnricher;
    OrderStore _orderStore;
    DupeHandlerT _dupeHandler;
    mutable RWCString _topic;
    // The last reply line found, for its request topic and _topic.
    mutable UMPSender* _lastSender = nullptr;
    mutable std::uint64_t _lastGeneration = 0;
    mutable std::string _lastRequestTopic;
    const boost::function<void(UMPSender*)> _noDeleter;
};

// ------------------------------------------------------------ live-order reports

template <class MatcherT>
template <ReportTypes::Enum R>
void MatcherOrder<MatcherT>::copyDefaultReportData(TagAccess& tags)
{
    _orderMgr.template copyDefaultReportData<R>(tags);
    enrichMarketData(tags);
}

namespace detail {

// A quote price as a number; the interface's marks of a missing price give 0.
inline double mdPrice(const rtmd::Price& p) noexcept
{
    if (p.rawPrice() == rtmd::Price::MissingHigh || p.rawPrice() == rtmd::Price::MissingLow) return 0.0;
    return p.asDouble();
}

}

template <class MatcherT>
void MatcherOrder<MatcherT>::enrichMarketData(TagAccess& tags)
{
    const auto& md = _state.ctxRowPtr->md();
    _orderMgr.timeEnricher().mdEntryTimeEnricher().enrich(
        tags, md.template get<typename ContextRowT::ReceiveTime>().asUInt());
    tags.setPair<7521>(detail::mdPrice(md.template get<typename ContextRowT::BidPrice>()));
    tags.setPair<7523>(detail::mdPrice(md.template get<typename ContextRowT::AskPrice>()));
}

template <class MatcherT>
void MatcherOrder<MatcherT>::eraseFillOnlyTags()
{
    TagAccess tags(*_state.currentRawPtr);
    tags.eraseTag<10492>();
    tags.eraseTag<30>();
    tags.eraseTag<10484>();
    tags.eraseTag<11914>();
    tags.eraseTag<7276>();
    tags.eraseTag<10901>();
    tags.eraseTag<10904>();
    tags.eraseTag<10903>();
}

template <class MatcherT>
void MatcherOrder<MatcherT>::acceptNew()
{
    TagAccess tags(*_state.currentRawPtr);
    _state.orderStatus = status<ZVFixOrderStatusTraits::New>();
    kre::fix::bin::TagValueBuffer owner{};
    if (tags.getPair<7565>(owner))
        _state.upstreamOMOwnerId.assign(owner._start, owner._size);
    else
        _state.upstreamOMOwnerId.clear();
    copyDefaultReportData<ReportTypes::Ack>(tags);
    tags.setPair<151>(orderQty());
    _orderMgr.processResponse(tags, *_state.senderPtr);
    setLatestVID(tags);
}

template <class MatcherT>
void MatcherOrder<MatcherT>::rejectNew(const std::string& reason)
{
    TagAccess tags(*_state.currentRawPtr);
    _state.orderStatus = status<ZVFixOrderStatusTraits::Rejected>();
    copyDefaultReportData<ReportTypes::NewReject>(tags);
    tags.setPair<58>(kre::fix::bin::TagValueBuffer{reason.data(), reason.size()});
    _orderMgr.processResponse(tags, *_state.senderPtr);
    // The clean-up releases the order's handle on the message it reads.
    const ZarnBFixProxyPtr keep = _state.currentPtr;
    _orderMgr.cleanupMatcherOrder(*this, tags);
}

}

#include <kre/zarnEngine/endpointOM/MatcherOrderRoads.h>
