#pragma once
// The "TerseWriter" output writer: one short line per record. Registered in
// the writer factory under its class name at load time.
//
// Layout (terseWriterCfg, its four delimiters shown at their defaults): the
// record name, the open delimiter, the fields in the order written as
// name=value separated by the item delimiter, the close delimiter, a line
// break:
//
//   Order[OrderUUId=abc;OrderQty=100;Note=]
//   Order[]
//
// A delimiter character inside a record name, field name or value becomes
// its replacement (by default "[" "(", "]" ")", ";" "|", "=" ":"), and a line
// break a blank, so that every line reads back unambiguously. A null value
// is empty. Without records the output is the empty text.
//
// adopt appends another writer's records.
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool terseWriterRegistered;

class TerseWriter : public ConfiguredWriter<config::WriterContext_terseWriterCfgTraits> {
public:
    static const char* const ClassName; // "TerseWriter"

    TerseWriter();
    ~TerseWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
