#include <kre/zarnEngine/endpointOM/WriterUtil.h>

#include <QVBase/QVSingleton.h>
#include <kre/writer/Assertion.h>
#include <kre/writer/DynamicWritable.h>
#include <kre/writer/RecordWriter.h>
#include <kre/writer/TableWriter.h>
#include <kre/writer/WriterContext.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kre::pool::OM;

namespace {

struct TestWriter : kre::writer::StrStreamWriter {};

// A writer of a given class name that keeps the context it was handed.
template <int N>
struct NamedWriter : kre::writer::StrStreamWriter {
    static inline std::string className;
    static inline bool answer = true;
    bool initialize(const kre::writer::WriterContext& context) override
    {
        namespace config = kre::writer::config;
        auto& c = const_cast<kre::writer::WriterContext&>(context);
        csvColumns = c.field(config::csvWriterCfg)._columns;
        csvHeader = c.field(config::csvWriterCfg)._headerType;
        tableColumns = c.field(config::tableWriterCfg)._columns;
        perlList = c.field(config::perlWriterCfg)._writeAsList;
        perlNoOpen = c.field(config::perlWriterCfg)._noOpenDelim;
        perlEscape = c.field(config::perlWriterCfg)._escapeValue;
        root = c.field(config::streamableDomWriterCfg)._rootElementName;
        return answer;
    }
    std::string type() const override { return className; }

    std::vector<std::string> csvColumns, tableColumns;
    kre::writer::CsvWriterCfg::HeaderType csvHeader = kre::writer::CsvWriterCfg::HeaderAuto;
    bool perlList = false, perlNoOpen = false, perlEscape = false;
    std::string root;
};

WriterFactory& factory() { return QVSingleton<WriterFactory>::instance(); }

TEST(WriterUtilTest, UnknownFormatGivesEmptyPointer)
{
    // Case counts.
    for (const char* name : {"Table", "JSON", "tablewriter", "TableWriter ", "", "Csv", "xmlWriter", "DOMWriter"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriterUtil::getWriter(name).isValid());
    }
}

TEST(WriterUtilTest, RegisteredFormatGivesNewWriter)
{
    factory().registerCreator("testFormat", WriterFactory::DefaultCreator<TestWriter>::value());
    const WriterUtil::WriterPtr a = WriterUtil::getWriter("testFormat");
    const WriterUtil::WriterPtr b = WriterUtil::getWriter("testFormat");
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(dynamic_cast<TestWriter*>(a.get()), nullptr);
    EXPECT_EQ(a.references(), 1);
    factory().deregister("testFormat");
}

TEST(WriterUtilTest, TableByFormatAndByClassName)
{
    for (const char* name : {"table", "TableWriter"}) {
        SCOPED_TRACE(name);
        const WriterUtil::WriterPtr w = WriterUtil::getWriter(name);
        ASSERT_TRUE(w.isValid());
        EXPECT_NE(dynamic_cast<kre::writer::TableWriter*>(w.get()), nullptr);
    }
}

TEST(WriterUtilTest, EveryFormatNamesItsWriterClass)
{
    const std::pair<const char*, const char*> aliases[] = {
        {"pretty", "PrettyWriter"}, {"xml", "DomWriter"},     {"csv", "CsvWriter"},   {"perl", "PerlWriter"},
        {"terse", "TerseWriter"},   {"table", "TableWriter"}, {"json", "JsonWriter"},
    };
    for (const auto& [format, className] : aliases) {
        SCOPED_TRACE(format);
        // The writer library's own classes, by format and by class name.
        for (const char* name : {format, className}) {
            const WriterUtil::WriterPtr w = WriterUtil::getWriter(name);
            ASSERT_TRUE(w.isValid());
            EXPECT_EQ(w->type(), className);
            EXPECT_NE(dynamic_cast<kre::writer::RecordWriter*>(w.get()), nullptr);
        }
    }
}

TEST(WriterUtilTest, EveryFormatPreparedForSeveralRecords)
{
    // One answer of two records in each format, as the engine's tables ask
    // for them: CSV without header, Perl list items, the XML root named.
    struct Case {
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {"table", "Level     Symbol\n--------  ------\nInstance\nMDSymbol  A,B\n"},
        {"csv", "Instance,\nMDSymbol,\"A,B\"\n"},
        {"xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results>\n  <Result>\n"
         "    <Field name=\"Level\">Instance</Field>\n  </Result>\n  <Result>\n"
         "    <Field name=\"Symbol\">A,B</Field>\n    <Field name=\"Level\">MDSymbol</Field>\n"
         "  </Result>\n</Results>\n"},
        {"perl", "{ 'Level' => \"Instance\" },\n{ 'Symbol' => \"A,B\", 'Level' => \"MDSymbol\" },\n"},
        {"json", "[\n  {\"Level\": \"Instance\"},\n  {\"Symbol\": \"A,B\", \"Level\": \"MDSymbol\"}\n]\n"},
        {"terse", "Result[Level=Instance]\nResult[Symbol=A,B;Level=MDSymbol]\n"},
        {"pretty", "Result\n  Level: Instance\n\nResult\n  Symbol: A,B\n  Level:  MDSymbol\n"},
    };
    using Fields = std::vector<std::pair<const char*, const char*>>;
    const Fields records[] = {{{"Level", "Instance"}}, {{"Symbol", "A,B"}, {"Level", "MDSymbol"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WriterUtil::WriterPtr w = WriterUtil::getWriter(c.format);
        ASSERT_TRUE(w.isValid());
        ASSERT_TRUE(WriterUtil::initializeWriterForMultiObjects(w, {"Level", "Symbol"}, "Results"));
        for (const Fields& fields : records) {
            kre::writer::DynamicWritable record("Result");
            for (const auto& [name, value] : fields)
                record.addField(kre::writer::makeFieldNameValuePairPtr<std::string>(value, false, name, "colVal"));
            record.write(w->getWriter());
        }
        EXPECT_EQ(w->asString(), c.text);
    }
}

TEST(WriterUtilTest, MultiObjectContextForEveryKind)
{
    factory().registerCreator("testContext", WriterFactory::DefaultCreator<NamedWriter<1>>::value());
    const std::vector<std::string> columns{"Level", "Symbol", "State", "Reason"};
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        NamedWriter<1>::answer = answer;
        WriterUtil::WriterPtr w = WriterUtil::getWriter("testContext");
        ASSERT_TRUE(w.isValid());
        EXPECT_EQ(WriterUtil::initializeWriterForMultiObjects(w, columns, "Results"), answer);
        const auto& seen = dynamic_cast<const NamedWriter<1>&>(*w);
        EXPECT_EQ(seen.csvColumns, columns);
        EXPECT_EQ(seen.csvHeader, kre::writer::CsvWriterCfg::HeaderOff);
        EXPECT_EQ(seen.tableColumns, columns);
        EXPECT_TRUE(seen.perlList);
        EXPECT_TRUE(seen.perlNoOpen);
        EXPECT_TRUE(seen.perlEscape); // left at its default
        EXPECT_EQ(seen.root, "Results");
    }
    factory().deregister("testContext");
    WriterUtil::WriterPtr none;
    EXPECT_THROW(WriterUtil::initializeWriterForMultiObjects(none, columns, "Results"), kre::writer::Assertion);
}

TEST(WriterUtilTest, TableWrittenForSeveralRecords)
{
    WriterUtil::WriterPtr w = WriterUtil::getWriter("table");
    ASSERT_TRUE(w.isValid());
    ASSERT_TRUE(WriterUtil::initializeWriterForMultiObjects(w, {"Level", "Symbol", "State", "Reason"}, "Results"));
    using Fields = std::vector<std::pair<const char*, const char*>>;
    // Fields in the order the status records add them.
    const Fields records[] = {
        {{"Level", "Instance"}, {"State", "UNAVAILABLE"}, {"Reason", "suspended mkt_closed"}},
        {{"State", "SUSPENDED"}, {"Symbol", "A"}, {"Level", "MDSymbol"}},
        {{"State", "SUSPENDED"}, {"Symbol", "BB"}, {"Level", "MDSymbol"}},
    };
    for (const Fields& fields : records) {
        kre::writer::DynamicWritable record("Result");
        for (const auto& [name, value] : fields)
            record.addField(kre::writer::makeFieldNameValuePairPtr<std::string>(value, false, name, "colVal"));
        kre::writer::Writer& writer = w->getWriter();
        writer.startObject(record.name());
        for (const std::string& key : record.keys()) record.writeField(writer, key);
        writer.endObject();
    }
    EXPECT_EQ(w->asString(),
              "Level     Symbol  State        Reason\n"
              "--------  ------  -----------  --------------------\n"
              "Instance          UNAVAILABLE  suspended mkt_closed\n"
              "MDSymbol  A       SUSPENDED\n"
              "MDSymbol  BB      SUSPENDED\n");
}

}
