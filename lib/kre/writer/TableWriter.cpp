#include <kre/writer/TableWriter.h>

#include <algorithm>
#include <charconv>

#include <QVBase/QVSingleton.h>
#include <ZV/utility/core/EnumBase.h>
#include <kre/writer/Assertion.h>
#include <kre/writer/WriterContext.h>
#include <kre/writer/WriterFactory.h>
#include <rw/RWDateTime.h>

namespace kre::writer {

const char* const TableWriter::ClassName = "TableWriter";

extern const bool tableWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    TableWriter::ClassName, WriterFactory::DefaultCreator<TableWriter>::value());

namespace {

template <class T>
std::string shortest(T value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

const std::string* valueOf(const std::vector<std::pair<std::string, std::string>>& row, const std::string& column)
{
    for (const auto& field : row)
        if (field.first == column) return &field.second;
    return nullptr;
}

}

TableWriter::TableWriter() : _sink(*this) {}

TableWriter::~TableWriter() = default;

bool TableWriter::initialize(const WriterContext& context)
{
    _recordDelim = '\n';
    _fixedColumns = false;
    _columns.clear();
    _rows.clear();
    _sink.reset();
    using Value = qorv::DynamicFieldValueT<config::WriterContext_tableWriterCfgTraits>;
    const auto set = context.getValue(config::tableWriterCfg);
    if (const auto* cfg = dynamic_cast<const Value*>(set.get())) {
        _recordDelim = cfg->value._recordDelim;
        for (const std::string& column : cfg->value._columns) addColumn(column);
        _fixedColumns = !_columns.empty();
    }
    return true;
}

std::string TableWriter::asString() const
{
    if (_columns.empty()) return std::string();
    std::vector<size_t> widths;
    for (const std::string& column : _columns) widths.push_back(column.size());
    for (const Row& row : _rows)
        for (size_t i = 0; i < _columns.size(); ++i)
            if (const std::string* v = valueOf(row, _columns[i])) widths[i] = std::max(widths[i], v->size());

    std::string out;
    auto line = [&](auto&& cellOf) {
        const size_t start = out.size();
        for (size_t i = 0; i < _columns.size(); ++i) {
            if (i > 0) out += "  ";
            const std::string text = cellOf(i);
            out += text;
            out.append(widths[i] - text.size(), ' ');
        }
        const size_t end = out.find_last_not_of(' ');
        out.resize(end == std::string::npos || end < start ? start : end + 1);
        out += _recordDelim;
    };
    line([&](size_t i) { return _columns[i]; });
    line([&](size_t i) { return std::string(widths[i], '-'); });
    for (const Row& row : _rows)
        line([&](size_t i) {
            const std::string* v = valueOf(row, _columns[i]);
            return v ? *v : std::string();
        });
    return out;
}

void TableWriter::adopt(StrStreamWriter& other)
{
    auto* table = dynamic_cast<TableWriter*>(&other);
    KRE_WRITER_ASSERT(table != nullptr);
    if (table == this) return;
    for (const std::string& column : table->_columns) addColumn(column);
    for (const Row& row : table->_rows) _rows.push_back(row);
}

void TableWriter::addColumn(const std::string& name)
{
    if (std::find(_columns.begin(), _columns.end(), name) == _columns.end()) _columns.push_back(name);
}

void TableWriter::addRow(Row row)
{
    if (!_fixedColumns)
        for (const auto& field : row) addColumn(field.first);
    _rows.push_back(std::move(row));
}

// ------------------------------------------------------------------ the sink

void TableWriter::Sink::reset()
{
    _inRecord = false;
    _fieldOpen = false;
    _field.clear();
    _row.clear();
}

void TableWriter::Sink::cell(std::string value)
{
    KRE_WRITER_ASSERT(_fieldOpen);
    _fieldOpen = false;
    if (valueOf(_row, _field) != nullptr) return;
    for (char& c : value)
        if (c == '\n' || c == '\r' || c == _table._recordDelim) c = ' ';
    _row.emplace_back(_field, std::move(value));
}

void TableWriter::Sink::putValue(bool value) { cell(value ? "true" : "false"); }
void TableWriter::Sink::putValue(char value) { cell(std::string(1, value)); }
void TableWriter::Sink::putValue(unsigned char value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(short value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(int value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(long value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(unsigned short value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(unsigned int value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(unsigned long value) { cell(std::to_string(value)); }
void TableWriter::Sink::putValue(float value) { cell(shortest(value)); }
void TableWriter::Sink::putValue(double value) { cell(shortest(value)); }
void TableWriter::Sink::putValue(const std::string& value) { cell(value); }
void TableWriter::Sink::putValue(const RWDateTime& value) { cell(value.asString(RWDateTime::iso8601).std()); }
void TableWriter::Sink::putValue(const kre::utility::EnumBase& value) { cell(value.asString()); }

void TableWriter::Sink::putValue(const ZVFixTagValueGroup&)
{
    throw Assertion("FIX group value", __FILE__, __LINE__, "a table cell holds no FIX group");
}
void TableWriter::Sink::putValue(const kre::fix::bin::TagValueGroup&)
{
    throw Assertion("FIX message value", __FILE__, __LINE__, "a table cell holds no FIX message");
}
void TableWriter::Sink::putValue(const ZVFixTag&)
{
    throw Assertion("FIX tag value", __FILE__, __LINE__, "a table cell holds no FIX tag");
}

void TableWriter::Sink::putRef(RefType ref)
{
    if (ref == NullRef) cell(std::string());
}

void TableWriter::Sink::startContainer(ContainerType, std::size_t)
{
    throw Assertion("container", __FILE__, __LINE__, "a table cell holds no container");
}
void TableWriter::Sink::endContainer()
{
    throw Assertion("container", __FILE__, __LINE__, "a table cell holds no container");
}
void TableWriter::Sink::startNullContainer(ContainerType) { cell(std::string()); }
void TableWriter::Sink::startNullObject() { cell(std::string()); }

void TableWriter::Sink::startObject(const std::string&)
{
    KRE_WRITER_ASSERT(!_inRecord);
    _inRecord = true;
    _row.clear();
}

void TableWriter::Sink::endObject()
{
    KRE_WRITER_ASSERT(_inRecord && !_fieldOpen);
    _inRecord = false;
    _table.addRow(std::move(_row));
    _row.clear();
}

void TableWriter::Sink::declareField(const std::string& name)
{
    KRE_WRITER_ASSERT(_inRecord && !_fieldOpen);
    _field = name;
    _fieldOpen = true;
}

void TableWriter::Sink::declareMetaField(const std::string& name) { declareField(name); }

}
