#pragma once
// Restart recovery, as far as the order side needs it: the symbols still
// waiting for their start-up data, the start of recovery once the sources
// have started and no symbol waits, the matchers brought up to date before
// any order is rebuilt, and the rebuild of each order the order-state
// service reports: closed ids, acknowledged orders, and pending new, replace
// and cancel requests replayed through the order manager's roads (as client
// requests: nothing a stored request says makes it an administrator's).
//
// Owned by an engine handler, it also holds the handler back: it takes its
// recovery topics and the symbols to wait for from the handler's record,
// and once recovery is over it tells the engine component and starts the
// handler's request receivers, bucket after bucket. The order side alone
// (no handler) waits for the rows it is given and stops at the matchers.
//
// One thread (the handler's).
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <app/base/ProcAlert.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/endpointOM/InternalEvent.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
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

    // One order as the order-state service reports it.
    struct Record {
        enum Kind { Closed, Acked, PendingNew, PendingReplace, PendingCancel };
        Kind kind = Closed;
        std::string uuid;  // the OrderUUId as text
        uint32_t vid = 0;  // a closed id's OrderVId
        ZarnBFixProxyPtr message;
        ZVFixOrderStatus status;
        ContextRowT* row = nullptr;  // the row of the order's product
        std::string requestTopic;
    };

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
        using namespace kre::app::core::admin;
        if (!_waitingSymbolsOptions.template addOption<std::string>(
                RWCString("format"),
                RWCString("format the output, e.g. (csv, xml, perl, table, pretty, terse). table is default format."),
                optional::yes, positional::no)) {
            QV_LOG(QVLog::Error) << "Could not initialize admin options for " << WaitingSymbolsAdminCommand
                                 << QVLog::send;
            return false;
        }
        const USHandlerConfig& config = _host->recoveryConfig();
        if (!_host->forEachTopicName([this](const RWCString& topic) { _recoveryTopics.push_back(topic.std()); },
                                     config.get<cfg::ti::recoverPrefix>()))
            return false;
        _waiting = config.get<cfg::symbols>();
        return true;
    }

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
        // The rebuild from the order-state service joins here; without it
        // there is nothing to rebuild.
        if (!config.get<cfg::recovery::disableRecovery>())
            QV_LOG(QVLog::Info) << " Starting recovery for handler {" << _orderMgr.handler().instanceID() << "}"
                                << QVLog::send;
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

    void recover(Record& r)
    {
        QVUuid uuid;
        switch (r.kind) {
        case Record::Closed:
            if (parse(r.uuid, uuid)) _orderMgr.dupeHandler().recoveredClosedOrder(uuid, r.vid);
            return;
        case Record::Acked:
            recoverAcked(r);
            return;
        case Record::PendingNew:
            _orderMgr.processNewOrder(r.message, r.row, r.requestTopic);
            if (parse(r.uuid, uuid)) _orderMgr.dupeHandler().recoveredPendingNew(uuid);
            return;
        case Record::PendingReplace: {
            _orderMgr.processReplaceRequest(r.message, r.requestTopic);
            const TagAccess tags(*r.message._msgPtr);
            unsigned int vid = 0;
            if (tags.getPair<10914>(uuid) && tags.getPair<10916>(vid))
                _orderMgr.dupeHandler().recoveredPendingReplace(uuid, vid);
            return;
        }
        case Record::PendingCancel: {
            _orderMgr.processCancelRequest(r.message, r.requestTopic);
            if (TagAccess(*r.message._msgPtr).getPair<10914>(uuid)) _orderMgr.dupeHandler().recoveredPendingCancel(uuid);
            return;
        }
        }
    }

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
    static bool parse(const std::string& text, QVUuid& uuid)
    {
        if (QVUuid::fromString(uuid, text.data(), static_cast<unsigned>(text.size()))) return true;
        QV_LOG(QVLog::Error) << "Invalid OrderUUId {" << text << "} of a recovered order" << QVLog::send;
        return false;
    }

    // An order that cannot be rebuilt goes back to the pool; its id stays
    // known, so a request for it finds no live order.
    void recoverAcked(Record& r)
    {
        TagAccess tags(*r.message._msgPtr);
        QVUuid uuid;
        if (!tags.getPair<10914>(uuid)) {
            QV_LOG(QVLog::Error) << "Recovered order without OrderUUId {" << tags.getTVG().asString() << "}"
                                 << QVLog::send;
            return;
        }
        typename OrderManagerT::ContextRowPtr row = r.row;
        MatcherOrderT* order = _orderMgr.setupMatcherOrder(tags, row, r.requestTopic);
        if (order == nullptr) return;
        std::string error;
        if (!order->recoverAckedState(r.message, r.status, r.requestTopic, error)) {
            QV_LOG(QVLog::Error) << "Could not recover order {" << tags.getTVG().asString() << "}. Reason {" << error
                                 << "}" << QVLog::send;
            const uint32_t vid = order->getLatestVID();
            _orderMgr.moFactory().destroy(order);
            _orderMgr.dupeHandler().recoveredClosedOrder(uuid, vid);
            return;
        }
        if (!_orderMgr.dupeHandler().recoveredAckedOrder(uuid, order))
            QV_LOG(QVLog::Error) << "Recovered order already in the map. OrderUUId:" << uuid.asBase64String()
                                 << QVLog::send;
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
