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
// The three market-state commands are members too (their bodies are in
// MarketStateAdmin.cpp); they exist on the handler only once its recovery
// has completed.
//
// One thread: the owning handler's dispatcher.
#include <set>
#include <string>
#include <utility>

#include <boost/noncopyable.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVHashSet.h>
#include <QVTools/QVAdminCommandArgList.h>
#include <QVTools/QVMemoryStream.h>
#include <ZV/utility/core/EnumT.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <app/base/ProcAlert.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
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

// The level names as the commands print them.
extern const std::string MarketStateLvlSuspended;  // "suspended"
extern const std::string MarketStateLvlMktClosed;  // "mkt_closed"
extern const std::string MarketStateLvlFilter;     // "filter_conn"
extern const std::string MarketStateLvlExegy;      // "exegy_conn"
extern const std::string MarketStateLvlMsgSend;    // "msg_send_failed"

// Columns and values of the status table.
namespace header {
extern const std::string Level;        // "Level"
extern const std::string Symbol;       // "Symbol"
extern const std::string State;        // "State"
extern const std::string Reason;       // "Reason"
extern const std::string Handler;      // "Handler": the instance id, on the Instance row
extern const std::string Instance;     // "Instance"
extern const std::string MDSymbol;     // "MDSymbol"
extern const std::string ACTIVE;       // "ACTIVE"
extern const std::string UNAVAILABLE;  // "UNAVAILABLE"
extern const std::string SUSPENDED;    // "SUSPENDED"
extern const std::string NoProductData;  // "no product data": why a book stayed locked
}

extern const std::string StatusAdminUsage;     // "Usage: mkt_state_status"
extern const std::string SuspendAdminUsage;    // "Usage: mkt_state_suspend {--instance | --mdSymbol [v1 v2 v3 ..]}"
extern const std::string ResumeAdminLvlUsage;  // the levels "-l" takes
extern const std::string ResumeAdminUsage;     // "Usage: mkt_state_resume {...} (-l,--level ...)"

template <class MatcherT>
class PoolHandler;

template <class MatcherT>
class MarketStateMgr : boost::noncopyable {
public:
    using Handler = PoolHandler<MatcherT>;
    using ContextRowT = ContextRow<MatcherT>;
    using Bits = instanceState::Bits;
    using SuspendedSymbols = QVDefaultHashSet<std::string>;
    using AdminOptions = kre::app::core::admin::AdminOptions;
    using AdminArgs = kre::app::core::admin::AdminArgs;
    // What a suspend or resume request acts on: a level (or MDSymbol) and
    // the products it names, in command-line order.
    using Request = std::pair<SuspendCriteria, QVFastList<kre::product::ProductPtr>>;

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

    // The commands, registered on the handler's administration-function
    // manager: called when the handler's recovery has completed.
    void addAdminCommands();
    void addOptionsForAdmin(AdminOptions& options);
    // False for a request that names nothing to act on, or names it wrongly
    // (the reason in `error` then, else the usage applies).
    bool processAdminOptions(AdminArgs& parsed, const QVAdminCommandArgList& args, Request& request,
                             std::string& error, bool resume);
    std::string suspendAdmin(const std::string& command, const QVAdminCommandArgList& args);
    std::string resumeAdmin(const std::string& command, const QVAdminCommandArgList& args);
    admin::NonAggAdminResult statusAdmin(const std::string& command, const QVAdminCommandArgList& args);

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
    // The parse, help and usage steps both commands share; false with the
    // reply in `reply` when the request is not to be carried out.
    bool prepareRequest(AdminOptions& options, const QVAdminCommandArgList& args, bool resume, Request& request,
                        std::string& reply);
    // Clears the level of that value (0 to 4); true when it was set.
    bool clearLevel(int level);
    using AnswerStream = QVMemoryBufferOStrStream<8192>;
    // A line for each row that stayed locked for want of product data.
    void writeResumeFailures(AnswerStream& out) const;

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
