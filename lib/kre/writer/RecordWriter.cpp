#include <kre/writer/RecordWriter.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <typeinfo>

#include <ZV/utility/core/EnumBase.h>
#include <kre/writer/Assertion.h>
#include <rw/RWDateTime.h>

namespace kre::writer {

namespace {

template <class T>
std::string shortest(T value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

}

void appendBackslashQuoted(std::string& out, const std::string& text, const char* literal, const char* hexPrefix,
                           const char* hexSuffix)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const char* named = nullptr;
        switch (c) {
        case '\b': named = "\\b"; break;
        case '\f': named = "\\f"; break;
        case '\n': named = "\\n"; break;
        case '\r': named = "\\r"; break;
        case '\t': named = "\\t"; break;
        default: break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (named) {
            out += named;
        } else if (c != '\0' && std::strchr(literal, c)) {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += hexPrefix;
            out += hex[u >> 4];
            out += hex[u & 0xf];
            out += hexSuffix;
        } else {
            out += c;
        }
    }
    out += '"';
}

const FieldValue* Record::find(const std::string& field) const
{
    for (const auto& f : fields)
        if (f.first == field) return &f.second;
    return nullptr;
}

// ------------------------------------------------------------------ columns

void Columns::configure(const std::vector<std::string>& names)
{
    _names.clear();
    for (const std::string& name : names) add(name);
    _fixed = !_names.empty();
}

void Columns::see(const Record& record)
{
    if (!_fixed)
        for (const auto& field : record.fields) add(field.first);
}

void Columns::merge(const Columns& other)
{
    for (const std::string& name : other._names) add(name);
}

void Columns::add(const std::string& name)
{
    if (std::find(_names.begin(), _names.end(), name) == _names.end()) _names.push_back(name);
}

// ------------------------------------------------------------------ the writer

RecordWriter::RecordWriter() : _sink(*this) {}

RecordWriter::~RecordWriter() = default;

bool RecordWriter::initialize(const WriterContext& context)
{
    _records.clear();
    _sink.reset();
    configure(context);
    _initialized = true;
    return true;
}

void RecordWriter::adopt(StrStreamWriter& other)
{
    auto* from = dynamic_cast<RecordWriter*>(&other);
    KRE_WRITER_ASSERT(from != nullptr && typeid(*from) == typeid(*this));
    if (from == this) return;
    if (!_initialized) {
        takeSettings(*from);
        _initialized = true;
    }
    for (const Record& record : from->_records) keep(record);
    adopted(*from);
}

void RecordWriter::keep(Record record)
{
    seeRecord(record);
    _records.push_back(std::move(record));
}

// ------------------------------------------------------------------ the sink

void RecordWriter::Sink::reset()
{
    _inRecord = false;
    _fieldOpen = false;
    _field.clear();
    _record = Record();
}

void RecordWriter::Sink::value(FieldValue::Kind kind, std::string text)
{
    KRE_WRITER_ASSERT(_fieldOpen);
    _fieldOpen = false;
    if (_record.find(_field) != nullptr) return;
    _record.fields.emplace_back(_field, FieldValue{kind, std::move(text)});
}

void RecordWriter::Sink::putValue(bool v) { value(FieldValue::Bool, v ? "true" : "false"); }
void RecordWriter::Sink::putValue(char v) { value(FieldValue::Text, std::string(1, v)); }
void RecordWriter::Sink::putValue(unsigned char v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(short v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(int v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(long v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(unsigned short v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(unsigned int v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(unsigned long v) { value(FieldValue::Number, std::to_string(v)); }
void RecordWriter::Sink::putValue(float v) { value(FieldValue::Number, shortest(v)); }
void RecordWriter::Sink::putValue(double v) { value(FieldValue::Number, shortest(v)); }
void RecordWriter::Sink::putValue(const std::string& v) { value(FieldValue::Text, v); }
void RecordWriter::Sink::putValue(const RWDateTime& v) { value(FieldValue::Text, v.asString(RWDateTime::iso8601).std()); }
void RecordWriter::Sink::putValue(const kre::utility::EnumBase& v) { value(FieldValue::Text, v.asString()); }

void RecordWriter::Sink::putValue(const ZVFixTagValueGroup&)
{
    throw Assertion("FIX group value", __FILE__, __LINE__, "a record field holds no FIX group");
}
void RecordWriter::Sink::putValue(const kre::fix::bin::TagValueGroup&)
{
    throw Assertion("FIX message value", __FILE__, __LINE__, "a record field holds no FIX message");
}
void RecordWriter::Sink::putValue(const ZVFixTag&)
{
    throw Assertion("FIX tag value", __FILE__, __LINE__, "a record field holds no FIX tag");
}

void RecordWriter::Sink::putRef(RefType ref)
{
    if (ref == NullRef) value(FieldValue::Null, std::string());
}

void RecordWriter::Sink::startContainer(ContainerType, std::size_t)
{
    throw Assertion("container", __FILE__, __LINE__, "a record field holds no container");
}
void RecordWriter::Sink::endContainer()
{
    throw Assertion("container", __FILE__, __LINE__, "a record field holds no container");
}
void RecordWriter::Sink::startNullContainer(ContainerType) { value(FieldValue::Null, std::string()); }
void RecordWriter::Sink::startNullObject() { value(FieldValue::Null, std::string()); }

void RecordWriter::Sink::startObject(const std::string& name)
{
    KRE_WRITER_ASSERT(!_inRecord);
    _inRecord = true;
    _record = Record{name, {}};
}

void RecordWriter::Sink::endObject()
{
    KRE_WRITER_ASSERT(_inRecord && !_fieldOpen);
    _inRecord = false;
    _owner.keep(std::move(_record));
    _record = Record();
}

void RecordWriter::Sink::declareField(const std::string& name)
{
    KRE_WRITER_ASSERT(_inRecord && !_fieldOpen);
    _field = name;
    _fieldOpen = true;
}

void RecordWriter::Sink::declareMetaField(const std::string& name) { declareField(name); }

}
