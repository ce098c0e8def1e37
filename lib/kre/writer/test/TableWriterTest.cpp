#include "RecordingWriter.h"

#include <kre/writer/Assertion.h>
#include <kre/writer/DynamicWritable.h>
#include <kre/writer/TableWriter.h>
#include <kre/writer/WriterContext.h>
#include <kre/writer/WriterFactory.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kre::writer;
using Fields = std::vector<std::pair<std::string, std::string>>;

void record(Writer& w, const Fields& fields)
{
    DynamicWritable r("Result");
    for (const auto& [name, value] : fields) r.addField(makeFieldNameValuePairPtr<std::string>(value, false, name.c_str(), "colVal"));
    r.write(w);
}

void configure(TableWriter& table, const std::vector<std::string>& columns, char delim = '\n')
{
    WriterContext context;
    context.field(config::tableWriterCfg)._columns = columns;
    context.field(config::tableWriterCfg)._recordDelim = delim;
    ASSERT_TRUE(table.initialize(context));
}

TEST(TableWriter, RegisteredUnderItsClassName)
{
    EXPECT_TRUE(tableWriterRegistered);
    std::unique_ptr<StrStreamWriter> w(QVSingleton<WriterFactory>::instance().allocate("TableWriter"));
    ASSERT_NE(dynamic_cast<TableWriter*>(w.get()), nullptr);
    EXPECT_EQ(w->type(), "TableWriter");
}

TEST(TableWriter, RecordsAreRowsUnderTheConfiguredColumns)
{
    TableWriter table;
    configure(table, {"Level", "Symbol", "State", "Reason"});
    // The fields in another order than the columns, one without a column,
    // one record lacking fields.
    record(table, {{"Level", "Instance"}, {"State", "UNAVAILABLE"}, {"Reason", "suspended mkt_closed"}});
    record(table, {{"State", "SUSPENDED"}, {"Symbol", "A"}, {"Level", "MDSymbol"}, {"Extra", "x"}});
    record(table, {{"State", "SUSPENDED"}, {"Symbol", "LONGSYM"}, {"Level", "MDSymbol"}});
    EXPECT_EQ(table.asString(),
              "Level     Symbol   State        Reason\n"
              "--------  -------  -----------  --------------------\n"
              "Instance           UNAVAILABLE  suspended mkt_closed\n"
              "MDSymbol  A        SUSPENDED\n"
              "MDSymbol  LONGSYM  SUSPENDED\n");
}

TEST(TableWriter, ShapesOfTheTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> columns; // configured; none: from the fields
        std::vector<Fields> records;
        char delim;
        const char* text;
    };
    const Case cases[] = {
        {"no records: header and rule", {"A", "Bee"}, {}, '\n', "A  Bee\n-  ---\n"},
        {"no columns and no records", {}, {}, '\n', ""},
        {"columns from the fields, first seen first",
         {},
         {{{"b", "1"}}, {{"a", "22"}, {"b", "333"}}},
         '\n',
         "b    a\n---  --\n1\n333  22\n"},
        {"a record without fields is a blank row", {"A"}, {{}, {{"A", "x"}}}, '\n', "A\n-\n\nx\n"},
        {"line breaks and the delimiter inside values are blanks",
         {"A", "B"},
         {{{"A", "x\ny"}, {"B", "p|q\rr"}}},
         '|',
         "A    B|---  -----|x y  p q r|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableWriter table;
        configure(table, c.columns, c.delim);
        for (const Fields& f : c.records) record(table, f);
        EXPECT_EQ(table.asString(), c.text);
    }
}

TEST(TableWriter, ValuesOfEveryScalarKind)
{
    struct Case {
        const char* name;
        std::function<void(Writer&)> put;
        const char* cell;
    };
    const Case cases[] = {
        {"bool", [](Writer& w) { w.putValue(true); }, "true"},
        {"char", [](Writer& w) { w.putValue('Z'); }, "Z"},
        {"unsigned char", [](Writer& w) { w.putValue(static_cast<unsigned char>(7)); }, "7"},
        {"int", [](Writer& w) { w.putValue(-42); }, "-42"},
        {"unsigned long", [](Writer& w) { w.putValue(18446744073709551615UL); }, "18446744073709551615"},
        {"double", [](Writer& w) { w.putValue(10.25); }, "10.25"},
        {"float", [](Writer& w) { w.putValue(0.1f); }, "0.1"},
        {"null reference", [](Writer& w) { w.putRef(Writer::NullRef); }, ""},
        {"valid reference then its value", [](Writer& w) { w.putRef(Writer::ValidRef); w.putValue(3); }, "3"},
        {"null object", [](Writer& w) { w.startNullObject(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableWriter table;
        configure(table, {"V", "W"});
        Writer& w = table.getWriter();
        w.startObject("Result");
        w.declareField("V");
        c.put(w);
        w.declareField("W");
        w.putValue(std::string("end"));
        w.endObject();
        const std::string text = table.asString();
        const std::string row = text.substr(text.rfind('\n', text.size() - 2) + 1);
        const std::string cell(c.cell);
        const size_t width = std::max<size_t>(cell.size(), 1);
        EXPECT_EQ(row, cell + std::string(width - cell.size(), ' ') + "  end\n");
    }
}

TEST(TableWriter, WhatATableCannotHoldRaisesAssertion)
{
    struct Case {
        const char* name;
        std::function<void(Writer&)> misuse;
    };
    const Case cases[] = {
        {"value outside a record", [](Writer& w) { w.putValue(1); }},
        {"value without a declared field", [](Writer& w) { w.startObject("R"); w.putValue(1); }},
        {"nested object", [](Writer& w) { w.startObject("R"); w.startObject("S"); }},
        {"container", [](Writer& w) { w.startObject("R"); w.declareField("V"); w.startContainer(Writer::List, 2); }},
        {"end of a record never started", [](Writer& w) { w.endObject(); }},
        {"field left without value", [](Writer& w) { w.startObject("R"); w.declareField("V"); w.endObject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableWriter table;
        configure(table, {"V"});
        EXPECT_THROW(c.misuse(table.getWriter()), Assertion);
    }
}

TEST(TableWriter, AdoptAppendsAnotherTablesRowsAndColumns)
{
    TableWriter first, second, third;
    configure(first, {"Level", "State"});
    configure(second, {"Level", "State", "Handler"});
    configure(third, {"Level", "State"});
    record(first, {{"Level", "Instance"}, {"State", "ACTIVE"}});
    record(second, {{"Level", "Instance"}, {"State", "ACTIVE"}, {"Handler", "1"}});
    TableWriter merged;
    merged.adopt(first);
    merged.adopt(second);
    merged.adopt(third);
    EXPECT_EQ(merged.asString(),
              "Level     State   Handler\n"
              "--------  ------  -------\n"
              "Instance  ACTIVE\n"
              "Instance  ACTIVE  1\n");
    writertest::RecordingStrStreamWriter otherKind;
    EXPECT_THROW(merged.adopt(otherKind), Assertion);
}

TEST(TableWriter, InitializeStartsAnEmptyTable)
{
    TableWriter table;
    configure(table, {"A"});
    record(table, {{"A", "1"}});
    configure(table, {"B"});
    EXPECT_EQ(table.asString(), "B\n-\n");
    // Through the structured side too, with no table configuration at all.
    EXPECT_TRUE(table.getWriter().initialize(WriterContext()));
    EXPECT_EQ(table.asString(), "");
}

}
