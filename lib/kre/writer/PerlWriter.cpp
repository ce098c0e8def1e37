#include <kre/writer/PerlWriter.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const PerlWriter::ClassName = "PerlWriter";

extern const bool perlWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    PerlWriter::ClassName, WriterFactory::DefaultCreator<PerlWriter>::value());

namespace {

void appendSingleQuoted(std::string& out, const std::string& text)
{
    out += '\'';
    for (const char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += '\'';
}

void appendDoubleQuoted(std::string& out, const std::string& text)
{
    appendBackslashQuoted(out, text, "\"\\$@", "\\x{", "}");
}

}

PerlWriter::PerlWriter() : ConfiguredWriter(config::perlWriterCfg) {}

PerlWriter::~PerlWriter() = default;

std::string PerlWriter::asString() const
{
    const auto text = [this](std::string& out, const std::string& value) {
        if (_cfg._escapeValue)
            appendDoubleQuoted(out, value);
        else
            appendSingleQuoted(out, value);
    };
    const bool enclosed = !_cfg._noOpenDelim;
    std::string out;
    if (enclosed) {
        if (!_cfg._varName.empty()) out += (_cfg._writeAsList ? "@" : "$") + _cfg._varName + " = ";
        out += _cfg._writeAsList ? "(\n" : "[\n";
    }
    for (const Record& record : records()) {
        if (enclosed) out += "  ";
        out += '{';
        for (size_t i = 0; i < record.fields.size(); ++i) {
            out += i > 0 ? ", " : " ";
            appendSingleQuoted(out, record.fields[i].first);
            out += " => ";
            const FieldValue& value = record.fields[i].second;
            switch (value.kind) {
            case FieldValue::Null: out += "undef"; break;
            case FieldValue::Bool: out += value.text == "true" ? "1" : "0"; break;
            case FieldValue::Number:
            case FieldValue::Text:
                if (value.plainNumber())
                    out += value.text;
                else
                    text(out, value.text);
                break;
            }
        }
        out += record.fields.empty() ? "},\n" : " },\n";
    }
    if (enclosed) {
        out += _cfg._writeAsList ? ")" : "]";
        if (!_cfg._varName.empty()) out += ';';
        out += '\n';
    }
    return out;
}

}
