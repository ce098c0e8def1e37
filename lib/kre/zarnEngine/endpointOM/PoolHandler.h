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
#include <app/TimerEvent.h>
#include <app/filter/ConnStatusEvent.h>
#include <app/filter/DataEvent.h>
#include <fixrtr/base/FixMsgEvent.h>
#include <kre/appKernel/KernelComponent.h>
#include <kre/appKernel/KernelHandler.h>
#include <kre/appKernel/subscriber/Filter.h>
#include <kre/appKernel/subscriber/MarketData.h>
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
    void handleSpecificEvent(const KREAppFixMsgEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const KREAppFilterDataEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const kre::product::ProductChangeEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const KREAppMDEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const KREAppMDErrorEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const KREAppMDConnStatusEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const KREAppFilterConnStatusEvent&) override { _orderMgr.transactionStart(); }
    void handleSpecificEvent(const InternalEvent& event) override
    {
        _orderMgr.transactionStart();
        handleInternalEvent(event, *this, _recoveryMgr);
    }
    void handleSpecificEvent(const kre::app::timer::TimerEvent&) override { _orderMgr.transactionStart(); }

protected:
    bool suspendInstanceOnSendFailure() override
    {
        return _marketStateMgr.template suspendInstance<instanceState::msg_send_failed>();
    }

private:
    ContextMgrT _ctxMgr;
    OrderManagerT _orderMgr;
    MatcherAdminMgrT _matcherAdminMgr;
    RecoveryMgrT _recoveryMgr;
    MarketStateMgrT _marketStateMgr;
    ProductSubscriber _productSub;
    FilterSubscriber _filterSub;
    MarketDataSubscriber _mdSub;
};

}
