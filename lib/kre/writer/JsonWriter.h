#pragma once
// The "JsonWriter" output writer: records as a JSON array of objects.
// Registered in the writer factory under its class name at load time.
//
// Layout: one object per record, on a line of its own, its members the
// fields in the order written; with a variable name (jsonWriterCfg
// _varName) the array is the one member of an object under that name:
//
//   [
//     {"OrderUUId": "a\"b", "LeavesQty": 100, "Open": true, "Note": null},
//     {}
//   ]
//
//   {"Orders": [
//     {"OrderUUId": "x"}
//   ]}
//
// Numbers are bare (an infinite or undefined one is the string of its
// text), bool is true/false, a null value is null, everything else a
// string. Strings and member names escape " and \, the short escapes
// \b \f \n \r \t, and other control characters as \u00XX. Without records
// the array is [].
//
// adopt appends another writer's records.
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool jsonWriterRegistered;

class JsonWriter : public ConfiguredWriter<config::WriterContext_jsonWriterCfgTraits> {
public:
    static const char* const ClassName; // "JsonWriter"

    JsonWriter();
    ~JsonWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
