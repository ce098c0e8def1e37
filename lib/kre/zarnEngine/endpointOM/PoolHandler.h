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
#include <ZV/utility/core/ProbeSite.h>
#include <app/TimerEvent.h>
#include <app/base/ProcAlert.h>
#include <app/filter/ConnStatusEvent.h>
#include <app/filter/DataEvent.h>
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
#include <kre/zarnEngine/endpointOM/HandlerConfig.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>
#include <kre/zarnEngine/endpointOM/MatcherAdminMgr.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
#include <kre/zarnEngine/endpointOM/PoolHandlerBase.h>
#include <kre/zarnEngine/endpointOM/RecoveryMgr.h>
#include <product/ProductChangeEvent.h>

namespace kre::pool::OM {

// The kernel's view of the engine: its handlers' record and their component.
struct Traits {
    using KernelHandlerConfig = USHandlerConfig;
    using KernelComponent = kre::appKernel::KernelComponentT<Traits>;
};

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
                    public PoolHandlerBase {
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

    PoolHandler() : _orderMgr(*this), _matcherAdminMgr(*this), _recoveryMgr(*this), _marketStateMgr(*this) {}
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

    // Subscribes one row to its filter, product and market-data updates.
    bool subscribeToEvents(ContextRowT& row);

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

    // The request handle of an event: it keeps the event's body (out of its
    // pool while an order keeps the handle), not the bus message, which the
    // last event sharing the body acknowledges after handling. Empty when no
    // binary message could be made.
    static ZarnBFixProxyPtr requestOf(const KREAppFixMsgEvent& event)
    {
        kre::router::vumo::BFixProxyPtr handle = event.bFixMessageUsingPool();
        if (!handle) return ZarnBFixProxyPtr();
        return ZarnBFixProxyPtr(handle);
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
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent_AppRcvdTime);
    tags.setPair<12599>(static_cast<unsigned long>(event.body()->timeOfReceiving()));
    const std::string& requestTopic = event.body()->source().std();
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FixMsgEvent_MsgType);
    kre::fix::bin::TagValueBuffer msgType{};
    if (tags.getPair<35>(msgType) && msgType._size == 1) {
        switch (msgType._start[0]) {
        case 'D': _orderMgr.processNewOrder(request, _fixSub.getContext(event), requestTopic); return;
        case 'G': _orderMgr.processReplaceRequest(request, requestTopic); return;
        case 'F': _orderMgr.processCancelRequest(request, requestTopic); return;
        default: break;
        }
    }
    MessageDropPolicy::handle("MalformedMessage", "invalid message type", *request._msgPtr);
}

}

#include <kre/zarnEngine/endpointOM/PoolHandlerEvents.h>
