#include <kre/zarnEngine/endpointOM/AdminWriter.h>

#include <fix/ZVFixTagTable.h>
#include <fix/ZVFixUserTag.h>
#include <kre/writer/FieldNameValuePair.h>

#include <string_view>

namespace kre::pool::OM::admin {

namespace {

struct DefaultColumn {
    const char* name;
    const char* key;
};

// Display names are the FIX names of the tags, keys their numbers.
constexpr DefaultColumn DefaultColumns[] = {
    {"OrderUUId", "10914"}, {"OrderQty", "38"}, {"OrdType", "40"}, {"Price", "44"},  {"Side", "54"},
    {"CumQty", "14"},       {"LeavesQty", "151"}, {"AvgPx", "6"},  {"OrdStatus", "39"},
};
constexpr const char* DefaultProductColumn = "MDSymbol";
constexpr const char* DefaultProductKey = "mdSymbol";

// The number of the tag a name or number text names, standard tags first;
// 0 when the FIX library knows no such tag.
int knownTag(const std::string& text)
{
    ZVFixTagBase::doInitialize();
    const int standard = ZVFixTagBase::lookupByName(text);
    if (standard >= 1 && standard < ZVFixTagBase::_cardinality && ZVFixTagBase::_pEntries[standard]._enum != 0)
        return standard;
    const int user = ZVFixUserTag(std::string_view(text)).value();
    if (user != 0 && ZVFixTagBase::lookupUserEntry(user)._enum > 0) return user;
    return 0;
}

// "product(<name>)" with at least one character between the parentheses.
bool productColumn(const std::string& piece, std::string& name)
{
    static const std::string prefix = "product(";
    if (piece.size() <= prefix.size() + 1 || piece.compare(0, prefix.size(), prefix) != 0 || piece.back() != ')')
        return false;
    name = piece.substr(prefix.size(), piece.size() - prefix.size() - 1);
    return true;
}

}

AdminWriter::AdminWriter(bool defaultColumnOnly)
    : _wptr(WriterUtil::getWriter("table")), _defaultColumnOnly(defaultColumnOnly)
{
    if (_defaultColumnOnly) addDefaultColumns(_header, std::nullopt);
}

AdminWriter::~AdminWriter() = default;

bool AdminWriter::parseOptions(AdminArgs& args, std::string& error)
{
    if (_defaultColumnOnly) {
        error = "Only default columns are allowed to be added.";
        return false;
    }
    std::string format;
    if (args.getValue(RWCString(Format), format)) {
        _wptr = WriterUtil::getWriter(format);
        if (!_wptr) {
            error = "Format " + format + " not supported";
            return false;
        }
    }
    if (args.getFlag(RWCString(Fix))) {
        _header.emplace_back("Fix", ColumnType::Fix);
        _fixOnly = true;
        return true;
    }
    if (!args.getFlag(RWCString(NoDefault))) addDefaultColumns(_header, std::ref(_uniqueCols));
    std::string columns;
    if (args.getValue(RWCString(Columns), columns) && !parseDisplayColumns(columns, _uniqueCols, error)) return false;
    return true;
}

bool AdminWriter::parseDisplayColumns(const std::string& columns, UniqueCols& uniqueCols, std::string& error)
{
    const auto add = [&](const std::string& key, const std::string& name, ColumnType::Enum type) {
        if (uniqueCols.insert(key).second) _header.emplace_back(name, type);
    };
    size_t from = 0;
    while (from < columns.size()) {
        const size_t end = std::min(columns.find(';', from), columns.size());
        const std::string piece = columns.substr(from, end - from);
        from = end + 1;
        if (piece.empty()) continue;
        std::string attribute;
        if (productColumn(piece, attribute)) {
            if (!kre::product::AttributeEnumTraits::caseInsensitiveEnumLookup(attribute).isValid()) {
                error = "Error parsing columns, invalid product attribute " + attribute;
                return false;
            }
            add(attribute, attribute, ColumnType::ProductAttr);
        } else if (piece == "bucket") {
            add("bucket", "Bucket", ColumnType::Bucket);
        } else if (piece == "topic") {
            add("topic", "Topic", ColumnType::Topic);
        } else if (knownTag(piece) != 0) {
            add(piece, piece, ColumnType::FixTag);
        } else {
            error = "Error parsing columns, invalid tag " + piece;
            return false;
        }
    }
    return true;
}

void AdminWriter::addDefaultColumns(Header& header, std::optional<std::reference_wrapper<UniqueCols>> uniqueCols)
{
    for (const DefaultColumn& column : DefaultColumns) header.emplace_back(column.name, ColumnType::FixTag);
    header.emplace_back(DefaultProductColumn, ColumnType::ProductAttr);
    if (!uniqueCols) return;
    for (const DefaultColumn& column : DefaultColumns) uniqueCols->get().insert(column.key);
    uniqueCols->get().insert(DefaultProductKey);
}

void AdminWriter::getWriterHeader(WriterHeader& names) const
{
    for (const auto& column : _header) names.push_back(column.first);
}

void AdminWriter::resolveColumns() const
{
    if (_resolved.size() == _header.size()) return;
    _resolved.clear();
    for (const auto& [name, type] : _header) {
        if (type == ColumnType::FixTag)
            _resolved.push_back(knownTag(name));
        else if (type == ColumnType::ProductAttr)
            _resolved.push_back(kre::product::AttributeEnumTraits::caseInsensitiveEnumLookup(name).value());
        else
            _resolved.push_back(0);
    }
}

std::string AdminWriter::tagValue(int tag, const kre::fix::bin::TagValueGroup* message)
{
    if (tag == 0) return "INVALID";
    std::string value;
    if (message) message->getPair(tag, value);
    return value;
}

std::string AdminWriter::productValue(int attribute, const kre::product::Data& product)
{
    const ProductAttributeEnum attr(attribute);
    return attr.isValid() ? product.attributeValue(attr).std() : std::string();
}

std::string AdminWriter::topics(const std::string& request, const std::string& response)
{
    if (request.empty()) return response;
    if (response.empty()) return request;
    return request + "," + response;
}

void AdminWriter::addText(kre::writer::DynamicWritable& record, const std::string& name, const std::string& value)
{
    for (const std::string& key : record.keys())
        if (key == name) return;
    record.addField(kre::writer::makeFieldNameValuePairPtr<std::string>(value, false, name.c_str(), "colVal"));
}

}
