#include <kre/writer/CsvWriter.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const CsvWriter::ClassName = "CsvWriter";

extern const bool csvWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    CsvWriter::ClassName, WriterFactory::DefaultCreator<CsvWriter>::value());

namespace {

void appendQuoted(std::string& out, const std::string& text, const std::string& delim)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!delim.empty() && text.find(delim) != std::string::npos) ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' ||
                                          text.back() == '\t'));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}

CsvWriter::CsvWriter() : ColumnWriter(config::csvWriterCfg) {}

CsvWriter::~CsvWriter() = default;

std::string CsvWriter::asString() const
{
    const std::vector<std::string>& columns = _columns.names();
    if (columns.empty()) return std::string();
    const std::string delim = _cfg._recordDelim.empty() ? std::string("\n") : _cfg._recordDelim;
    std::string out;
    auto line = [&](auto&& textOf) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out += ',';
            appendQuoted(out, textOf(i), delim);
        }
        out += delim;
    };
    const bool header = _cfg._headerType == CsvWriterCfg::HeaderOn ||
                        (_cfg._headerType == CsvWriterCfg::HeaderAuto && !records().empty());
    if (header) line([&](size_t i) { return columns[i]; });
    for (const Record& record : records())
        line([&](size_t i) {
            const FieldValue* v = record.find(columns[i]);
            return v ? v->text : std::string();
        });
    return out;
}

}
