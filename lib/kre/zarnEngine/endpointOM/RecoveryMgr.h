#pragma once
// Restart recovery: the symbols still waiting for their start-up data, the
// start of recovery once the sources have started and no symbol waits, the
// matchers brought up to date before any order is rebuilt, and the pass over
// the order-state service that hands each recovery topic's closed ids,
// acknowledged orders and pending requests to the order manager (pending
// requests are replayed through its client roads: nothing a stored request
// says makes it an administrator's).
//
// Owned by an engine handler, it also holds the handler back: it takes its
// recovery topics and the symbols to wait for from the handler's record,
// and once recovery is over it tells the engine component and starts the
// handler's request receivers, bucket after bucket. The order side alone
// (no handler) waits for the rows it is given and stops at the matchers.
//
// One thread (the handler's); each recovery topic's query runs on a thread
// of its own, a topic ahead of the rebuild.
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <app/base/ProcAlert.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
#include <oom/Recovery.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTComponent.h>

namespace kre::pool::OM {

template <class MatcherT>
class PoolHandler;

// What restart recovery asks of the engine handler that owns it.
class RecoveryHost {
public:
    using TopicFn = std::function<void(const RWCString&)>;

    virtual const USHandlerConfig& recoveryConfig() const = 0;
    // fn for each topic of prefix and the handler's buckets; false when one
    // cannot be built.
    virtual bool forEachTopicName(const TopicFn& fn, const std::string& prefix) = 0;
    virtual void subscribeToRecvTopic(const RWCString& topic) = 0;
    // Tells the engine component that this handler has recovered.
    virtual void handlerRecovered() = 0;

protected:
    ~RecoveryHost() = default;
};

template <class MatcherT>
class RecoveryMgr {
public:
    using OrderManagerT = OrderManager<MatcherT>;
    using ContextMgrT = ContextMgr<MatcherT>;
    using ContextRowT = typename ContextMgrT::ContextRowT;
    using MatcherOrderT = MatcherOrder<MatcherT>;

    // The handler's own: its order and context managers; its command goes
    // to the order manager's handler.
    explicit RecoveryMgr(PoolHandler<MatcherT>& handler) : RecoveryMgr(handler.orderMgr(), handler.contextMgr())
    {
        _host = &handler;
    }
    RecoveryMgr(OrderManagerT& orderMgr, ContextMgrT& ctxMgr)
        : _orderMgr(orderMgr), _ctxMgr(ctxMgr), _waitingSymbolsOptions(RWCString(WaitingSymbolsAdminCommand))
    {
    }
    RecoveryMgr(const RecoveryMgr&) = delete;
    RecoveryMgr& operator=(const RecoveryMgr&) = delete;
    // The command goes whether or not it was ever registered.
    ~RecoveryMgr()
    {
        const WLTHandler::AdminFunctionMgrPtr admin = _orderMgr.handler().adminFunctionMgrPtr();
        if (admin) admin->removeAdminCommand(RWCString(WaitingSymbolsAdminCommand));
    }

    // With a handler, before its rows exist: the option of the waiting
    // symbols' command, one recovery topic per bucket (false when one cannot
    // be built: the handler has logged it) and the configured symbols as
    // the ones to wait for. Alone: every row given that is not ready.
    bool initialize()
    {
        if (_host == nullptr) {
            _ctxMgr.forEachContextRow([this](ContextRowT& row) {
                if (!row.startupMgr().readyToCross()) _waiting.insert(row.productPtr()->mdSymbol().std());
                return true;
            });
            return true;
        }
        if (!addWaitingSymbolsOptions()) {
            QV_LOG(QVLog::Error) << "Could not initialize admin options for " << WaitingSymbolsAdminCommand
                                 << QVLog::send;
            return false;
        }
        const USHandlerConfig& config = _host->recoveryConfig();
        if (!_host->forEachTopicName([this](const RWCString& topic) { _recoveryTopics.push_back(topic.std()); },
                                     config.get<cfg::ti::recoverPrefix>()))
            return false;
        _waiting = config.get<cfg::symbols>();
        if (const WLTHandler::AdminFunctionMgrPtr functions = _orderMgr.handler().adminFunctionMgrPtr())
            functions->addAdminCommand(
                wlt::command = WaitingSymbolsAdminCommand,
                wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) {
                    return waitingSymbolsAdmin(c, a);
                },
                wlt::usage = WaitingSymbolsAdminUsage, wlt::detail = _waitingSymbolsOptions.details(),
                wlt::aggregator = admin::nonAggAggregator);
        return true;
    }

    // The one option of the waiting symbols' command, "format".
    bool addWaitingSymbolsOptions();
    // "disp_symbols_awaiting_data [--format f]": the symbols still waiting,
    // ascending, one record each, in the named format (table by default).
    admin::NonAggAdminResult waitingSymbolsAdmin(const std::string& command, const QVAdminCommandArgList& args);

    void dataReceived(StartupEvent kind, ContextRowT& row)
    {
        if (_started || row.startupMgr().readyToCross()) return;
        row.startupMgr().set(kind);
        if (!row.startupMgr().readyToCross()) return;
        _waiting.erase(row.productPtr()->mdSymbol().std());
        if (_sourcesStarted && _waiting.empty()) startRecovery();
    }

    // The handler's sources have all started.
    void sourcesStarted()
    {
        _sourcesStarted = true;
        if (_waiting.empty()) startRecovery();
    }

    // Brings every matcher up to date with its row; after this the orders
    // may be rebuilt. With a handler, recovery is then over: the engine
    // component hears of it and the request receivers start; a request
    // topic that cannot be built ends the application with exit code 1.
    void startRecovery()
    {
        if (_started) return;
        _started = true;
        _ctxMgr.forEachContextRow([this](ContextRowT& row) { return updateMatcher(row); });
        if (_host == nullptr) return;
        RecoveryHost& host = *_host;
        const USHandlerConfig& config = host.recoveryConfig();
        if (!config.get<cfg::recovery::disableRecovery>()) {
            QV_LOG(QVLog::Info) << " Starting recovery for handler {" << handlerId() << "}" << QVLog::send;
            // The alert is up and the application is ending: nothing opens.
            if (!recoverAndProcessOrders()) return;
        }
        host.handlerRecovered();
        if (!host.forEachTopicName([&host](const RWCString& topic) { host.subscribeToRecvTopic(topic); },
                                   config.get<cfg::ti::requestPrefix>()))
            WLTComponent::shutdownApp(1);
    }

    bool updateMatcher(ContextRowT& row)
    {
        row.matcher().contextRowIsReady();
        return true;
    }

    // The orders of every recovery topic, in bucket order, from the
    // order-state service: per topic its closed ids, then its acknowledged
    // orders, then its pending requests. The first failure raises
    // "RecoveryAlert" and asks the application to end with exit code 1;
    // what was rebuilt stays.
    //
    // While one topic's orders are rebuilt, the next topic's answer is on
    // its way: what the service knows of one topic's orders does not come
    // from another topic's rebuild. The rebuild itself stays on this thread,
    // topic after topic.
    bool recoverAndProcessOrders()
    {
        std::future<kre::oom::RecoveryResult> next;
        if (!_recoveryTopics.empty()) next = ask(_recoveryTopics.front());
        for (size_t i = 0; i < _recoveryTopics.size(); ++i) {
            const kre::oom::RecoveryResult result = next.get();
            if (!result.code) return fail(std::string("Failed to send recovery request to Quelm. ") +
                                          result.code.asString());
            if (i + 1 < _recoveryTopics.size()) next = ask(_recoveryTopics[i + 1]);
            if (!recoverClosedOrderIDs(result.evictedOrderIds) || !recoverAckedOrders(result.orders) ||
                !recoverPendingOrders(result.orders))
                return fail("Failed order recovery from Quelm. Shutting down.");
        }
        QV_LOG(QVLog::Info) << " HandlerID=" << handlerId() << "; recovered fully. Starting up now" << QVLog::send;
        return true;
    }

    bool recoverClosedOrderIDs(const kre::oom::OrderIDMap& closed)
    {
        for (const auto& entry : closed) {
            if (_orderMgr.recoverClosedOrderID(entry)) continue;
            QV_LOG(QVLog::Error) << "HandlerID=" << handlerId() << "; Error while recovering closed order ids."
                                 << QVLog::send;
            return false;
        }
        return true;
    }

    bool recoverAckedOrders(const kre::oom::OrderContainer& orders)
    {
        return forEachOrder(orders, "; Starting acked order recovery.", "; Recovering order id=",
                            [this](const kre::oom::OrderData& o) { return _orderMgr.recoverAckedOrder(o, _ctxMgr); });
    }

    // Once recoverAckedOrders has taken the same orders. An order with no
    // pending request passed there every test the order manager would make
    // here (its UUID, market id and product), and nothing else would be
    // done with it: it is not handed over again.
    bool recoverPendingOrders(const kre::oom::OrderContainer& orders)
    {
        return forEachOrder(orders, "; Starting processing pending orders during recovery.",
                            "; processing pending state of order id=", [this](const kre::oom::OrderData& o) {
                                const kre::oom::OrderState& s = o.state();
                                if (!s.isPendingNew() && !s.isPendingReplace() && !s.isPendingCancel()) return true;
                                return _orderMgr.recoverPendingOrder(o, _ctxMgr);
                            });
    }

    // In the service client's unit (milliseconds).
    static constexpr unsigned long RecoverTimeout = 10000;

    // Recovery has finished: the duplicate screen leaves its recovery mode.
    void recoveryComplete()
    {
        using namespace kre::app::proc;
        const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "RecoveryAlert",
                                          _orderMgr.handler().instanceID(), "Recovered successfully",
                                          Constants::NO_DOC_LINK);
        Manager::instance().clear(id, SensorType(SensorTypeTraits::Business));
        _orderMgr.recoveryComplete();
    }

    const std::set<std::string>& waitingSymbols() const noexcept { return _waiting; }
    bool allSourcesStarted() const noexcept { return _sourcesStarted; }
    const std::vector<std::string>& recoveryTopics() const noexcept { return _recoveryTopics; }
    // Until recovery has started.
    bool recoveryMode() const noexcept { return !_started; }
    kre::app::core::admin::AdminOptions& waitingSymbolsOptions() noexcept { return _waitingSymbolsOptions; }
    bool started() const noexcept { return _started; }

private:
    int handlerId() const { return _orderMgr.handler().instanceID(); }

    // One query, on a thread of its own. An answer not taken is waited for
    // when the pass ends (at most the query's time-out).
    static std::future<kre::oom::RecoveryResult> ask(const std::string& topic)
    {
        return std::async(std::launch::async,
                          [topic] { return kre::oom::recovery::recover(RWCString(topic), nullptr, RecoverTimeout); });
    }

    bool fail(const std::string& text)
    {
        using namespace kre::app::proc;
        const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "RecoveryAlert", handlerId(), text,
                                          Constants::NO_DOC_LINK);
        Manager::instance().publish(Message::Critical, id, SensorType(SensorTypeTraits::Business));
        WLTComponent::shutdownApp(1);
        return false;
    }

    // An order without product shows an empty symbol: the order manager
    // refuses it.
    static std::string mdSymbolOf(const kre::oom::OrderData& order)
    {
        const kre::product::ProductPtr& product = order.state().productPtr();
        return product ? product->mdSymbol().std() : std::string();
    }

    template <class Step>
    bool forEachOrder(const kre::oom::OrderContainer& orders, const char* startPiece, const char* orderPiece,
                      Step step)
    {
        QV_LOG(QVLog::Info) << " HandlerID=" << handlerId() << startPiece << QVLog::send;
        // The line of each order is made only for a sink that keeps it.
        const bool debug = QVLogObject::sink()->accepts(QVLog::Debug);
        for (const kre::oom::OrderData& order : orders) {
            if (debug)
                QV_LOG(QVLog::Debug) << " HandlerID=" << handlerId() << orderPiece << order.orderUUId()
                                     << "; mdSymbol=" << mdSymbolOf(order) << QVLog::send;
            if (step(order)) continue;
            QV_LOG(QVLog::Error) << " HandlerID=" << handlerId() << "; Recovery failed for the order with orderUUID="
                                 << order.orderUUId() << "; mdSymbol=" << mdSymbolOf(order) << QVLog::send;
            return false;
        }
        return true;
    }

    OrderManagerT& _orderMgr;
    ContextMgrT& _ctxMgr;
    RecoveryHost* _host = nullptr;
    kre::app::core::admin::AdminOptions _waitingSymbolsOptions;
    std::set<std::string> _waiting;
    std::vector<std::string> _recoveryTopics;
    bool _sourcesStarted = false;
    bool _started = false;
};

// What an engine handler does on an internal event.
template <class MatcherT>
void handleInternalEvent(const InternalEvent& event, PoolHandlerBase& handler, RecoveryMgr<MatcherT>& recovery)
{
    switch (event.source()) {
    case InternalEvent::StartSourcesComplete:
        recovery.sourcesStarted();
        return;
    case InternalEvent::RecoveryComplete:
        recovery.recoveryComplete();
        return;
    case InternalEvent::MessageSendFailure:
        handler.suspendForSendFailure();
        return;
    }
    QV_LOG(QVLog::Warning) << "Unknwon InternalEvent::Source" << QVLog::send;
}

}
