#include <kre/writer/DomWriter.h>

#include <QVBase/QVSingleton.h>
#include <ZV/utility/core/XmlEscape.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const DomWriter::ClassName = "DomWriter";

extern const bool domWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    DomWriter::ClassName, WriterFactory::DefaultCreator<DomWriter>::value());

namespace {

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
            kre::utility::appendXmlEscaped(out, field);
            if (value.text.empty()) {
                out += "\"/>\n";
                continue;
            }
            out += "\">";
            kre::utility::appendXmlEscaped(out, value.text);
            out += "</Field>\n";
        }
        out += "  </" + name + ">\n";
    }
    out += "</" + root + ">\n";
    return out;
}

}
