#include "RecordingWriter.h"

#include <kre/writer/Assertion.h>
#include <kre/writer/CsvWriter.h>
#include <kre/writer/DomWriter.h>
#include <kre/writer/JsonWriter.h>
#include <kre/writer/PerlWriter.h>
#include <kre/writer/PrettyWriter.h>
#include <kre/writer/TableWriter.h>
#include <kre/writer/TerseWriter.h>
#include <kre/writer/WriterContext.h>
#include <kre/writer/WriterFactory.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kre::writer;

const char* const Kinds[] = {"TableWriter", "CsvWriter",   "DomWriter",   "JsonWriter",
                             "PerlWriter",  "PrettyWriter", "TerseWriter"};

std::unique_ptr<StrStreamWriter> make(const std::string& className)
{
    return std::unique_ptr<StrStreamWriter>(QVSingleton<WriterFactory>::instance().allocate(className));
}

// Two records of several value kinds, with text that each format must
// escape: quotes, comma, markup, line break, backslash, Perl sigils and the
// terse delimiters. The second lacks Qty and has fields outside the columns.
void orderA(Writer& w)
{
    w.startObject("Order");
    w.declareField("Id");
    w.putValue(std::string("A1"));
    w.declareField("Qty");
    w.putValue(100);
    w.declareField("Note");
    w.putValue(std::string("a,\"b\" <c> & 'd'"));
    w.endObject();
}

void orderB(Writer& w)
{
    w.startObject("Order");
    w.declareField("Id");
    w.putValue(std::string("B;2=[x]"));
    w.declareField("Note");
    w.putValue(std::string("l1\nl2 \\$@"));
    w.declareField("Open");
    w.putValue(true);
    w.declareField("Ref");
    w.putRef(Writer::NullRef);
    w.endObject();
}

// Columns Id, Qty, Note for the row layouts; the CSV header on; the XML
// root "Orders"; everything else at its defaults.
void sample(WriterContext& context)
{
    const std::vector<std::string> columns{"Id", "Qty", "Note"};
    context.field(config::tableWriterCfg)._columns = columns;
    context.field(config::csvWriterCfg)._columns = columns;
    context.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOn;
    context.field(config::streamableDomWriterCfg)._rootElementName = "Orders";
}

const WriterContext& sampleContext()
{
    static WriterContext context;
    static const bool filled = (sample(context), true);
    (void)filled;
    return context;
}

TEST(FormatWriters, EveryKindIsRegisteredUnderItsClassName)
{
    for (const bool flag : {tableWriterRegistered, csvWriterRegistered, domWriterRegistered, jsonWriterRegistered,
                            perlWriterRegistered, prettyWriterRegistered, terseWriterRegistered})
        EXPECT_TRUE(flag);
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        const auto w = make(kind);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->type(), kind);
    }
}

TEST(FormatWriters, SampleRecordsInEveryFormat)
{
    struct Case {
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        {"TableWriter",
         "Id       Qty  Note\n"
         "-------  ---  ---------------\n"
         "A1       100  a,\"b\" <c> & 'd'\n"
         "B;2=[x]       l1 l2 \\$@\n"},
        {"CsvWriter",
         "Id,Qty,Note\n"
         "A1,100,\"a,\"\"b\"\" <c> & 'd'\"\n"
         "B;2=[x],,\"l1\nl2 \\$@\"\n"},
        {"DomWriter",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Orders>\n"
         "  <Order>\n"
         "    <Field name=\"Id\">A1</Field>\n"
         "    <Field name=\"Qty\">100</Field>\n"
         "    <Field name=\"Note\">a,&quot;b&quot; &lt;c&gt; &amp; &apos;d&apos;</Field>\n"
         "  </Order>\n"
         "  <Order>\n"
         "    <Field name=\"Id\">B;2=[x]</Field>\n"
         "    <Field name=\"Note\">l1&#10;l2 \\$@</Field>\n"
         "    <Field name=\"Open\">true</Field>\n"
         "    <Field name=\"Ref\"/>\n"
         "  </Order>\n"
         "</Orders>\n"},
        {"JsonWriter",
         "[\n"
         "  {\"Id\": \"A1\", \"Qty\": 100, \"Note\": \"a,\\\"b\\\" <c> & 'd'\"},\n"
         "  {\"Id\": \"B;2=[x]\", \"Note\": \"l1\\nl2 \\\\$@\", \"Open\": true, \"Ref\": null}\n"
         "]\n"},
        {"PerlWriter",
         "[\n"
         "  { 'Id' => \"A1\", 'Qty' => 100, 'Note' => \"a,\\\"b\\\" <c> & 'd'\" },\n"
         "  { 'Id' => \"B;2=[x]\", 'Note' => \"l1\\nl2 \\\\\\$\\@\", 'Open' => 1, 'Ref' => undef },\n"
         "]\n"},
        {"PrettyWriter",
         "Order\n"
         "  Id:   A1\n"
         "  Qty:  100\n"
         "  Note: a,\"b\" <c> & 'd'\n"
         "\n"
         "Order\n"
         "  Id:   B;2=[x]\n"
         "  Note: l1\n"
         "        l2 \\$@\n"
         "  Open: true\n"
         "  Ref:\n"},
        {"TerseWriter",
         "Order[Id=A1;Qty=100;Note=a,\"b\" <c> & 'd']\n"
         "Order[Id=B|2:(x);Note=l1 l2 \\$@;Open=true;Ref=]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto w = make(c.kind);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->initialize(sampleContext()));
        orderA(w->getWriter());
        orderB(w->getWriter());
        EXPECT_EQ(w->asString(), c.text);
    }
}

TEST(FormatWriters, SettingsOfEachKind)
{
    struct Case {
        const char* name;
        const char* kind;
        std::function<void(WriterContext&)> set;
        std::function<void(Writer&)> records;
        const char* text;
    };
    const auto both = [](Writer& w) { orderA(w); orderB(w); };
    const auto none = [](Writer&) {};
    const auto one = [](Writer& w) {
        w.startObject("Order");
        w.declareField("Id");
        w.putValue(std::string("it's\t\\"));
        w.endObject();
    };
    const auto numbers = [](Writer& w) {
        w.startObject("Order");
        w.declareField("Px");
        w.putValue(10.25);
        w.declareField("Inf");
        w.putValue(HUGE_VAL);
        w.declareField("Nan");
        w.putValue(std::nan(""));
        w.declareField("No");
        w.putValue(false);
        w.endObject();
    };
    const Case cases[] = {
        // What the engine's tables ask for: columns, no header.
        {"csv without header", "CsvWriter",
         [](WriterContext& c) {
             c.field(config::csvWriterCfg)._columns = {"Id", "Qty"};
             c.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOff;
         },
         both, "A1,100\nB;2=[x],\n"},
        {"csv auto header, columns from the fields, own delimiter", "CsvWriter",
         [](WriterContext& c) { c.field(config::csvWriterCfg)._recordDelim = "\r\n"; }, both,
         "Id,Qty,Note,Open,Ref\r\nA1,100,\"a,\"\"b\"\" <c> & 'd'\",,\r\nB;2=[x],,\"l1\nl2 \\$@\",true,\r\n"},
        {"csv auto header without records", "CsvWriter",
         [](WriterContext& c) { c.field(config::csvWriterCfg)._columns = {"Id"}; }, none, ""},
        {"csv header on without records", "CsvWriter",
         [](WriterContext& c) {
             c.field(config::csvWriterCfg)._columns = {"Id", " x"};
             c.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOn;
         },
         none, "Id,\" x\"\n"},
        {"csv with an empty delimiter ends lines with a line feed", "CsvWriter",
         [](WriterContext& c) {
             c.field(config::csvWriterCfg)._recordDelim.clear();
             c.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOff;
         },
         one, "it's\t\\\n"},
        // What the engine's tables ask for: list items without delimiters.
        {"perl list items only", "PerlWriter",
         [](WriterContext& c) {
             c.field(config::perlWriterCfg)._writeAsList = true;
             c.field(config::perlWriterCfg)._noOpenDelim = true;
             c.field(config::perlWriterCfg)._varName = "unused";
         },
         one, "{ 'Id' => \"it's\\t\\\\\" },\n"},
        {"perl list items only, none", "PerlWriter",
         [](WriterContext& c) { c.field(config::perlWriterCfg)._noOpenDelim = true; }, none, ""},
        {"perl array in a variable", "PerlWriter",
         [](WriterContext& c) { c.field(config::perlWriterCfg)._varName = "orders"; }, none, "$orders = [\n];\n"},
        {"perl list in a variable, unescaped values", "PerlWriter",
         [](WriterContext& c) {
             c.field(config::perlWriterCfg)._varName = "orders";
             c.field(config::perlWriterCfg)._writeAsList = true;
             c.field(config::perlWriterCfg)._escapeValue = false;
         },
         one, "@orders = (\n  { 'Id' => 'it\\'s\t\\\\' },\n);\n"},
        {"perl numbers", "PerlWriter", [](WriterContext&) {}, numbers,
         "[\n  { 'Px' => 10.25, 'Inf' => \"inf\", 'Nan' => \"nan\", 'No' => 0 },\n]\n"},
        {"perl control characters", "PerlWriter", [](WriterContext&) {},
         [](Writer& w) {
             w.startObject("R");
             w.declareField("K'");
             w.putValue(std::string("\x01\x7f\b\f\r"));
             w.endObject();
         },
         "[\n  { 'K\\'' => \"\\x{01}\\x{7f}\\b\\f\\r\" },\n]\n"},
        {"json in a variable", "JsonWriter", [](WriterContext& c) { c.field(config::jsonWriterCfg)._varName = "Orders"; },
         one, "{\"Orders\": [\n  {\"Id\": \"it's\\t\\\\\"}\n]}\n"},
        {"json without records", "JsonWriter", [](WriterContext&) {}, none, "[]\n"},
        {"json numbers", "JsonWriter", [](WriterContext&) {}, numbers,
         "[\n  {\"Px\": 10.25, \"Inf\": \"inf\", \"Nan\": \"nan\", \"No\": false}\n]\n"},
        {"json control characters", "JsonWriter", [](WriterContext&) {},
         [](Writer& w) {
             w.startObject("R");
             w.declareField("a\"");
             w.putValue(std::string("\x01\x7f\b\f\r"));
             w.endObject();
         },
         "[\n  {\"a\\\"\": \"\\u0001\\u007f\\b\\f\\r\"}\n]\n"},
        {"xml default root, names made XML names, no fields", "DomWriter", [](WriterContext&) {},
         [](Writer& w) {
             w.startObject("1 bad<name>");
             w.endObject();
             w.startObject("R");
             w.declareField("a\"&");
             w.putValue(std::string("\x01\r\t"));
             w.endObject();
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results>\n  <_1_bad_name_/>\n  <R>\n"
         "    <Field name=\"a&quot;&amp;\">\xEF\xBF\xBD&#13;&#9;</Field>\n  </R>\n</Results>\n"},
        {"xml without records", "DomWriter",
         [](WriterContext& c) { c.field(config::streamableDomWriterCfg)._rootElementName = "Orders"; }, none,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orders/>\n"},
        {"terse with other delimiters", "TerseWriter",
         [](WriterContext& c) {
             auto& t = c.field(config::terseWriterCfg);
             t._openDelim = '{';
             t._closeDelim = '}';
             t._itemDelim = ',';
             t._itemReplace = '_';
         },
         both, "Order{Id=A1,Qty=100,Note=a_\"b\" <c> & 'd'}\nOrder{Id=B;2:[x],Note=l1 l2 \\$@,Open=true,Ref=}\n"},
        {"pretty without indent", "PrettyWriter", [](WriterContext& c) { c.field(config::prettyWriterCfg)._width = 0; },
         one, "Order\nId: it's\t\\\n"},
        {"pretty indent is capped", "PrettyWriter",
         [](WriterContext& c) { c.field(config::prettyWriterCfg)._width = 4000000000u; }, one,
         "Order\n                                Id: it's\t\\\n"},
        {"pretty without records", "PrettyWriter", [](WriterContext&) {}, none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = make(c.kind);
        ASSERT_NE(w, nullptr);
        WriterContext context;
        c.set(context);
        ASSERT_TRUE(w->initialize(context));
        c.records(w->getWriter());
        EXPECT_EQ(w->asString(), c.text);
    }
}

TEST(FormatWriters, AdoptedAnswersReadAsOneOutput)
{
    // Handler answers adopted by a fresh writer of their kind, as the
    // answer aggregation does, read as if one writer had had every record.
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        const auto first = make(kind), second = make(kind), empty = make(kind), whole = make(kind);
        for (StrStreamWriter* w : {first.get(), second.get(), empty.get(), whole.get()})
            ASSERT_TRUE(w->initialize(sampleContext()));
        orderA(first->getWriter());
        orderB(second->getWriter());
        orderA(whole->getWriter());
        orderB(whole->getWriter());
        const auto merged = make(kind);
        merged->adopt(*first);
        merged->adopt(*empty);
        merged->adopt(*second);
        merged->adopt(*merged);
        EXPECT_EQ(merged->asString(), whole->asString());
        // The answers themselves are left as they were.
        orderB(first->getWriter());
        EXPECT_EQ(first->asString(), whole->asString());

        const auto otherKind = make(std::string(kind) == "CsvWriter" ? "TableWriter" : "CsvWriter");
        EXPECT_THROW(merged->adopt(*otherKind), Assertion);
        writertest::RecordingStrStreamWriter recorder;
        EXPECT_THROW(merged->adopt(recorder), Assertion);
    }
}

TEST(FormatWriters, AdoptKeepsItsOwnSettingsAndMergesColumns)
{
    CsvWriter merged, first, second;
    WriterContext context;
    context.field(config::csvWriterCfg)._columns = {"Id"};
    context.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOn;
    ASSERT_TRUE(merged.initialize(context));
    context.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOff;
    ASSERT_TRUE(first.initialize(context));
    context.field(config::csvWriterCfg)._columns = {"Id", "Qty"};
    ASSERT_TRUE(second.initialize(context));
    orderA(first.getWriter());
    orderB(second.getWriter());
    merged.adopt(first);
    merged.adopt(second);
    EXPECT_EQ(merged.asString(), "Id,Qty\nA1,100\nB;2=[x],\n");
}

TEST(FormatWriters, InitializeStartsAnEmptyOutput)
{
    for (const char* kind : Kinds) {
        SCOPED_TRACE(kind);
        const auto w = make(kind), fresh = make(kind);
        ASSERT_TRUE(w->initialize(sampleContext()));
        orderA(w->getWriter());
        // Through the structured side, with no configuration at all.
        ASSERT_TRUE(w->getWriter().initialize(WriterContext()));
        ASSERT_TRUE(fresh->initialize(WriterContext()));
        EXPECT_EQ(w->asString(), fresh->asString());
    }
}

}
