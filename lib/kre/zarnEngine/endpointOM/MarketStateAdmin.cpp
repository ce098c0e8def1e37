// The market-state commands of one engine handler: "mkt_state_status",
// "mkt_state_suspend" and "mkt_state_resume", run on the handler's thread
// against its own levels, symbols and books.
#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>

#include <vector>

#include <kre/writer/DynamicWritable.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <kre/zarnEngine/endpointOM/AdminCommandArgs.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/ProductLookup.h>
#include <kre/zarnEngine/endpointOM/USPoolHandler.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>

namespace kre::pool::OM {

namespace {

namespace declare = kre::app::core::admin;

std::string levelName(int level) { return SuspendCriteria(level).asString(); }

// The market-data symbol a row answers for.
template <class Row>
std::string symbolOf(const Row& row)
{
    return row.productPtr().isValid() ? row.productPtr()->mdSymbol().std() : row.mdSymbol();
}

void addText(kre::writer::DynamicWritable& record, const std::string& name, const std::string& value)
{
    record.addField(kre::writer::makeFieldNameValuePairPtr<std::string>(value, false, name.c_str(), "colVal_"));
}

void writeRecord(WriterUtil::WriterPtr& writer, const kre::writer::DynamicWritable& record)
{
    kre::writer::Writer& out = writer->getWriter();
    out.startObject(record.name());
    for (const std::string& key : record.keys()) record.writeField(out, key);
    out.endObject();
}

}

template <class MatcherT>
void MarketStateMgr<MatcherT>::addAdminCommands()
{
    addOptionsForAdmin(_resumeAdminOptions);
    addOptionsForAdmin(_suspendAdminOptions);
    _resumeAdminOptions.addOption<std::string>(RWCString("l," + MarketStateLvl), RWCString(ResumeAdminLvlUsage),
                                               declare::optional::yes, declare::positional::no);
    const WLTHandler::AdminFunctionMgrPtr functions = _handler.wltAdminFunctionMgrPtr();
    if (!functions) return;
    functions->addAdminCommand(
        wlt::command = ResumeAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return resumeAdmin(c, a); },
        wlt::usage = ResumeAdminUsage, wlt::detail = _resumeAdminOptions.details(),
        wlt::aggregator = admin::multiHandlersAgg);
    functions->addAdminCommand(
        wlt::command = SuspendAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return suspendAdmin(c, a); },
        wlt::usage = SuspendAdminUsage, wlt::detail = _suspendAdminOptions.details(),
        wlt::aggregator = admin::multiHandlersAgg);
    functions->addAdminCommand(
        wlt::command = StatusAdminCommand,
        wlt::function = [this](const std::string& c, const QVAdminCommandArgList& a) { return statusAdmin(c, a); },
        wlt::usage = StatusAdminUsage, wlt::detail = StatusAdminUsage, wlt::aggregator = admin::nonAggAggregator);
}

template <class MatcherT>
void MarketStateMgr<MatcherT>::addOptionsForAdmin(AdminOptions& options)
{
    options.addFlag(RWCString(Instance), RWCString("suspend the whole instance"));
    options.addMultipleOptions<std::string>(RWCString(MDSymbol), RWCString("--mdSymbol ibm.n goog.q"),
                                            declare::optional::yes);
}

template <class MatcherT>
bool MarketStateMgr<MatcherT>::processAdminOptions(AdminArgs& parsed, const QVAdminCommandArgList& args,
                                                   Request& request, std::string& error, bool resume)
{
    if (args.empty()) return false;
    const RWCString level(MarketStateLvl);
    const bool instance = parsed.getFlag(RWCString(Instance));
    if (instance) {
        request.first = SuspendCriteria(SuspendCriteriaTraits::InstanceSuspended);
        std::string name;
        if (resume && parsed.getValue(level, name)) {
            request.first = SuspendCriteria(name);
            if (!request.first.isValid()) {
                error = "unknown instance level";
                return false;
            }
        }
    }
    std::vector<std::string> symbols;
    if (parsed.getMultipleValues(RWCString(MDSymbol), symbols)) {
        if (instance) return false;
        std::string name;
        if (parsed.getValue(level, name)) {
            error = MarketStateLvl + " option only available for instance level";
            return false;
        }
        request.first = SuspendCriteria(SuspendCriteriaTraits::MDSymbol);
        for (const std::string& symbol : symbols) {
            const kre::product::ProductPtr product = getProductByMDSymbol(symbol, false);
            if (!product.isValid()) {
                error = "MDSymbol " + symbol + " is either invalid " + "or not available in product cache." + "\n";
                return false;
            }
            request.second.push_back(product);
        }
    }
    return true;
}

template <class MatcherT>
bool MarketStateMgr<MatcherT>::prepareRequest(AdminOptions& options, const QVAdminCommandArgList& args, bool resume,
                                              Request& request, std::string& reply)
{
    _handler.orderMgr().transactionStart();
    AdminArgs parsed(&options);
    if (!admin::parseCommandArgs(parsed, options, args, reply)) return false;
    std::string error;
    if (!processAdminOptions(parsed, args, request, error, resume)) {
        reply = error.empty() ? (resume ? ResumeAdminUsage : SuspendAdminUsage) : error;
        return false;
    }
    return true;
}

template <class MatcherT>
std::string MarketStateMgr<MatcherT>::suspendAdmin(const std::string&, const QVAdminCommandArgList& args)
{
    Request request(SuspendCriteria(), {});
    std::string reply;
    if (!prepareRequest(_suspendAdminOptions, args, false, request, reply)) return reply;
    AnswerStream out;
    switch (request.first.value()) {
    case SuspendCriteriaTraits::InstanceSuspended:
        if (_instanceSuspended.template get<instanceState::suspended>()) {
            out << std::string("Instance already suspended");
            break;
        }
        _instanceSuspended.template set<instanceState::suspended>();
        out << std::string("Instance suspended");
        _handler.contextMgr().forEachContextRow([this](ContextRowT& row) { return suspend(row); });
        break;
    case SuspendCriteriaTraits::MDSymbol:
        for (const kre::product::ProductPtr& product : request.second) {
            ContextRowT* row = _handler.contextMgr().findContextRow(*product);
            // The handler that owns the symbol answers for it.
            if (row == nullptr) continue;
            const std::string symbol = symbolOf(*row);
            if (_suspendedSymbols.insert(symbol).second) {
                out << "Symbol " + symbol + " suspended\n";
                suspend(*row);
            } else {
                out << "Symbol " + symbol + " already suspended\n";
            }
        }
        break;
    default:
        return SuspendAdminUsage;
    }
    return out.asString();
}

template <class MatcherT>
bool MarketStateMgr<MatcherT>::clearLevel(int level)
{
    const auto clear = [this](auto bit) {
        using Level = decltype(bit);
        if (!_instanceSuspended.template get<Level>()) return false;
        _instanceSuspended.template reset<Level>();
        return true;
    };
    switch (level) {
    case SuspendCriteriaTraits::InstanceSuspended: return clear(instanceState::suspended());
    case SuspendCriteriaTraits::MarketClosed: return clear(instanceState::mkt_closed());
    case SuspendCriteriaTraits::FilterConnError: return clear(instanceState::filter_conn());
    case SuspendCriteriaTraits::ExegyConnError: return clear(instanceState::exegy_conn());
    case SuspendCriteriaTraits::MessageSendFailure: return clear(instanceState::msg_send_failed());
    default: return false;
    }
}

// A locked row is named with its reason instead of a bare error, so that
// the operator knows which books still do not cross; a symbol suspended by
// the operator is locked for that reason already.
template <class MatcherT>
void MarketStateMgr<MatcherT>::writeResumeFailures(AnswerStream& out) const
{
    for (const std::string& symbol : _resumeFailedSymbols)
        if (_suspendedSymbols.find_equivalent(symbol) == _suspendedSymbols.end())
            out << "\nSymbol " + symbol + " still suspended: " + header::NoProductData;
}

template <class MatcherT>
std::string MarketStateMgr<MatcherT>::resumeAdmin(const std::string&, const QVAdminCommandArgList& args)
{
    Request request(SuspendCriteria(), {});
    std::string reply;
    if (!prepareRequest(_resumeAdminOptions, args, true, request, reply)) return reply;
    AnswerStream out;
    const int criterion = request.first.value();
    if (criterion >= SuspendCriteriaTraits::InstanceSuspended && criterion <= SuspendCriteriaTraits::MessageSendFailure) {
        if (!clearLevel(criterion)) {
            out << "Instance already resumed for " + levelName(criterion);
            return out.asString();
        }
        out << "Instance resumed [" + levelName(criterion) + "]";
        if (_instanceSuspended.any())
            out << " - still unavailable due to " + _instanceSuspended.to_string();
        else if (!resumeAll())
            writeResumeFailures(out);
        return out.asString();
    }
    if (criterion != SuspendCriteriaTraits::MDSymbol) return ResumeAdminUsage;
    for (const kre::product::ProductPtr& product : request.second) {
        ContextRowT* row = _handler.contextMgr().findContextRow(*product);
        if (row == nullptr) continue;
        const std::string symbol = symbolOf(*row);
        if (_suspendedSymbols.erase(symbol) == 0) {
            out << "Symbol " + symbol + " already resumed\n";
            continue;
        }
        // A row that cannot be resumed stays locked and is named; the
        // products after it are still resumed.
        if (resume(*row))
            out << "Symbol " + symbol + " resumed\n";
        else
            out << "Symbol " + symbol + " still suspended: " + header::NoProductData + "\n";
    }
    return out.asString();
}

template <class MatcherT>
admin::NonAggAdminResult MarketStateMgr<MatcherT>::statusAdmin(const std::string&, const QVAdminCommandArgList&)
{
    _handler.orderMgr().transactionStart();
    WriterUtil::WriterPtr writer = WriterUtil::getWriter("table");
    if (!writer.isValid()) return admin::Message("Table writer not found", admin::Message::Error);
    WriterUtil::initializeWriterForMultiObjects(
        writer, {header::Level, header::Symbol, header::State, header::Reason, header::Handler}, "Results");
    // Every handler shows its own levels, under its instance id.
    {
        kre::writer::DynamicWritable record("Result");
        addText(record, header::Level, header::Instance);
        if (_instanceSuspended.any()) {
            addText(record, header::State, header::UNAVAILABLE);
            addText(record, header::Reason, _instanceSuspended.to_string());
        } else {
            addText(record, header::State, header::ACTIVE);
        }
        record.addField(kre::writer::makeFieldNameValuePairPtr<int>(_handler.instanceID(), false,
                                                                    header::Handler.c_str(), "colVal_"));
        writeRecord(writer, record);
    }
    const auto symbolRow = [&writer](const std::string& symbol, const std::string* reason) {
        kre::writer::DynamicWritable record("Result");
        addText(record, header::State, header::SUSPENDED);
        addText(record, header::Symbol, symbol);
        addText(record, header::Level, header::MDSymbol);
        if (reason != nullptr) addText(record, header::Reason, *reason);
        writeRecord(writer, record);
    };
    for (const std::string& symbol : _suspendedSymbols) symbolRow(symbol, nullptr);
    // Books that stayed locked when they should have resumed.
    for (const std::string& symbol : _resumeFailedSymbols)
        if (_suspendedSymbols.find_equivalent(symbol) == _suspendedSymbols.end())
            symbolRow(symbol, &header::NoProductData);
    return admin::NonAggAdminResult(writer);
}

template void MarketStateMgr<MatcherUS>::addAdminCommands();
template void MarketStateMgr<MatcherUS>::addOptionsForAdmin(AdminOptions&);
template bool MarketStateMgr<MatcherUS>::processAdminOptions(AdminArgs&, const QVAdminCommandArgList&, Request&,
                                                             std::string&, bool);
template std::string MarketStateMgr<MatcherUS>::suspendAdmin(const std::string&, const QVAdminCommandArgList&);
template std::string MarketStateMgr<MatcherUS>::resumeAdmin(const std::string&, const QVAdminCommandArgList&);
template admin::NonAggAdminResult MarketStateMgr<MatcherUS>::statusAdmin(const std::string&,
                                                                        const QVAdminCommandArgList&);

}
