#pragma once
// Configuration records of the writer kinds: plain values that callers fill
// in before handing a writer context to a writer. Each record can also be
// built from a text (see the text constructors).
#include <ZV/utility/core/StringConverter.h>

#include <toolkit/QVXml.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kre::writer {

class DomWriterCfg {
public:
    DomWriterCfg() = default;
    explicit DomWriterCfg(QVHDOMElementPtr rootElement) : _rootElement(std::move(rootElement)) {}
    // The text is not used: no root element.
    explicit DomWriterCfg(const std::string& text);

    std::string asString() const;

    // The element that output goes under; shared with whoever else holds it.
    QVHDOMElementPtr _rootElement;
};

class StreamableDomWriterCfg {
public:
    StreamableDomWriterCfg() = default;
    explicit StreamableDomWriterCfg(const std::string& text) : _rootElementName(text) {}

    std::string asString() const;

    std::string _rootElementName;
};

class CsvWriterCfg {
public:
    enum HeaderType : int32_t { HeaderOn = 0, HeaderOff = 1, HeaderAuto = 2 };

    CsvWriterCfg() = default;
    // The text is not used: empty record delimiter, no columns.
    explicit CsvWriterCfg(const std::string& text);

    std::string asString() const;

    HeaderType _headerType = HeaderAuto;
    std::string _recordDelim = "\n";
    std::vector<std::string> _columns;
};

class PerlWriterCfg {
public:
    PerlWriterCfg() = default;
    explicit PerlWriterCfg(const std::string& text) : _varName(text) {}

    std::string asString() const;

    std::string _varName;
    bool _writeAsList = false;
    bool _noOpenDelim = false;
    bool _escapeValue = true;
};

class TableWriterCfg {
public:
    TableWriterCfg() = default;
    // The text is not used: no columns.
    explicit TableWriterCfg(const std::string& text);

    std::string asString() const;

    char _recordDelim = '\n';
    std::vector<std::string> _columns;
};

class JsonWriterCfg {
public:
    JsonWriterCfg() = default;
    explicit JsonWriterCfg(const std::string& text) : _varName(text) {}

    std::string asString() const;

    std::string _varName;
};

class PrettyWriterCfg {
public:
    PrettyWriterCfg() = default;
    // The text is not used: width 0.
    explicit PrettyWriterCfg(const std::string&) : _width(0) {}

    std::string asString() const;

    uint32_t _width = 2;
};

// Four delimiters, and for each the character that stands in for it inside
// a value.
class TerseWriterCfg {
public:
    TerseWriterCfg() = default;
    // The text is not used: the delimiters of a new record.
    explicit TerseWriterCfg(const std::string&) {}

    std::string asString() const;

    char _openDelim = '[';
    char _closeDelim = ']';
    char _itemDelim = ';';
    char _keyValueDelim = '=';
    char _openReplace = '(';
    char _closeReplace = ')';
    char _itemReplace = '|';
    char _keyValueReplace = ':';
};

}

namespace kre::utility {

// A null text gives false; otherwise the target is replaced by the record
// built from the text. Anything the construction throws gives false and
// leaves the target as it was. (The pretty and terse records have no such
// conversion: callers build them from the text in place.)
template <>
bool convertFromString<kre::writer::DomWriterCfg>(const char* text, kre::writer::DomWriterCfg& value);
template <>
bool convertFromString<kre::writer::StreamableDomWriterCfg>(const char* text,
                                                           kre::writer::StreamableDomWriterCfg& value);
template <>
bool convertFromString<kre::writer::CsvWriterCfg>(const char* text, kre::writer::CsvWriterCfg& value);
template <>
bool convertFromString<kre::writer::PerlWriterCfg>(const char* text, kre::writer::PerlWriterCfg& value);
template <>
bool convertFromString<kre::writer::TableWriterCfg>(const char* text, kre::writer::TableWriterCfg& value);
template <>
bool convertFromString<kre::writer::JsonWriterCfg>(const char* text, kre::writer::JsonWriterCfg& value);

}
