#pragma once
// The "TableWriter" output writer: records as the rows of a text table, one
// column per field name. Registered in the writer factory under its class
// name at load time.
//
// Layout: a header line of the column names, a rule of dashes as wide as
// each column, then one line per record, in the order written. Columns are
// left-aligned, padded to their widest cell and separated by two blanks;
// a line carries no trailing blanks and ends with the record delimiter.
//
//   Level     Symbol  State        Reason
//   --------  ------  -----------  --------------------
//   Instance          UNAVAILABLE  suspended mkt_closed
//   MDSymbol  A       SUSPENDED
//
// The columns are those of the table configuration (tableWriterCfg) in its
// order; without configured columns, the field names in the order they are
// first written. A field without a column is not shown, a column without a
// field in a record is an empty cell, and a record that repeats a field
// keeps its first value. A table without columns is the empty text; one
// without records shows its header and rule.
//
// Cells hold the single values of RecordWriter.h, bool as "true"/"false",
// a null value as an empty cell. Line breaks and the record delimiter inside
// a value become blanks.
//
// adopt appends another table's records and the columns it has that this
// one lacks: the merged answer of several handlers is one table.
//
// One thread at a time.
#include <string>
#include <vector>

#include <kre/writer/RecordWriter.h>

namespace kre::writer {

// True once the table writer's creator is in the writer factory; what
// keeps the registration in every program that links the writer library.
extern const bool tableWriterRegistered;

class TableWriter : public ColumnWriter<config::WriterContext_tableWriterCfgTraits> {
public:
    static const char* const ClassName; // "TableWriter"

    TableWriter();
    ~TableWriter() override;

    std::string asString() const override;
    std::string type() const override { return ClassName; }
};

}
