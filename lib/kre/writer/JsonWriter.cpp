#include <kre/writer/JsonWriter.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const JsonWriter::ClassName = "JsonWriter";

extern const bool jsonWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    JsonWriter::ClassName, WriterFactory::DefaultCreator<JsonWriter>::value());

namespace {

void appendString(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
        }
    }
    out += '"';
}

void appendValue(std::string& out, const FieldValue& value)
{
    switch (value.kind) {
    case FieldValue::Null: out += "null"; return;
    case FieldValue::Bool: out += value.text; return;
    case FieldValue::Number:
        // inf and nan have no JSON number.
        if (value.text.find_first_of("in") == std::string::npos) {
            out += value.text;
            return;
        }
        break;
    case FieldValue::Text: break;
    }
    appendString(out, value.text);
}

}

JsonWriter::JsonWriter() : ConfiguredWriter(config::jsonWriterCfg) {}

JsonWriter::~JsonWriter() = default;

std::string JsonWriter::asString() const
{
    std::string out;
    if (!_cfg._varName.empty()) {
        out += '{';
        appendString(out, _cfg._varName);
        out += ": ";
    }
    if (records().empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (size_t r = 0; r < records().size(); ++r) {
            const Record& record = records()[r];
            out += "  {";
            for (size_t i = 0; i < record.fields.size(); ++i) {
                if (i > 0) out += ", ";
                appendString(out, record.fields[i].first);
                out += ": ";
                appendValue(out, record.fields[i].second);
            }
            out += r + 1 < records().size() ? "},\n" : "}\n";
        }
        out += ']';
    }
    if (!_cfg._varName.empty()) out += '}';
    out += '\n';
    return out;
}

}
