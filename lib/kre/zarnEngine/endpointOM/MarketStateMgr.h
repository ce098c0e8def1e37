#pragma once
// Whether the books of one engine handler may cross: five instance-wide
// suspension levels (a bit each of the instance state set) and the symbols
// suspended one by one. Setting a clear level, or suspending a symbol, locks
// books (the market context's suspended flag); a book unlocks only through
// resume, when no level is set and its symbol is not suspended, and is then
// re-matched at once with its fills booked before resume returns.
//
// A row without product data cannot be resumed: it stays locked, the walk
// goes on with the other rows, and a Major handler alert
// "MarketStateResumeFailed" names the row's symbol. The symbols of such rows
// are kept until they resume, so that the state is never shown as fully
// available while a book stays locked.
//
// One thread: the owning handler's dispatcher.
#include <set>
#include <string>

#include <boost/noncopyable.hpp>

#include <QVBase/QVHashSet.h>
#include <ZV/utility/core/EnumT.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <app/base/ProcAlert.h>
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/endpointOM/InstanceState.h>
#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>
#include <kre/zarnEngine/matcher/Matcher.h>
#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <wlt/WLTHandler.h>
#include <product/Data.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

// The levels by name, as the market-state commands take and print them;
// MDSymbol names no level: it means the listed symbols.
struct SuspendCriteriaTraits {
    enum Enum {
        InstanceSuspended = 0,
        MarketClosed = 1,
        FilterConnError = 2,
        ExegyConnError = 3,
        MessageSendFailure = 4,
        MDSymbol = 5
    };
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
    {
        map[InstanceSuspended] = "suspended";
        map[MarketClosed] = "mkt_closed";
        map[FilterConnError] = "filter_conn";
        map[ExegyConnError] = "exegy_conn";
        map[MessageSendFailure] = "msg_send_failed";
        map[MDSymbol] = "mdSymbol";
    }
};
using SuspendCriteria = kre::utility::EnumT<SuspendCriteriaTraits>;
// Registered while the program loads.
extern const bool suspendCriteriaRegistered;

extern const std::string ResumeAdminCommand;   // "mkt_state_resume", also the reason of every unlock
extern const std::string SuspendAdminCommand;  // "mkt_state_suspend"
extern const std::string StatusAdminCommand;   // "mkt_state_status"

template <class MatcherT>
class PoolHandler;

template <class MatcherT>
class MarketStateMgr : boost::noncopyable {
public:
    using Handler = PoolHandler<MatcherT>;
    using ContextRowT = ContextRow<MatcherT>;
    using Bits = instanceState::Bits;
    using SuspendedSymbols = QVDefaultHashSet<std::string>;

    explicit MarketStateMgr(Handler& handler)
        : _handler(handler), _resumeAdminOptions(RWCString(ResumeAdminCommand)),
          _suspendAdminOptions(RWCString(SuspendAdminCommand))
    {
    }
    // The commands go whether or not recovery ever registered them.
    ~MarketStateMgr()
    {
        const WLTHandler::AdminFunctionMgrPtr admin = _handler.wltAdminFunctionMgrPtr();
        if (!admin) return;
        admin->removeAdminCommand(RWCString(ResumeAdminCommand));
        admin->removeAdminCommand(RWCString(SuspendAdminCommand));
        admin->removeAdminCommand(RWCString(StatusAdminCommand));
    }

    // At start: suspended and market closed, every book locked.
    void initialize()
    {
        QV_LOG(QVLog::Debug) << "Initializing MarketStateMgr" << QVLog::send;
        _instanceSuspended.reset();
        suspendInstance<instanceState::suspended>();
        _instanceSuspended.set<instanceState::mkt_closed>();
    }

    // False when the level was set already; else sets it and locks every book.
    template <class Level>
    bool suspendInstance()
    {
        QV_LOG(QVLog::Debug) << "suspending instance" << QVLog::send;
        if (_instanceSuspended.template get<Level>()) return false;
        _instanceSuspended.template set<Level>();
        return _handler.contextMgr().forEachContextRow([this](ContextRowT& row) { return suspend(row); });
    }

    // False when the level was clear; else clears it and resumes every row
    // that may cross: false then when a row could not be resumed.
    template <class Level>
    bool unsuspendInstance()
    {
        QV_LOG(QVLog::Debug) << "unsuspending instance" << QVLog::send;
        if (!_instanceSuspended.template get<Level>()) return false;
        _instanceSuspended.template reset<Level>();
        return resumeAll();
    }

    // Every row, also after one that fails; true when none failed.
    bool resumeAll()
    {
        bool all = true;
        _handler.contextMgr().forEachContextRow([this, &all](ContextRowT& row) {
            all = resume(row) && all;
            return true;
        });
        return all;
    }

    bool suspend(ContextRowT& row)
    {
        row.matcher().context().setSuspended(true);
        return true;
    }

    // Unlocks and re-matches a locked row that may cross. False for a row
    // without product data, which stays locked.
    bool resume(ContextRowT& row)
    {
        const kre::product::ProductPtr product = row.productPtr();
        if (!product.isValid()) {
            resumeFailed(row);
            return false;
        }
        _resumeFailedSymbols.erase(row.mdSymbol());
        if (!isAvailable(*product) || !row.matcher().context().suspended()) return true;
        row.matcher().context().setSuspended(false);
        CrossPair* first = nullptr;
        CrossPair* last = nullptr;
        row.matcher().submitUnlockBook(first, last, ResumeAdminCommand.c_str(), nullptr);
        _handler.orderMgr().processCrossPairs(first, last);
        return true;
    }

    // True when the symbol was newly suspended (its book locked).
    bool suspendSymbol(const kre::product::Data& product)
    {
        ContextRowT* row = _handler.contextMgr().findContextRow(product);
        if (row == nullptr) return false;
        if (!_suspendedSymbols.insert(product.mdSymbol().std()).second) return false;
        row->matcher().context().setSuspended(true);
        return true;
    }

    bool isAvailable(const kre::product::Data& product) const
    {
        if (_instanceSuspended.any()) return false;
        return _suspendedSymbols.find_equivalent(product.mdSymbol().std()) == _suspendedSymbols.end();
    }

    const Bits& instanceSuspended() const noexcept { return _instanceSuspended; }
    Bits& instanceSuspended() noexcept { return _instanceSuspended; }
    SuspendedSymbols& suspendedSymbols() noexcept { return _suspendedSymbols; }
    const SuspendedSymbols& suspendedSymbols() const noexcept { return _suspendedSymbols; }
    // Symbols of rows that stayed locked for want of product data.
    const std::set<std::string>& resumeFailedSymbols() const noexcept { return _resumeFailedSymbols; }
    kre::app::core::admin::AdminOptions& resumeAdminOptions() noexcept { return _resumeAdminOptions; }
    kre::app::core::admin::AdminOptions& suspendAdminOptions() noexcept { return _suspendAdminOptions; }
    Handler& handler() noexcept { return _handler; }

private:
    void resumeFailed(const ContextRowT& row)
    {
        _resumeFailedSymbols.insert(row.mdSymbol());
        using namespace kre::app::proc;
        const alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "MarketStateResumeFailed",
                                          _handler.instanceID(),
                                          "No product data for mdSymbol {" + row.mdSymbol() +
                                              "}: its book stays suspended",
                                          Constants::NO_DOC_LINK);
        Manager::instance().publish(Message::Major, id, SensorType(SensorTypeTraits::Business));
    }

    Bits _instanceSuspended;
    SuspendedSymbols _suspendedSymbols;
    Handler& _handler;
    kre::app::core::admin::AdminOptions _resumeAdminOptions;
    kre::app::core::admin::AdminOptions _suspendAdminOptions;
    std::set<std::string> _resumeFailedSymbols;
};

}
