#pragma once
// The engine's event handler over one matcher type: everything one handler
// instance owns (context rows with their matchers, the order manager, the
// book, recovery and market-state managers, the subscribers) and the nine
// event classes it receives, one at a time, on its own dispatcher.
//
// A new handler is inert: it reads no setting, registers no command and
// subscribes to nothing; its settings are its component's record for its
// instance number, read whenever they are needed. Destruction takes every
// command name of its managers off its administration-function manager,
// registered or not.
#include <type_traits>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fr/fix/ZuvEvozor.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <ZV/utility/core/ProbeSite.h>
#include <app/TimerEvent.h>
#include <app/base/ProcAlert.h>
#include <app/filter/ConnStatusEvent.h>
#include <app/filter/DataEvent.h>
#include <app/filter/Manager.h>
#include <fixrtr/UMPTopic.h>
#include <fixrtr/base/FixMsgEvent.h>
#include <kre/appKernel/KernelComponent.h>
#include <kre/appKernel/KernelHandler.h>
#include <kre/appKernel/subscriber/Filter.h>
#include <kre/appKernel/subscriber/MarketData.h>
#include <kre/appKernel/subscriber/PoolFix.h>
#include <kre/appKernel/subscriber/Product.h>
#include <kre/kreAppMD/md/ConnStatusEvent.h>
#include <kre/kreAppMD/md/UpdateEvent.h>
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/endpointOM/EngineComponent.h>
#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>
#include <kre/zarnEngine/endpointOM/MatcherAdminMgr.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
#include <kre/zarnEngine/endpointOM/PoolHandlerBase.h>
#include <kre/zarnEngine/endpointOM/RecoveryMgr.h>
#include <product/ProductChangeEvent.h>

namespace kre::pool::OM {

using KREAppFixMsgEvent = kre::router::vumo::FixMsgEvent;
using KREAppFilterDataEvent = kre::app::filter::DataEvent;
using KREAppMDEvent = kre::md::UpdateEvent;
using KREAppMDErrorEvent = kre::md::ErrorEvent;
using KREAppMDConnStatusEvent = kre::md::ConnStatusEvent;
using KREAppFilterConnStatusEvent = kre::app::filter::ConnStatusEvent;

template <class MatcherT>
class PoolHandler : public kre::appKernel::KernelHandlerT<Traits>,
                    public kre::app::core::SpecificEventHandler<KREAppFixMsgEvent>,
                    public kre::app::core::SpecificEventHandler<KREAppFilterDataEvent>,
                    public kre::app::core::SpecificEventHandler<kre::product::ProductChangeEvent>,
                    public kre::app::core::SpecificEventHandler<KREAppMDEvent>,
                    public kre::app::core::SpecificEventHandler<KREAppMDErrorEvent>,
                    public kre::app::core::SpecificEventHandler<KREAppMDConnStatusEvent>,
                    public kre::app::core::SpecificEventHandler<KREAppFilterConnStatusEvent>,
                    public kre::app::core::SpecificEventHandler<InternalEvent>,
                    public kre::app::core::SpecificEventHandler<kre::app::timer::TimerEvent>,
                    public PoolHandlerBase,
                    public RecoveryHost {
public:
    using Kernel = kre::appKernel::KernelHandlerT<Traits>;
    using ContextMgrT = ContextMgr<MatcherT>;
    using ContextRowT = typename ContextMgrT::ContextRowT;
    using ContextTable = typename ContextMgrT::ContextTable;
    using OrderManagerT = OrderManager<MatcherT>;
    using MarketStateMgrT = MarketStateMgr<MatcherT>;
    using MatcherAdminMgrT = MatcherAdminMgr<MatcherT>;
    using RecoveryMgrT = RecoveryMgr<MatcherT>;
    using ProductSubscriber = kre::appKernel::subscriber::ProductT<ContextRowT>;
    using FilterSubscriber = kre::appKernel::subscriber::FilterT<ContextRowT>;
    using MarketDataSubscriber = kre::appKernel::subscriber::MarketDataT<ContextRowT>;
    // The row key of a request: its MarketID (7319) as text.
    using FixTagExtractor = kre::appKernel::FixTagExtractor<7319, std::string>;
    using FixSubscriber = kre::appKernel::subscriber::PoolFixT<ContextTable, FixTagExtractor, kre::fix::bin::Message>;

    // Its events reach the typed receivers below.
    PoolHandler() : _orderMgr(*this), _matcherAdminMgr(*this), _recoveryMgr(*this), _marketStateMgr(*this)
    {
        setSpecificEventHandling(true);
    }
    ~PoolHandler() noexcept override = default;
    PoolHandler(const PoolHandler&) = delete;
    PoolHandler& operator=(const PoolHandler&) = delete;

    ContextMgrT& contextMgr() noexcept { return _ctxMgr; }
    const ContextMgrT& contextMgr() const noexcept { return _ctxMgr; }
    OrderManagerT& orderMgr() noexcept { return _orderMgr; }
    const OrderManagerT& orderMgr() const noexcept { return _orderMgr; }
    MarketStateMgrT& marketStateMgr() noexcept { return _marketStateMgr; }
    const MarketStateMgrT& marketStateMgr() const noexcept { return _marketStateMgr; }
    MatcherAdminMgrT& matcherAdminMgr() noexcept { return _matcherAdminMgr; }
    RecoveryMgrT& recoveryMgr() noexcept { return _recoveryMgr; }
    ProductSubscriber& productSubscriber() noexcept { return _productSub; }
    FilterSubscriber& filterSubscriber() noexcept { return _filterSub; }
    MarketDataSubscriber& marketDataSubscriber() noexcept { return _mdSub; }
    FixSubscriber& fixSubscriber() noexcept { return _fixSub; }

    // The order side reads the framework's parts of the handler.
    int instanceID() const noexcept override { return Kernel::instanceID(); }
    using Kernel::setInstanceID;
    const USHandlerConfig& handlerConfig() const override { return Kernel::configuration(); }
    const std::string& appName() const noexcept override
    {
        return Kernel::configuration().template get<cfg::appData::name>();
    }
    const std::string& appVersion() const noexcept override
    {
        return Kernel::configuration().template get<cfg::appData::version>();
    }
    WLTHandler::AdminFunctionMgrPtr adminFunctionMgrPtr() const override { return wltAdminFunctionMgrPtr(); }

    // Start-up, in order: recovery manager, dispatcher, order manager (with
    // the order commands), context rows, the book commands, market state
    // (suspended, market closed), filter cache, each row's subscriptions,
    // one pool of inbound bodies per request topic, the handler's sources.
    // The first failure is logged at Error and ends it with false, leaving
    // what was done. No request receiver starts here:
    // recovery starts them.
    bool start() override;
    // False, logged, when the filter manager has no such cache.
    bool registerFilterCache(const std::string& name);
    // The row's filter, product and market-data subscriptions, in that
    // order, each delivering to the handler's dispatcher; false, logged, at
    // the first that fails.
    bool subscribeToEvents(ContextRowT& row);
    // fn(topic name) for prefix + "/" + bucket, bucket by bucket in
    // ascending order. False, logged, at a text that is not a topic; false
    // too when fn answers false. Later buckets are not visited.
    template <class Fn>
    bool forEachTopic(Fn&& fn, const std::string& prefix);
    // The pool of inbound bodies of a request topic, each body a copy of
    // poolSample(); false, logged, when the registry refuses it.
    bool registerFixMsgObjectPool(const RWCString& topic);
    // Room for poolMsgSizeInBytes of pairs beside the common slots, for
    // poolNonCommonTagCount other tags, and no type.
    std::unique_ptr<kre::fix::bin::Message> poolSample() const;
    // Starts, in one request, the bus sources whose topic suffix is one of
    // the handler's buckets; their completion comes back, to this handler
    // alone, as StartSourcesComplete. False, logged, for an invalid source
    // topic, no source of the handler, or a refused request.
    bool startSources();
    // Starts the request receiver of the topic; a receiver that cannot be
    // started raises "TopicSubscriptionFailed" and ends the application
    // with exit code 1.
    void subscribeToRecvTopic(const RWCString& topic) override;

    // Restart recovery's view of the handler.
    const USHandlerConfig& recoveryConfig() const override { return Kernel::configuration(); }
    bool forEachTopicName(const TopicFn& fn, const std::string& prefix) override { return forEachTopic(fn, prefix); }
    void handlerRecovered() override
    {
        if (EngineComponent* component = Kernel::kernelComponent()) component->handlerRecovered(*this);
    }

    // Every event operation opens one report transaction. The order
    // requests and the context and status events are handled by their own
    // steps; the internal events drive recovery and the send-failure level.
    // The context and status events are in PoolHandlerEvents.h.
    void handleSpecificEvent(const KREAppFixMsgEvent& event) override;
    void handleSpecificEvent(const KREAppFilterDataEvent& event) override;
    void handleSpecificEvent(const kre::product::ProductChangeEvent& event) override;
    void handleSpecificEvent(const KREAppMDEvent& event) override;
    void handleSpecificEvent(const KREAppMDErrorEvent& event) override;
    void handleSpecificEvent(const KREAppMDConnStatusEvent& event) override;
    void handleSpecificEvent(const KREAppFilterConnStatusEvent& event) override;
    void handleSpecificEvent(const InternalEvent& event) override
    {
        ZV_PROBE_SITE(ZV_PROBE_PoolHandler_InternalEvent);
        _orderMgr.transactionStart();
        // Operators may change the market state only once the orders are rebuilt.
        if (event.source() == InternalEvent::RecoveryComplete) _marketStateMgr.addAdminCommands();
        handleInternalEvent(event, *this, _recoveryMgr);
    }
    void handleSpecificEvent(const kre::app::timer::TimerEvent& event) override;


protected:
    bool suspendInstanceOnSendFailure() override
    {
        return _marketStateMgr.template suspendInstance<instanceState::msg_send_failed>();
    }

private:
    void productInserted(const kre::product::ProductChangeEvent& event);
    void productUpdated(const kre::product::ProductChangeEvent& event);
    void productDeleted(const kre::product::ProductChangeEvent& event);
    // The component's product-change log mode (6).
    bool productLogOn() const;
    template <class Round>
    void crossingRound(Round&& round);

    // The request handle of an event: lent by the event, which keeps its
    // body while it is handled; an order that keeps the request takes a
    // copy, and with it the body (out of its pool while the order keeps it),
    // not the bus message, which the last event sharing the body
    // acknowledges after handling. Empty when no binary message could be
    // made.
    static ZarnBFixProxyPtr requestOf(const KREAppFixMsgEvent& event)
    {
        const kre::router::vumo::FixMsgEventImpl::BFixMessagePtr& message = event.bFixMessage();
        if (!message) return ZarnBFixProxyPtr();
        return ZarnBFixProxyPtr::lentFrom(event.impl(), message.get());
    }

    ContextMgrT _ctxMgr;
    OrderManagerT _orderMgr;
    MatcherAdminMgrT _matcherAdminMgr;
    RecoveryMgrT _recoveryMgr;
    MarketStateMgrT _marketStateMgr;
    ProductSubscriber _productSub;
    FilterSubscriber _filterSub;
    MarketDataSubscriber _mdSub;
    FixSubscriber _fixSub;
};

// A client request: new orders ("D") go through the order manager's whole
// new-order road, cancels ("F") and replaces ("G") are handed on whole, any
// other type is dropped. The suspension state is not looked at here: the
// locked books decide. The request topic (the line the message came in on)
// decides which reply topics the request may name.
template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppFixMsgEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent);
    _orderMgr.transactionStart();
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent_TransactionStarted);
    const ZarnBFixProxyPtr request = requestOf(event);
    if (request.empty()) {
        // Nothing to carry to a drop: the conversion has logged the bytes.
        using namespace kre::app::proc;
        const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "MalformedMessage", instanceID(),
                                          "bad fix message", Constants::NO_DOC_LINK);
        Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
        return;
    }
    TagAccess tags(*request._msgPtr);
    _orderMgr.prefetchRequest(tags);
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent_AppRcvdTime);
    tags.setPair<12599>(static_cast<unsigned long>(event.body()->timeOfReceiving()));
    const std::string& requestTopic = event.body()->source().std();
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent_MsgType);
    kre::fix::bin::TagValueBuffer msgType{};
    if (tags.getPair<35>(msgType) && msgType._size == 1) {
        switch (msgType._start[0]) {
        case 'D': _orderMgr.processNewOrder(request, _fixSub.getContext(event, request._msgPtr), requestTopic); return;
        case 'G': _orderMgr.processReplaceRequest(request, requestTopic); return;
        case 'F': _orderMgr.processCancelRequest(request, requestTopic); return;
        default: break;
        }
    }
    MessageDropPolicy::handle("MalformedMessage", "invalid message type", *request._msgPtr);
}

template <class MatcherT>
bool PoolHandler<MatcherT>::start()
{
    auto failed = [](const char* text) {
        QV_LOG(QVLog::Error) << text << QVLog::send;
        return false;
    };
    // No bus line starts but on this handler's request.
    kre::router::vumo::ZuvEvozor::instance().UMPConfigMgr().setConnectOnStart(false);
    const USHandlerConfig& config = Kernel::configuration();
    if (!_recoveryMgr.initialize()) return failed(" Cound not initialize RecoveryMgr.");
    // Named after the instance, so that each handler's dispatcher has a name
    // of its own in the application's registry.
    if (name().isNull()) setName(RWCString("PoolHandler<" + std::to_string(instanceID()) + ">"));
    if (!setUpLiteDirectedDispatcher(RWCString(config.template get<cfg::threadEnvironment>())))
        return failed(" Could  not create lite dispatcher");
    // What the application publishes to every handler (timers, connection
    // status) comes on the handler's own dispatcher too; the refusal is logged.
    if (!setDispatcher(liteDirectedDispatcher(), true)) return false;
    if (!_orderMgr.initialize(config.template get<cfg::capacity::activeOrders>(),
                              config.template get<cfg::capacity::memoryAlertThreshold>(),
                              config.template get<cfg::capacity::newRequests>()))
        return failed(" Could not initialize OrderManager.");
    if (!_ctxMgr.initialize(config.template get<cfg::symbols>(), config.template get<cfg::matcher::logMode>()))
        return failed(" Could not initialize ContextMgr.");
    if (!_matcherAdminMgr.initialize()) return failed(" Could not initialize MatcherAdminMgr.");
    _marketStateMgr.initialize();
    if (!registerFilterCache(config.template get<cfg::ak::filterCache>())) return false;
    if (!_ctxMgr.forEachContextRow([this](ContextRowT& row) { return subscribeToEvents(row); })) return false;
    // A request topic without its pool would leave its receiver without
    // bodies: the start fails rather than run so.
    if (!forEachTopic([this](const RWCString& topic) { return registerFixMsgObjectPool(topic); },
                      config.template get<cfg::ti::requestPrefix>()))
        return false;
    if (!startSources()) {
        QV_LOG(QVLog::Error) << "Could not start sources for handlerID[" << instanceID() << "]" << QVLog::send;
        return false;
    }
    QV_LOG(QVLog::Info) << " SUCCESS: Started handler<" << instanceID() << ">" << QVLog::send;
    return true;
}

template <class MatcherT>
bool PoolHandler<MatcherT>::registerFilterCache(const std::string& name)
{
    if (ContextRowT::FilterCache::registerCache(RWCString(name), kre::app::filter::Manager::instance())) return true;
    QV_LOG(QVLog::Error) << " Could not register filter cache :" << name << QVLog::send;
    return false;
}

template <class MatcherT>
template <class Fn>
bool PoolHandler<MatcherT>::forEachTopic(Fn&& fn, const std::string& prefix)
{
    for (const std::string& bucket : Kernel::configuration().template get<cfg::buckets>()) {
        kre::router::vumo::UMPTopic topic;
        if (!kre::router::vumo::topic_utils::createTopic(RWCString(prefix + "/" + bucket), topic)) {
            QV_LOG(QVLog::Error) << "Topic construction failed with prefix{ " << prefix << "} and bucket {" << bucket
                                 << QVLog::send;
            return false;
        }
        if constexpr (std::is_same_v<std::invoke_result_t<Fn&, const RWCString&>, bool>) {
            if (!fn(topic.topicName)) return false;
        } else {
            fn(topic.topicName);
        }
    }
    return true;
}

template <class MatcherT>
std::unique_ptr<kre::fix::bin::Message> PoolHandler<MatcherT>::poolSample() const
{
    const USHandlerConfig& config = Kernel::configuration();
    // The common-tag slots take 32 bytes a tag and a header of 32; 32 more
    // bytes of slack behind the pairs.
    const size_t commonArea = 32 * size_t(kre::fix::bin::CommonTags::numOfCommonTags()) + 32;
    return std::make_unique<kre::fix::bin::Message>(
        config.template get<cfg::capacity::poolMsgSizeInBytes>() + commonArea + 32,
        config.template get<cfg::capacity::poolNonCommonTagCount>());
}

template <class MatcherT>
bool PoolHandler<MatcherT>::registerFixMsgObjectPool(const RWCString& topic)
{
    if (kre::router::vumo::UMPObjectPoolUtil::RegisterObjectPool(
            topic, Kernel::configuration().template get<cfg::capacity::poolMsgCount>(), *poolSample()))
        return true;
    QV_LOG(QVLog::Error) << "Registering Object Pool Failed" << QVLog::send;
    return false;
}

template <class MatcherT>
bool PoolHandler<MatcherT>::startSources()
{
    using namespace kre::router::vumo;
    ::kre::router::vumo::UMPConfigMgr& registry = ZuvEvozor::instance().UMPConfigMgr();
    ::kre::router::vumo::UMPConfigMgr::ContextSrcMapping mapping;
    registry.getContextSrcMapping(mapping);
    const cfg::Buckets& buckets = Kernel::configuration().template get<cfg::buckets>();
    std::vector<RWCString> topics;
    for (const auto& [context, sources] : mapping) {
        for (const RWCString& source : sources) {
            UMPTopic topic;
            if (!topic_utils::createTopic(source, topic)) {
                QV_LOG(QVLog::Error) << source << " is not a valid topic. " << QVLog::send;
                return false;
            }
            if (buckets.count(topic.suffix.std()) != 0) topics.push_back(topic.topicName);
        }
    }
    if (topics.empty()) {
        QV_LOG(QVLog::Error) << "HandlerInsance{" << instanceID() << "} "
                             << " does not have any source to start " << QVLog::send;
        return false;
    }
    // The handler itself is the client data, so that only it hears of the
    // completion.
    EngineComponent* component = Kernel::kernelComponent();
    const RWTFunctor1<void*> started([component](void* handler) {
        if (component != nullptr) component->handlerSourcesStarted(handler);
    });
    if (!registry.startSources(topics, started, static_cast<Kernel*>(this))) {
        QV_LOG(QVLog::Error) << "Could not  started sources." << QVLog::send;
        return false;
    }
    QV_LOG(QVLog::Info) << " Started outbound FIX traffic for handlerInstance {" << instanceID() << "}"
                        << QVLog::send;
    std::string list;
    for (const RWCString& topic : topics) list += topic.std() + "\n";
    QV_LOG(QVLog::Info) << " Started following topics : \n" << list << QVLog::send;
    return true;
}

template <class MatcherT>
void PoolHandler<MatcherT>::subscribeToRecvTopic(const RWCString& topic)
{
    if (_fixSub.startReceiver(kre::router::vumo::ZuvEvozor::instance().UMPConfigMgr(), topic,
                              _ctxMgr.contextTable(), liteDirectedDispatcher())) {
        QV_LOG(QVLog::Info) << "Starting receiver for " << topic << QVLog::send;
        return;
    }
    using namespace kre::app::proc;
    const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "TopicSubscriptionFailed", instanceID(),
                                      "Subscription to outbound FIX msgs failed for topic " + topic.std(),
                                      Constants::NO_DOC_LINK);
    Manager::instance().publish(Message::Critical, id, SensorType(SensorTypeTraits::Business));
    WLTComponent::shutdownApp(1);
}

}

#include <kre/zarnEngine/endpointOM/PoolHandlerEvents.h>
