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
// Cells hold single values: numbers in decimal (floating point in the
// shortest form that reads back the same), bool as "true"/"false", enums by
// their names, dates in ISO 8601; a null reference or null object is an
// empty cell. Line breaks and the record delimiter inside a value become
// blanks. Containers, nested objects, FIX values and a value outside a
// declared field raise Assertion.
//
// adopt appends another table's records and the columns it has that this
// one lacks (a writer of another kind raises Assertion): the merged answer
// of several handlers is one table.
//
// One thread at a time.
#include <string>
#include <utility>
#include <vector>

#include <kre/writer/StrStreamWriter.h>
#include <kre/writer/Writer.h>

namespace kre::writer {

// True once the table writer's creator is in the writer factory; what
// keeps the registration in every program that links the writer library.
extern const bool tableWriterRegistered;

class TableWriter : public StrStreamWriter {
public:
    static const char* const ClassName; // "TableWriter"

    TableWriter();
    ~TableWriter() override;
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Takes the table configuration (columns, record delimiter) and starts
    // an empty table.
    bool initialize(const WriterContext& context) override;
    std::string asString() const override;
    std::string type() const override { return ClassName; }
    void adopt(StrStreamWriter& other) override;
    Writer& getWriter() const override { return _sink; }

private:
    using Row = std::vector<std::pair<std::string, std::string>>;

    // The structured side: turns objects and fields into rows.
    class Sink final : public Writer {
    public:
        explicit Sink(TableWriter& table) : _table(table) {}

        bool initialize(const WriterContext& context) override { return _table.initialize(context); }

        void putValue(bool value) override;
        void putValue(char value) override;
        void putValue(unsigned char value) override;
        void putValue(short value) override;
        void putValue(int value) override;
        void putValue(long value) override;
        void putValue(unsigned short value) override;
        void putValue(unsigned int value) override;
        void putValue(unsigned long value) override;
        void putValue(float value) override;
        void putValue(double value) override;
        void putValue(const std::string& value) override;
        void putValue(const RWDateTime& value) override;
        void putValue(const ZVFixTagValueGroup& value) override;
        void putValue(const kre::fix::bin::TagValueGroup& value) override;
        void putValue(const kre::utility::EnumBase& value) override;
        void putValue(const ZVFixTag& value) override;

        void putRef(RefType ref) override;
        void startContainer(ContainerType type, std::size_t count) override;
        void endContainer() override;
        void startObject(const std::string& name) override;
        void endObject() override;
        void declareField(const std::string& name) override;
        void declareMetaField(const std::string& name) override;
        void complete() override {}
        void startNullObject() override;
        void startNullContainer(ContainerType type) override;

        void reset();

    private:
        void cell(std::string value);

        TableWriter& _table;
        bool _inRecord = false;
        bool _fieldOpen = false;
        std::string _field;
        Row _row;
    };

    void addColumn(const std::string& name);
    void addRow(Row row);

    char _recordDelim = '\n';
    bool _fixedColumns = false; // configured, not taken from the fields
    std::vector<std::string> _columns;
    std::vector<Row> _rows;
    mutable Sink _sink;
};

}
