// The restart recovery's command "disp_symbols_awaiting_data", run on the
// handler's thread against the symbols its start still waits for.
#include <kre/zarnEngine/endpointOM/RecoveryMgr.h>

#include <kre/writer/DynamicWritable.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>

namespace kre::pool::OM {

template <class MatcherT>
bool RecoveryMgr<MatcherT>::addWaitingSymbolsOptions()
{
    using namespace kre::app::core::admin;
    return _waitingSymbolsOptions.template addOption<std::string>(
        RWCString(Format),
        RWCString("format the output, e.g. (csv, xml, perl, table, pretty, terse). table is default format."),
        optional::yes, positional::no);
}

template <class MatcherT>
admin::NonAggAdminResult RecoveryMgr<MatcherT>::waitingSymbolsAdmin(const std::string&, const QVAdminCommandArgList& args)
{
    _orderMgr.transactionStart();
    const std::string details = _waitingSymbolsOptions.details().std();
    kre::app::core::admin::AdminArgs parsed(&_waitingSymbolsOptions);
    RWCString parseError;
    if (!parsed.parse(args, parseError)) return admin::Message(parseError.std() + details, admin::Message::Error);
    if (parsed.isHelp()) return admin::Message(details, admin::Message::Error);
    std::string format = "table";
    std::string given;
    if (parsed.getValue(RWCString(Format), given)) format = given;
    WriterUtil::WriterPtr writer = WriterUtil::getWriter(format);
    if (!writer.isValid()) return admin::Message("Format " + format + " not supported.", admin::Message::Error);
    WriterUtil::initializeWriterForMultiObjects(writer, {header::Symbol}, "Symbols");
    kre::writer::Writer& out = writer->getWriter();
    for (const std::string& symbol : _waiting) {
        kre::writer::DynamicWritable record(header::Symbol);
        record.addField(
            kre::writer::makeFieldNameValuePairPtr<std::string>(symbol, false, header::Symbol.c_str(), "colVal_"));
        out.startObject(record.name());
        for (const std::string& key : record.keys()) record.writeField(out, key);
        out.endObject();
    }
    return admin::NonAggAdminResult(writer);
}

template bool RecoveryMgr<MatcherUS>::addWaitingSymbolsOptions();
template admin::NonAggAdminResult RecoveryMgr<MatcherUS>::waitingSymbolsAdmin(const std::string&,
                                                                             const QVAdminCommandArgList&);

}
