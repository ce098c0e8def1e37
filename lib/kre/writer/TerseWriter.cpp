#include <kre/writer/TerseWriter.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/WriterFactory.h>

namespace kre::writer {

const char* const TerseWriter::ClassName = "TerseWriter";

extern const bool terseWriterRegistered = QVSingleton<WriterFactory>::instance().registerCreator(
    TerseWriter::ClassName, WriterFactory::DefaultCreator<TerseWriter>::value());

TerseWriter::TerseWriter() : ConfiguredWriter(config::terseWriterCfg) {}

TerseWriter::~TerseWriter() = default;

std::string TerseWriter::asString() const
{
    const TerseWriterCfg& c = _cfg;
    const auto append = [&c](std::string& out, const std::string& text) {
        for (const char ch : text) {
            if (ch == c._openDelim)
                out += c._openReplace;
            else if (ch == c._closeDelim)
                out += c._closeReplace;
            else if (ch == c._itemDelim)
                out += c._itemReplace;
            else if (ch == c._keyValueDelim)
                out += c._keyValueReplace;
            else if (ch == '\n' || ch == '\r')
                out += ' ';
            else
                out += ch;
        }
    };
    std::string out;
    for (const Record& record : records()) {
        append(out, record.name);
        out += c._openDelim;
        for (size_t i = 0; i < record.fields.size(); ++i) {
            if (i > 0) out += c._itemDelim;
            append(out, record.fields[i].first);
            out += c._keyValueDelim;
            append(out, record.fields[i].second.text);
        }
        out += c._closeDelim;
        out += '\n';
    }
    return out;
}

}
