#pragma once
// The engine handler's context and status events: product changes, market
// and filter data, the feeds' connection status and the timers. Included by
// PoolHandler.h, whose class declares these members.
//
// Context changes re-cross the symbol's book and book its fills; the feeds'
// faults and the timers move the market state. Nothing here takes a lock:
// every event runs on the handler's dispatcher thread.
#include <kre/zarnEngine/endpointOM/PoolHandler.h>

#include <string>

#include <ZV/utility/core/ProbeSite.h>
#include <app/base/ProcAlert.h>
#include <bmgr/BucketsMgr.h>
#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <product/AttributeEnumTraits.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

// The timers the handler acts on, by name.
extern const std::string UnsuspendTimer;    // "UnsuspendTimer"
extern const std::string MarketOpenTimer;   // "MarketOpenTimer"
extern const std::string MarketCloseTimer;  // "MarketCloseTimer"

namespace events {

inline void handlerAlert(kre::app::proc::Message::Severity severity, const std::string& name, int handlerId,
                         const std::string& text)
{
    using namespace kre::app::proc;
    const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), name, handlerId, text,
                                      Constants::NO_DOC_LINK);
    Manager::instance().publish(severity, id, SensorType(SensorTypeTraits::Business));
}

inline void symbolAlert(const std::string& name, const std::string& mdSymbol, const std::string& text)
{
    using namespace kre::app::proc;
    const alert::SymbolIdentifier id(MessageDropPolicy::componentName(), name, mdSymbol, text,
                                     Constants::NO_DOC_LINK);
    Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
}

} // namespace events

// One round on a row's matcher; its cross pairs become fills, in order.
template <class MatcherT>
template <class Round>
void PoolHandler<MatcherT>::crossingRound(Round&& round)
{
    CrossPair* first = nullptr;
    CrossPair* last = nullptr;
    round(first, last);
    _orderMgr.processCrossPairs(first, last);
}

template <class MatcherT>
bool PoolHandler<MatcherT>::productLogOn() const
{
    const auto* component = Kernel::kernelComponent();
    return component != nullptr && component->logMode(6);
}

template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const kre::product::ProductChangeEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_ProductChangeEvent);
    _orderMgr.transactionStart();
    switch (event.changeType()) {
    case kre::product::Manager::INSERT: productInserted(event); return;
    case kre::product::Manager::UPDATE: productUpdated(event); return;
    case kre::product::Manager::DELETE: productDeleted(event); return;
    default: return;
    }
}

// Every handler hears of every new listing: only the one whose buckets take
// its primary listing adopts it, as a row of its own when it is the primary
// one, else as a further market identifier of the primary's row. The new
// row crosses once its data arrive.
template <class MatcherT>
void PoolHandler<MatcherT>::productInserted(const kre::product::ProductChangeEvent& event)
{
    const kre::product::ProductPtr& product = event.newProduct();
    if (!product) return;
    const kre::product::ProductPtr primary = getPrimaryProduct(product, false);
    if (!primary) return;
    const std::string& mdSymbol = product->mdSymbol().std();
    std::string bucket;
    if (!kre::bmgr::BucketsMgr::instance().addProduct(*primary, bucket)) {
        events::symbolAlert("ProductInsertionFailed", mdSymbol, "Bucket does not exist");
        return;
    }
    const USHandlerConfig& config = Kernel::configuration();
    if (config.template get<cfg::buckets>().count(bucket) == 0) return;
    if (!product->marketPrimaryFlag()) {
        _ctxMgr.addContextRowMapping(*primary, *product);
        return;
    }
    std::string reason;
    ContextRowT* row =
        _ctxMgr.addContextRow(mdSymbol, config.template get<cfg::matcher::logMode>(), reason, false);
    if (row == nullptr) {
        events::symbolAlert("ProductInsertionFailed", mdSymbol, reason);
        return;
    }
    if (!subscribeToEvents(*row)) {
        _marketStateMgr.suspendSymbol(*product);
        events::symbolAlert("ProductInsertionFailed", mdSymbol, "event subscription failed, suspending symbol");
        return;
    }
    if (productLogOn())
        QV_LOG(QVLog::Info) << "New product " << mdSymbol << "  is added to handler{" << instanceID() << "}"
                            << QVLog::send;
}

template <class MatcherT>
void PoolHandler<MatcherT>::productUpdated(const kre::product::ProductChangeEvent& event)
{
    ContextRowT* row = _productSub.getContext(event);
    const kre::product::ProductPtr& product = event.newProduct();
    if (row == nullptr || !product) {
        QV_LOG(QVLog::Error) << "Context Row not found" << QVLog::send;
        return;
    }
    if (productLogOn()) {
        QV_LOG(QVLog::Info) << "Received product update event for " << product->mdSymbol() << QVLog::send;
        const kre::product::AttributeEnum lotSize(std::string("lotSize"));
        if (lotSize.isValid()) {
            int newLot = 0;
            int oldLot = 0;
            product->_deserialize(lotSize, newLot);
            if (event.oldProduct()) event.oldProduct()->_deserialize(lotSize, oldLot);
            if (newLot != oldLot)
                QV_LOG(QVLog::Info) << " Updated value of lotSize=" << newLot << QVLog::send;
            else
                QV_LOG(QVLog::Info) << " No change in lotSize." << QVLog::send;
        }
    }
    row->product().initialize(*product);
    crossingRound([&](CrossPair*& first, CrossPair*& last) {
        row->matcher().handleProductChangeEvent(event, first, last);
    });
}

// The row, its book and its orders stay; the symbol stays locked until an
// operator resumes it.
template <class MatcherT>
void PoolHandler<MatcherT>::productDeleted(const kre::product::ProductChangeEvent& event)
{
    const kre::product::ProductPtr& product = event.oldProduct();
    if (!product) return;
    _marketStateMgr.suspendSymbol(*product);
    events::symbolAlert("ProductUpdate", product->mdSymbol().std(), "product deleted, suspending symbol");
}

template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppMDEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_MDEvent);
    _orderMgr.transactionStart();
    ContextRowT* row = MarketDataSubscriber::getContext(event);
    if (row == nullptr) {
        QV_LOG(QVLog::Error) << "Context Row is not found" << QVLog::send;
        return;
    }
    crossingRound([&](CrossPair*& first, CrossPair*& last) { row->matcher().handleMDEvent(event, first, last); });
}

// Until every configured symbol has its start-up data, filter data feed the
// recovery's wait instead of a crossing round.
template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppFilterDataEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FilterDataEvent);
    _orderMgr.transactionStart();
    ContextRowT* row = FilterSubscriber::getContext(event);
    if (row == nullptr) {
        QV_LOG(QVLog::Error) << "Context Row is not found" << QVLog::send;
        return;
    }
    // Band changes come often and alone: they are not logged.
    for (const std::string& name : event.changedAttributes()) {
        if (name == "uipl" || name == "lipl") continue;
        QV_LOG(QVLog::Info) << "Received filter event [ " << event.data().toString(kre::app::filter::Attributes())
                            << "]" << QVLog::send;
        break;
    }
    row->filterCache().update(event);
    if (!_recoveryMgr.waitingSymbols().empty()) {
        _recoveryMgr.dataReceived(StartupEvent::Filter, *row);
        return;
    }
    crossingRound([&](CrossPair*& first, CrossPair*& last) { row->matcher().handleFilterEvent(event, first, last); });
}

// Every error alerts, also while the level is set already.
template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppMDErrorEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_MDErrorEvent);
    _orderMgr.transactionStart();
    const std::string text = std::string("Received ") + "MarketDataErrorEvent" +
                             ", errorCode = " + std::to_string(event.errorCode()) + " Suspending instance.";
    _marketStateMgr.template suspendInstance<instanceState::exegy_conn>();
    events::handlerAlert(kre::app::proc::Message::Major, "UnexpectedAppMDErrorEvent", instanceID(), text);
}

// Any market-data connection counts; coming back up clears nothing (only an
// operator clears the level).
template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppMDConnStatusEvent& event)
{
    _orderMgr.transactionStart();
    if (event.isUp()) return;
    _marketStateMgr.template suspendInstance<instanceState::exegy_conn>();
    events::handlerAlert(kre::app::proc::Message::Critical, "MarketDataDisconnect", instanceID(),
                         "connection to MD [" + event.connName().std() + "] is down." + " Suspending instance.");
}

// Only the handler's own filter connection (its name contains the cache's)
// alerts; the instance is not suspended.
template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const KREAppFilterConnStatusEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_FilterConnStatusEvent);
    _orderMgr.transactionStart();
    if (event.isUp()) return;
    const std::string& cacheName = Kernel::configuration().template get<cfg::ak::filterCache>();
    if (event.connName().std().find(cacheName) == std::string::npos) return;
    events::handlerAlert(kre::app::proc::Message::Critical, "FilterDisconnect", instanceID(),
                         "connection to filter [" + event.connName().std() + "] is down.");
}

template <class MatcherT>
void PoolHandler<MatcherT>::handleSpecificEvent(const kre::app::timer::TimerEvent& event)
{
    ZV_PROBE_SITE(ZV_PROBE_PoolHandler_TimerEvent);
    _orderMgr.transactionStart();
    const std::string& name = event.name().std();
    QV_LOG(QVLog::Info) << "received " << name << " timer event" << QVLog::send;
    if (name == UnsuspendTimer)
        _marketStateMgr.template unsuspendInstance<instanceState::suspended>();
    else if (name == MarketOpenTimer)
        _marketStateMgr.template unsuspendInstance<instanceState::mkt_closed>();
    else if (name == MarketCloseTimer)
        _marketStateMgr.template suspendInstance<instanceState::mkt_closed>();
    else
        QV_LOG(QVLog::Warning) << "PoolHandler did not handle " << name << " timer event" << QVLog::send;
}

// The row's filter, product and market-data subscriptions, each delivering
// to the handler's dispatcher; the first that fails ends the walk and keeps
// those made before it.
template <class MatcherT>
bool PoolHandler<MatcherT>::subscribeToEvents(ContextRowT& row)
{
    const kre::product::ProductPtr& product = row.productPtr();
    const kre::app::core::EventDispatcherPtr& dispatcher = Kernel::liteDirectedDispatcher();
    if (!product || product->consolidatedMdSymbol().isNull()) {
        QV_LOG(QVLog::Error) << " Consolidated MdSymbol does not exist" << QVLog::send;
        return false;
    }
    const RWCString cacheName(Kernel::configuration().template get<cfg::ak::filterCache>());
    if (!_filterSub.subscribe(product->consolidatedMdSymbol(), cacheName, &row, dispatcher)) {
        QV_LOG(QVLog::Error) << " Subscription to filter failed. " << QVLog::send;
        return false;
    }
    if (!_productSub.subscribe(product->mdSymbol(), &row, dispatcher)) {
        QV_LOG(QVLog::Error) << " Subscription to product failed. " << QVLog::send;
        return false;
    }
    if (!_mdSub.subscribe(product->consolidatedMdTick(), product->consolidatedMdExch(), &row, row.md(),
                          dispatcher)) {
        QV_LOG(QVLog::Error) << " Subscription to Market Data failed " << QVLog::send;
        return false;
    }
    return true;
}

}
