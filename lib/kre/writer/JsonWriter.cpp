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
    appendBackslashQuoted(out, text, "\"\\", "\\u00", "");
}

void appendValue(std::string& out, const FieldValue& value)
{
    switch (value.kind) {
    case FieldValue::Null: out += "null"; return;
    case FieldValue::Bool: out += value.text; return;
    case FieldValue::Number:
    case FieldValue::Text: break;
    }
    if (value.plainNumber()) {
        out += value.text;
        return;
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
