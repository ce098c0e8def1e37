#pragma once
// The "CsvWriter" output writer: records as comma-separated lines, one
// column per field name. Registered in the writer factory under its class
// name at load time.
//
// Layout (csvWriterCfg): the columns are the configured ones in their order,
// or without configured columns the field names in the order first written;
// a field without a column is not shown, a column without a field in a
// record is an empty value. One line per record, ended by the record
// delimiter ("\n" when the configured one is empty). A header line of the
// column names comes first with HeaderOn, never with HeaderOff, and with
// HeaderAuto when there is at least one record.
//
//   Level,Symbol,State,Reason
//   Instance,,UNAVAILABLE,suspended mkt_closed
//   MDSymbol,A,SUSPENDED,"note, with ""quotes"""
//
// A value (or column name) holding a comma, a double quote, a line break or
// the record delimiter, or starting or ending with a blank, is put between
// double quotes, its double quotes doubled. A null value is empty. A table
// without columns is the empty text.
//
// adopt appends another writer's records and the columns it has that this
// one lacks.
#include <string>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

extern const bool csvWriterRegistered;

class CsvWriter : public ColumnWriter<config::WriterContext_csvWriterCfgTraits> {
public:
    static const char* const ClassName; // "CsvWriter"

    CsvWriter();
    ~CsvWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
