#include "WriterCfg.h"

#include <string>
#include <utility>

#include <kre/qorv/core/TypeConverter.h>

namespace kre::writer {

namespace {

// Record delimiters are mostly control characters; show them readably.
void appendVisible(std::string& out, const std::string& text)
{
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

void appendColumns(std::string& out, const std::vector<std::string>& columns)
{
    out += "columns=[";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ", ";
        out += columns[i];
    }
    out += "]";
}

const char* headerTypeName(CsvWriterCfg::HeaderType t)
{
    switch (t) {
    case CsvWriterCfg::HeaderOn: return "HeaderOn";
    case CsvWriterCfg::HeaderOff: return "HeaderOff";
    case CsvWriterCfg::HeaderAuto: return "HeaderAuto";
    }
    return "?";
}

const char* flag(bool b)
{
    return b ? "true" : "false";
}

}

DomWriterCfg::DomWriterCfg(const std::string&) {}

std::string DomWriterCfg::asString() const
{
    return "DomWriterCfg{rootElement=" + (_rootElement ? _rootElement->getName() : std::string("none")) + "}";
}

std::string StreamableDomWriterCfg::asString() const
{
    return "StreamableDomWriterCfg{rootElementName=" + _rootElementName + "}";
}

CsvWriterCfg::CsvWriterCfg(const std::string&) : _recordDelim() {}

std::string CsvWriterCfg::asString() const
{
    std::string out = "CsvWriterCfg{headerType=";
    out += headerTypeName(_headerType);
    out += ", recordDelim=";
    appendVisible(out, _recordDelim);
    out += ", ";
    appendColumns(out, _columns);
    out += "}";
    return out;
}

std::string PerlWriterCfg::asString() const
{
    return "PerlWriterCfg{varName=" + _varName + ", writeAsList=" + flag(_writeAsList) +
           ", noOpenDelim=" + flag(_noOpenDelim) + ", escapeValue=" + flag(_escapeValue) + "}";
}

TableWriterCfg::TableWriterCfg(const std::string&) {}

std::string TableWriterCfg::asString() const
{
    std::string out = "TableWriterCfg{recordDelim=";
    appendVisible(out, std::string(1, _recordDelim));
    out += ", ";
    appendColumns(out, _columns);
    out += "}";
    return out;
}

std::string JsonWriterCfg::asString() const
{
    return "JsonWriterCfg{varName=" + _varName + "}";
}

std::string PrettyWriterCfg::asString() const
{
    return "PrettyWriterCfg{width=" + std::to_string(_width) + "}";
}

std::string TerseWriterCfg::asString() const
{
    std::string out = "TerseWriterCfg{delims=";
    out += {_openDelim, _closeDelim, _itemDelim, _keyValueDelim};
    out += ", replacements=";
    out += {_openReplace, _closeReplace, _itemReplace, _keyValueReplace};
    out += "}";
    return out;
}

}

namespace kre::utility {

namespace {

template <class Cfg>
bool recordFromText(const char* text, Cfg& value) noexcept
{
    if (!text) return false;
    try {
        return qorv::QorvInternal::buildFromText(std::string(text), value);
    } catch (...) {
        return false;
    }
}

}

template <>
bool convertFromString<kre::writer::DomWriterCfg>(const char* text, kre::writer::DomWriterCfg& value)
{
    return recordFromText(text, value);
}

template <>
bool convertFromString<kre::writer::StreamableDomWriterCfg>(const char* text,
                                                           kre::writer::StreamableDomWriterCfg& value)
{
    return recordFromText(text, value);
}

template <>
bool convertFromString<kre::writer::CsvWriterCfg>(const char* text, kre::writer::CsvWriterCfg& value)
{
    return recordFromText(text, value);
}

template <>
bool convertFromString<kre::writer::PerlWriterCfg>(const char* text, kre::writer::PerlWriterCfg& value)
{
    return recordFromText(text, value);
}

template <>
bool convertFromString<kre::writer::TableWriterCfg>(const char* text, kre::writer::TableWriterCfg& value)
{
    return recordFromText(text, value);
}

template <>
bool convertFromString<kre::writer::JsonWriterCfg>(const char* text, kre::writer::JsonWriterCfg& value)
{
    return recordFromText(text, value);
}

}
