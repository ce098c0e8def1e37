// The book commands' bodies, run on the handler's thread against its own
// rows: "disp_book", "trigger_cross" and "toggle_vexo".
#include <kre/zarnEngine/endpointOM/MatcherAdminMgr.h>

#include <sstream>
#include <vector>

#include <ZV/utility/core/ProbeSite.h>
#include <ZV/utility/core/StringConverter.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <kre/zarnEngine/endpointOM/AdminCommandArgs.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/PgoAdmin.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <product/FilterCriteria.h>
#include <product/Manager.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

namespace {

namespace declare = kre::app::core::admin;

const std::string ToggleVexoUsage = "toggle_vexo [start|stop]";
const std::string ToggleVexoDetail = "vexa probes that indicate start / stop of test";

// The operator's marks of a test: an outside profiler may act on them.
void markTestStart()
{
    ZV_PROBE_SITE(ZV_PROBE_TestStart_Begin);
    ZV_PROBE_SITE(ZV_PROBE_TestStart_End);
}
void markTestStop()
{
    ZV_PROBE_SITE(ZV_PROBE_TestStop_Begin);
    ZV_PROBE_SITE(ZV_PROBE_TestStop_End);
}

// "start" or "stop" alone, exactly: the probes passed and true.
bool testMark(const QVAdminCommandArgList& args, std::string& word)
{
    if (args.size() != 1) return false;
    if (args[0] == "start")
        markTestStart();
    else if (args[0] == "stop")
        markTestStop();
    else
        return false;
    word = args[0];
    return true;
}

}

template <class MatcherT>
bool MatcherAdminMgr<MatcherT>::addBookOptions(AdminOptions& options)
{
    return options.addOption<std::string>(RWCString(MDExch), RWCString("--mdExch q"), declare::optional::yes,
                                          declare::positional::no) &&
           options.addMultipleOptions<std::string>(RWCString(MDSymbol), RWCString("--mdSymbol ibm.n goog.q"),
                                                   declare::optional::yes);
}

template <class MatcherT>
bool MatcherAdminMgr<MatcherT>::initialize()
{
    if (!addTriggerCrossOptions()) {
        QV_LOG(QVLog::Error) << "Could not add options for trigger_cross admin" << QVLog::send;
        return false;
    }
    if (!addDispBookOptions()) {
        QV_LOG(QVLog::Error) << "Could not add options for disp_book admin" << QVLog::send;
        return false;
    }
    const WLTHandler::AdminFunctionMgrPtr functions = _handler.wltAdminFunctionMgrPtr();
    if (!functions) return true;
    registerPgoAdminFunctions(*functions, &admin::multiHandlersAgg);
    functions->addAdminCommand(
        wlt::command = ToggleVexoAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return toggleVexo(c, a); },
        wlt::usage = ToggleVexoUsage, wlt::detail = RWCString(ToggleVexoDetail),
        wlt::aggregator = admin::multiHandlersAgg);
    functions->addAdminCommand(
        wlt::command = TriggerCrossAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return triggerCross(c, a); },
        wlt::usage = TriggerCrossAdminUsage, wlt::detail = _triggerCrossOptions.details(),
        wlt::aggregator = admin::multiHandlersAgg);
    functions->addAdminCommand(
        wlt::command = DispBookAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return dispBook(c, a); },
        wlt::usage = DispBookAdminUsage, wlt::detail = _dispBookOptions.details(),
        wlt::aggregator = admin::multiHandlersAgg);
    return true;
}

template <class MatcherT>
bool MatcherAdminMgr<MatcherT>::processAdminOptions(const AdminArgs& adminArgs_, const QVAdminCommandArgList& args_,
                                                    ProductPtrs& productPtrs_, std::string& error_) const
{
    if (args_.empty()) return false;
    std::string exchange;
    const bool byExchange = adminArgs_.getValue(RWCString(MDExch), exchange);
    std::vector<std::string> symbols;
    const bool bySymbol = adminArgs_.getMultipleValues(RWCString(MDSymbol), symbols);
    if (byExchange && bySymbol) return false;
    if (!byExchange) {
        // Every symbol is checked before any is used.
        for (const std::string& symbol : symbols) {
            kre::product::ProductPtr product = getProductByMDSymbol(symbol, false);
            if (!product.isValid()) {
                error_ = "Error : MDSymbol " + symbol + " is either invalid " +
                         "or not available in product cache. Operation aborted.\n";
                return false;
            }
            productPtrs_.push_back(product);
        }
        return true;
    }
    kre::product::FilterCriteria criteria;
    criteria.add(kre::product::StringCriterion::make(
        kre::product::AttributeEnum(kre::product::AttributeEnumTraits::MdExchange), exchange));
    if (!kre::product::Manager::instance().getProduct(criteria, productPtrs_, false)) {
        error_ = "Error : MDExch " + exchange + " is either invalid " +
                 "or not available in product cache. Operation aborted.\n";
        return false;
    }
    return true;
}

template <class MatcherT>
bool MatcherAdminMgr<MatcherT>::openCommand(AdminOptions& options, const std::string& usage,
                                            const QVAdminCommandArgList& args, ProductPtrs& products,
                                            std::string& reply) const
{
    AdminArgs parsed(&options);
    if (!admin::parseCommandArgs(parsed, options, args, reply)) return false;
    std::string error;
    if (!processAdminOptions(parsed, args, products, error)) {
        reply = error.empty() ? usage : error;
        return false;
    }
    return true;
}

template <class MatcherT>
std::string MatcherAdminMgr<MatcherT>::dispBook(const std::string&, const QVAdminCommandArgList& args)
{
    _handler.orderMgr().transactionStart();
    ProductPtrs products;
    std::string reply;
    if (!openCommand(_dispBookOptions, DispBookAdminUsage, args, products, reply)) return reply;
    std::ostringstream out;
    for (const auto& product : products) {
        // A symbol of another handler has no row here.
        auto* row = _handler.contextMgr().findContextRow(*product);
        if (row == nullptr) continue;
        out << "Book for " << product->mdSymbol().std() << ":\n\n";
        row->matcher().logBook(out);
    }
    return out.str();
}

template <class MatcherT>
std::string MatcherAdminMgr<MatcherT>::triggerCross(const std::string&, const QVAdminCommandArgList& args)
{
    _handler.orderMgr().transactionStart();
    std::string word;
    if (testMark(args, word)) return word;
    ProductPtrs products;
    std::string reply;
    if (!openCommand(_triggerCrossOptions, TriggerCrossAdminUsage, args, products, reply)) return reply;
    const std::string reason = TriggerCrossAdminCommand + " admin";
    typename MatcherT::LogStream out;
    for (const auto& product : products) {
        auto* row = _handler.contextMgr().findContextRow(*product);
        if (row == nullptr) continue;
        MatcherT& matcher = row->matcher();
        const std::string symbol = product->mdSymbol().std();
        if (matcher.context().suspended()) {
            out << "Skipping " << symbol << ", symbol is suspended." << "\n";
            continue;
        }
        out << "Triggering crossing round for " << symbol << ":\n\n";
        CrossPair* first = nullptr;
        CrossPair* last = nullptr;
        matcher.submitUnlockBook(first, last, reason.c_str(), &out);
        _handler.orderMgr().processCrossPairs(first, last);
    }
    return out.asString();
}

template <class MatcherT>
std::string MatcherAdminMgr<MatcherT>::toggleVexo(const std::string&, const QVAdminCommandArgList& args)
{
    std::string word;
    return testMark(args, word) ? "OK" : "Invalid usage";
}

template class MatcherAdminMgr<MatcherUS>;

}
