#pragma once
// The "PrettyWriter" output writer: records as indented blocks for reading.
// Registered in the writer factory under its class name at load time.
//
// Layout (prettyWriterCfg): per record its name on a line, then one line
// per field in the order written, indented by _width blanks (at most 32):
// the field name and a colon, padded so that the record's values line up,
// then the value. Records are separated by an empty line. The further lines
// of a value holding line breaks are indented to its value column; a null
// value is empty and a line carries no trailing blanks.
//
//   Order
//     OrderUUId: abc
//     OrderQty:  100
//     Note:      first line
//                second line
//
//   Order
//
// Without records the output is the empty text.
//
// adopt appends another writer's records.
#include <cstdint>
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool prettyWriterRegistered;

class PrettyWriter : public ConfiguredWriter<config::WriterContext_prettyWriterCfgTraits> {
public:
    static const char* const ClassName; // "PrettyWriter"
    static constexpr uint32_t MaxIndent = 32;

    PrettyWriter();
    ~PrettyWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
