#include <kre/writer/PrettyWriter.h>

#include <algorithm>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const PrettyWriter::ClassName = "PrettyWriter";

extern const bool prettyWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    PrettyWriter::ClassName, WriterFactory::DefaultCreator<PrettyWriter>::value());

PrettyWriter::PrettyWriter() : ConfiguredWriter(config::prettyWriterCfg) {}

PrettyWriter::~PrettyWriter() = default;

std::string PrettyWriter::asString() const
{
    // A configured width is an indent, not a buffer size.
    const std::string indent(std::min(_cfg._width, MaxIndent), ' ');
    std::string out;
    for (const Record& record : records()) {
        if (!out.empty()) out += '\n';
        out += record.name;
        out += '\n';
        size_t nameWidth = 0;
        for (const auto& field : record.fields) nameWidth = std::max(nameWidth, field.first.size() + 1);
        const std::string continuation(indent.size() + nameWidth + 1, ' ');
        for (const auto& [name, value] : record.fields) {
            out += indent + name + ":";
            // The value's lines; a carriage return before a line feed goes.
            size_t start = 0;
            for (bool first = true;; first = false) {
                const size_t end = std::min(value.text.find('\n', start), value.text.size());
                std::string line = value.text.substr(start, end - start);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!first) out += '\n';
                if (!line.empty()) out += (first ? std::string(nameWidth - name.size(), ' ') : continuation) + line;
                if (end == value.text.size()) break;
                start = end + 1;
            }
            out += '\n';
        }
    }
    return out;
}

}
