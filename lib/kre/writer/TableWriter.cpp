#include <kre/writer/TableWriter.h>

#include <algorithm>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const TableWriter::ClassName = "TableWriter";

extern const bool tableWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    TableWriter::ClassName, WriterFactory::DefaultCreator<TableWriter>::value());

TableWriter::TableWriter() : ColumnWriter(config::tableWriterCfg) {}

TableWriter::~TableWriter() = default;

std::string TableWriter::asString() const
{
    const std::vector<std::string>& columns = _columns.names();
    if (columns.empty()) return std::string();
    const auto cellOf = [this](const Record& record, const std::string& column) {
        const FieldValue* v = record.find(column);
        std::string text = v ? v->text : std::string();
        for (char& c : text)
            if (c == '\n' || c == '\r' || c == _cfg._recordDelim) c = ' ';
        return text;
    };
    std::vector<size_t> widths;
    for (const std::string& column : columns) widths.push_back(column.size());
    for (const Record& record : records())
        for (size_t i = 0; i < columns.size(); ++i) widths[i] = std::max(widths[i], cellOf(record, columns[i]).size());

    std::string out;
    auto line = [&](auto&& textOf) {
        const size_t start = out.size();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out += "  ";
            const std::string text = textOf(i);
            out += text;
            out.append(widths[i] - text.size(), ' ');
        }
        const size_t end = out.find_last_not_of(' ');
        out.resize(end == std::string::npos || end < start ? start : end + 1);
        out += _cfg._recordDelim;
    };
    line([&](size_t i) { return columns[i]; });
    line([&](size_t i) { return std::string(widths[i], '-'); });
    for (const Record& record : records()) line([&](size_t i) { return cellOf(record, columns[i]); });
    return out;
}

}
