#pragma once
// An engine handler as its component holds it, before its start: its
// record in a kernel component with an administration manager, rows for
// the given symbols with their market data subscribed and filter data that
// let them cross, and its order manager ready to book orders on the reply
// line "reply.om".
#include <app/AdminMgrImpl.h>
#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kre::pool::OM::test {

class EngineComponent : public kre::pool::OM::EngineComponent {
public:
    static const std::string& className()
    {
        static const std::string name = "EngineTestComponent";
        return name;
    }
    EngineComponent() : kre::pool::OM::EngineComponent(Component::typeImpl<EngineComponent>()) {}
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }
};

// The fill reports (ExecType 1, 2 or F) the line has sent.
inline size_t fills(kre::router::vumo::test::RecordingSrcLine& line)
{
    size_t n = 0;
    for (const auto& m : line.sent())
        if (field(*m, 150) == "1" || field(*m, 150) == "2" || field(*m, 150) == "F") ++n;
    return n;
}

// Symbols are "<tick>.<exchange>", all primary listings; orders come from a
// pool of the given size that alerts below the given free fraction.
class EngineHandler {
public:
    explicit EngineHandler(const std::vector<std::string>& symbols,
                           MatcherLogMode mode = MatcherLogMode(MatcherLogModeTrait::LogNoEvents), size_t orders = 16,
                           double alertFraction = 1.0)
        : EngineHandler(nullptr, symbols, mode, orders, alertFraction)
    {
    }
    // A further handler in the component of `first`, its products beside
    // those of `first`.
    EngineHandler(EngineHandler& first, const std::vector<std::string>& symbols)
        : EngineHandler(&first.component, symbols, MatcherLogMode(MatcherLogModeTrait::LogNoEvents), 16, 1.0)
    {
    }
    ~EngineHandler()
    {
        for (auto& s : _subscriptions) mdtest::manager().unsubscribe(s);
        kre::product::Manager::instance().reset();
    }

    ContextRowUS& row(size_t i) { return *handler.contextMgr().contextRows().at(i); }
    bool locked(size_t i) { return row(i).matcher().context().suspended(); }
    // A new order on the row, through the order manager's road.
    kre::fix::bin::MessagePtr order(size_t i, const char* side, const char* qty = "100")
    {
        // Buys at 10.60, sells at 10.40: both cross at the mid, 10.50.
        kre::fix::bin::MessagePtr m = request({{54, side}, {38, qty}, {44, side[0] == '1' ? "10.6" : "10.4"}});
        handler.orderMgr().transactionStart();
        handler.orderMgr().processNewOrder(ZarnBFixProxyPtr(m), &row(i), "orders.in");
        return m;
    }

private:
    std::unique_ptr<EngineComponent> _ownComponent;

public:
    EngineComponent& component;
    // The component's administration manager (the first handler's only).
    kre::app::core::AdminMgrImplPtr adminMgr;
    WLTHandlerPtr ptr;
    USPoolHandler& handler;

private:
    EngineHandler(EngineComponent* shared, const std::vector<std::string>& symbols, MatcherLogMode mode,
                  size_t orders, double alertFraction)
        : _ownComponent(shared ? nullptr : new EngineComponent), component(shared ? *shared : *_ownComponent),
          ptr(new USPoolHandler, QVExplicitInit()), handler(static_cast<USPoolHandler&>(*ptr))
    {
        replyLine();
        // The order manager registers its commands as it is initialised.
        if (!shared) {
            adminMgr = kre::app::core::AdminMgrImplPtr(new kre::app::core::AdminMgrImpl(std::chrono::seconds(20)),
                                                       QVExplicitInit());
            component.setAdminMgr(kre::app::core::AdminMgrPtr(adminMgr));
        }
        if (!shared) kre::product::Manager::instance().reset();
        for (const std::string& s : symbols) {
            const std::string tick = s.substr(0, s.find('.'));
            kre::product::Data d;
            std::string error;
            kre::product::Data::parse(s + " issueID=" + tick + " marketID=" + s + " marketPrimaryFlag=Y lotSize=1", d,
                                      error);
            kre::product::Manager::instance().insertProduct(kre::product::Data::make(d));
        }
        const int id = component.addHandler(ptr);
        handler.setInstanceID(id);
        USHandlerConfig config;
        config.get<cfg::appData::name>() = "zarnEngine";
        config.get<cfg::appData::version>() = "2.1";
        config.get<cfg::symbols>() = cfg::SymbolSet(symbols.begin(), symbols.end());
        component.setKernelHandlerConfig(id, config);
        handler.setAdminAddress("admin:9000");
        handler.orderMgr().initialize(orders, alertFraction, 1000);
        handler.contextMgr().initialize(cfg::SymbolSet(symbols.begin(), symbols.end()), mode);
        for (const auto& row : handler.contextMgr().contextRows()) {
            const std::string& s = row->mdSymbol();
            const std::string tick = s.substr(0, s.find('.')), exch = s.substr(s.find('.') + 1);
            mdtest::manager().subscribe(RWCString(tick), RWCString(exch), row->md(), _subscriptions.emplace_back());
            auto& filter = row->filterCache().store();
            filter.at<3>() = 10.0;
            filter.at<4>() = false;
            mdtest::manager().getMDI().update(tick, exch,
                                              {{rtmd::fields::AskPrice::id, rtmd::Price(1052000, 5)},
                                               {rtmd::fields::BidPrice::id, rtmd::Price(1048000, 5)},
                                               {rtmd::fields::ReceiveTime::id, rtmd::HiresTime(SymbolRow::ReceiveTime)}});
            row->md().snap();
            row->matcher().contextRowIsReady();
        }
    }

    std::list<mdtest::QuietSubscription> _subscriptions;
};

}
