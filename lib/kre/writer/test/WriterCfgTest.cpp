#include <kre/writer/WriterCfg.h>

#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

using namespace kre::writer;
using kre::utility::convertFromString;

namespace {

TEST(WriterCfg, NewRecordsHoldTheirDefaults)
{
    const CsvWriterCfg csv;
    EXPECT_EQ(csv._headerType, CsvWriterCfg::HeaderAuto);
    EXPECT_EQ(csv._recordDelim, "\n");
    EXPECT_TRUE(csv._columns.empty());
    const TableWriterCfg table;
    EXPECT_EQ(table._recordDelim, '\n');
    const PerlWriterCfg perl;
    EXPECT_EQ(perl._varName, "");
    EXPECT_FALSE(perl._writeAsList);
    EXPECT_FALSE(perl._noOpenDelim);
    EXPECT_TRUE(perl._escapeValue);
    EXPECT_EQ(DomWriterCfg()._rootElement, nullptr);
    EXPECT_EQ(CsvWriterCfg::HeaderOn, 0);
    EXPECT_EQ(CsvWriterCfg::HeaderOff, 1);
    EXPECT_EQ(CsvWriterCfg::HeaderAuto, 2);
}

TEST(WriterCfg, PrettyAndTerseNewAndFromText)
{
    EXPECT_EQ(PrettyWriterCfg()._width, 2u);
    EXPECT_EQ(PrettyWriterCfg(std::string("80"))._width, 0u);
    const TerseWriterCfg terse;
    const char expected[] = {'[', ']', ';', '=', '(', ')', '|', ':'};
    const char fromNew[] = {terse._openDelim,   terse._closeDelim,   terse._itemDelim,   terse._keyValueDelim,
                            terse._openReplace, terse._closeReplace, terse._itemReplace, terse._keyValueReplace};
    const TerseWriterCfg built(std::string("{}"));
    const char fromText[] = {built._openDelim,   built._closeDelim,   built._itemDelim,   built._keyValueDelim,
                             built._openReplace, built._closeReplace, built._itemReplace, built._keyValueReplace};
    for (size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(fromNew[i], expected[i]) << i;
        EXPECT_EQ(fromText[i], expected[i]) << i;
    }
    EXPECT_EQ(PrettyWriterCfg().asString(), "PrettyWriterCfg{width=2}");
    EXPECT_EQ(terse.asString(), "TerseWriterCfg{delims=[];=, replacements=()|:}");
}

TEST(WriterCfg, FromTextReplacesTheRecord)
{
    CsvWriterCfg csv;
    csv._headerType = CsvWriterCfg::HeaderOff;
    csv._columns = {"a", "b"};
    ASSERT_TRUE(convertFromString<CsvWriterCfg>("ignored", csv));
    EXPECT_EQ(csv._headerType, CsvWriterCfg::HeaderAuto);
    EXPECT_EQ(csv._recordDelim, "");
    EXPECT_TRUE(csv._columns.empty());

    TableWriterCfg table;
    table._recordDelim = '|';
    table._columns = {"x"};
    ASSERT_TRUE(convertFromString<TableWriterCfg>("ignored", table));
    EXPECT_EQ(table._recordDelim, '\n');
    EXPECT_TRUE(table._columns.empty());

    PerlWriterCfg perl;
    perl._writeAsList = perl._noOpenDelim = true;
    perl._escapeValue = false;
    ASSERT_TRUE(convertFromString<PerlWriterCfg>("rows", perl));
    EXPECT_EQ(perl._varName, "rows");
    EXPECT_FALSE(perl._writeAsList);
    EXPECT_FALSE(perl._noOpenDelim);
    EXPECT_TRUE(perl._escapeValue);

    StreamableDomWriterCfg sdom;
    ASSERT_TRUE(convertFromString<StreamableDomWriterCfg>("Result", sdom));
    EXPECT_EQ(sdom._rootElementName, "Result");
    JsonWriterCfg json;
    ASSERT_TRUE(convertFromString<JsonWriterCfg>("", json));
    EXPECT_EQ(json._varName, "");
    ASSERT_TRUE(convertFromString<JsonWriterCfg>("orders", json));
    EXPECT_EQ(json._varName, "orders");
}

TEST(WriterCfg, NullTextLeavesEveryRecordAlone)
{
    StreamableDomWriterCfg sdom("keep");
    EXPECT_FALSE(convertFromString<StreamableDomWriterCfg>(nullptr, sdom));
    EXPECT_EQ(sdom._rootElementName, "keep");
    PerlWriterCfg perl("keep");
    EXPECT_FALSE(convertFromString<PerlWriterCfg>(nullptr, perl));
    EXPECT_EQ(perl._varName, "keep");
    JsonWriterCfg json("keep");
    EXPECT_FALSE(convertFromString<JsonWriterCfg>(nullptr, json));
    EXPECT_EQ(json._varName, "keep");
    CsvWriterCfg csv;
    EXPECT_FALSE(convertFromString<CsvWriterCfg>(nullptr, csv));
    EXPECT_EQ(csv._recordDelim, "\n");
    TableWriterCfg table;
    table._columns = {"c"};
    EXPECT_FALSE(convertFromString<TableWriterCfg>(nullptr, table));
    EXPECT_EQ(table._columns.size(), 1u);
    DomWriterCfg dom;
    EXPECT_FALSE(convertFromString<DomWriterCfg>(nullptr, dom));
}

TEST(WriterCfg, DomRecordSharesItsElementAndTextDropsIt)
{
    auto doc = QVHDOMDocument::parseString("<Answer><Row/></Answer>");
    ASSERT_TRUE(doc);
    DomWriterCfg dom(doc->getRootElement());
    ASSERT_NE(dom._rootElement, nullptr);
    EXPECT_EQ(dom.asString(), "DomWriterCfg{rootElement=Answer}");
    ASSERT_TRUE(convertFromString<DomWriterCfg>("Answer", dom));
    EXPECT_EQ(dom._rootElement, nullptr);
    EXPECT_EQ(dom.asString(), "DomWriterCfg{rootElement=none}");
    EXPECT_EQ(DomWriterCfg(std::string("x"))._rootElement, nullptr);
}

TEST(WriterCfg, AsStringShowsTheMembers)
{
    CsvWriterCfg csv;
    csv._columns = {"id", "px"};
    EXPECT_EQ(csv.asString(), "CsvWriterCfg{headerType=HeaderAuto, recordDelim=\\n, columns=[id, px]}");
    TableWriterCfg table;
    table._recordDelim = '|';
    EXPECT_EQ(table.asString(), "TableWriterCfg{recordDelim=|, columns=[]}");
    EXPECT_EQ(PerlWriterCfg("v").asString(),
              "PerlWriterCfg{varName=v, writeAsList=false, noOpenDelim=false, escapeValue=true}");
    EXPECT_EQ(JsonWriterCfg("j").asString(), "JsonWriterCfg{varName=j}");
    EXPECT_EQ(StreamableDomWriterCfg("R").asString(), "StreamableDomWriterCfg{rootElementName=R}");
}

}
