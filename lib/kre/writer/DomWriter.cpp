#include <kre/writer/DomWriter.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const DomWriter::ClassName = "DomWriter";

extern const bool domWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    DomWriter::ClassName, WriterFactory::DefaultCreator<DomWriter>::value());

namespace {

void appendEscaped(std::string& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\xEF\xBF\xBD";
            else
                out += c;
        }
    }
}

bool nameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool nameChar(unsigned char c)
{
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string elementName(const std::string& name)
{
    std::string out;
    if (name.empty() || !nameStart(static_cast<unsigned char>(name.front()))) out += '_';
    for (const char c : name) out += nameChar(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

}

DomWriter::DomWriter() : ConfiguredWriter(config::streamableDomWriterCfg) {}

DomWriter::~DomWriter() = default;

std::string DomWriter::asString() const
{
    const std::string root = elementName(_cfg._rootElementName.empty() ? "Results" : _cfg._rootElementName);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (records().empty()) return out + "<" + root + "/>\n";
    out += "<" + root + ">\n";
    for (const Record& record : records()) {
        const std::string name = elementName(record.name);
        if (record.fields.empty()) {
            out += "  <" + name + "/>\n";
            continue;
        }
        out += "  <" + name + ">\n";
        for (const auto& [field, value] : record.fields) {
            out += "    <Field name=\"";
            appendEscaped(out, field);
            if (value.text.empty()) {
                out += "\"/>\n";
                continue;
            }
            out += "\">";
            appendEscaped(out, value.text);
            out += "</Field>\n";
        }
        out += "  </" + name + ">\n";
    }
    out += "</" + root + ">\n";
    return out;
}

}
