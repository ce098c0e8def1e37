#include <kre/zarnEngine/endpointOM/WriterUtil.h>

#include <memory>

#include <QVBase/QVSingleton.h>
#include <kre/writer/Assertion.h>
#include <kre/writer/WriterContext.h>

namespace kre::pool::OM {

WriterUtil::Aliases WriterUtil::_aliases(16);

class AliaseInitializer {
public:
    AliaseInitializer()
    {
        const char* const aliases[][2] = {{"pretty", "PrettyWriter"}, {"xml", "DomWriter"},
                                          {"csv", "CsvWriter"},       {"perl", "PerlWriter"},
                                          {"terse", "TerseWriter"},   {"table", "TableWriter"},
                                          {"json", "JsonWriter"}};
        for (const auto& alias : aliases) WriterUtil::_aliases.insert({alias[0], alias[1]});
    }
};

// After _aliases, which this unit defines first.
static const AliaseInitializer aliaseInitializer;

WriterUtil::WriterPtr WriterUtil::getWriter(const std::string& name)
{
    const WriterFactory& factory = QVSingleton<WriterFactory>::instance();
    std::unique_ptr<kre::writer::StrStreamWriter> writer(factory.allocate(name));
    if (!writer) {
        const auto alias = _aliases.find(name);
        if (alias != _aliases.end()) writer.reset(factory.allocate(alias->second));
    }
    if (!writer) return WriterPtr();
    // Held here until the pointer has its count cell.
    WriterPtr result(writer.get(), QVExplicitInit());
    writer.release();
    return result;
}

const std::string& WriterUtil::formats()
{
    static const std::string text = "[-format pretty|xml|table|csv|perl|terse|json]";
    return text;
}

bool WriterUtil::initializeWriterForMultiObjects(WriterPtr& writer, const std::vector<std::string>& columns,
                                                 const std::string& resultID)
{
    KRE_WRITER_ASSERT(writer);
    namespace config = kre::writer::config;
    kre::writer::WriterContext context;
    auto& csv = context.field(config::csvWriterCfg);
    csv._columns = columns;
    csv._headerType = kre::writer::CsvWriterCfg::HeaderOff;
    context.field(config::tableWriterCfg)._columns = columns;
    auto& perl = context.field(config::perlWriterCfg);
    perl._writeAsList = true;
    perl._noOpenDelim = true;
    context.field(config::streamableDomWriterCfg)._rootElementName = resultID;
    return writer->initialize(context);
}

}
