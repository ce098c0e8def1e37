#include <kre/writer/WriterContext.h>

#include <ZV/utility/core/EnumBase.h>
#include <toolkit/QVXml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kre::writer;
using kre::utility::EnumBase;

const char* const FieldNames[] = {"domWriterCfg", "streamableDomWriterCfg", "prettyWriterCfg", "terseWriterCfg",
                                  "csvWriterCfg", "perlWriterCfg",          "tableWriterCfg",  "jsonWriterCfg"};

QVHDOMElementPtr element(const std::string& xml)
{
    static std::vector<QVHDOMDocumentPtr> documents;
    QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    documents.push_back(doc);
    return doc->getRootElement();
}

TEST(WriterContext, EightFieldsByBareNameInDeclarationOrder)
{
    const int type = WriterContext::field_type::enumType();
    for (int id = 0; id < 8; ++id) {
        EXPECT_EQ(EnumBase::lookupEnumValue(FieldNames[id], type), id);
        EXPECT_EQ(EnumBase::lookupString(id, type), FieldNames[id]);
    }
    EXPECT_EQ(EnumBase::cardinality(type), 8);
    EXPECT_EQ(WriterContext::Factory::instance().maxFieldID(), 7);
    const int ids[] = {config::domWriterCfg.value(),  config::streamableDomWriterCfg.value(),
                       config::prettyWriterCfg.value(), config::terseWriterCfg.value(),
                       config::csvWriterCfg.value(),  config::perlWriterCfg.value(),
                       config::tableWriterCfg.value(), config::jsonWriterCfg.value()};
    for (int id = 0; id < 8; ++id) EXPECT_EQ(ids[id], id);
    EXPECT_EQ(config::WriterContext_csvWriterCfgTraits::className(), "csvWriterCfg");
    EXPECT_EQ(WriterContext().maxFields(), 8);
}

TEST(WriterContext, NewContextHoldsNothingUntilAKindIsTouched)
{
    WriterContext context;
    for (const char* n : FieldNames) EXPECT_FALSE(context.has(n)) << n;
    CsvWriterCfg& csv = context.field(config::csvWriterCfg);
    EXPECT_EQ(csv._headerType, CsvWriterCfg::HeaderAuto);
    EXPECT_EQ(csv._recordDelim, "\n");
    EXPECT_TRUE(csv._columns.empty());
    EXPECT_TRUE(context.has("csvWriterCfg"));
    EXPECT_FALSE(context.has("jsonWriterCfg"));

    const TableWriterCfg& table = context.field(config::tableWriterCfg);
    EXPECT_EQ(table._recordDelim, '\n');
    EXPECT_TRUE(table._columns.empty());
    const PerlWriterCfg& perl = context.field(config::perlWriterCfg);
    EXPECT_EQ(perl._varName, "");
    EXPECT_FALSE(perl._writeAsList);
    EXPECT_FALSE(perl._noOpenDelim);
    EXPECT_TRUE(perl._escapeValue);
    const TerseWriterCfg& terse = context.field(config::terseWriterCfg);
    EXPECT_EQ(terse._openDelim, '[');
    EXPECT_EQ(terse._itemReplace, '|');
    EXPECT_EQ(context.field(config::prettyWriterCfg)._width, 2u);

    qorv::DynamicStructInterface::StringMap map;
    context.asStringMap(map);
    const qorv::DynamicStructInterface::StringMap expected{
        {"prettyWriterCfg", ""}, {"terseWriterCfg", ""}, {"csvWriterCfg", ""}, {"perlWriterCfg", ""},
        {"tableWriterCfg", ""}};
    EXPECT_EQ(map, expected);
}

TEST(WriterContext, PreparedTheWayTheAdministrationOutputDoes)
{
    WriterContext context;
    const std::vector<std::string> columns{"OrderId", "Symbol"};
    context.field(config::csvWriterCfg)._columns = columns;
    context.field(config::csvWriterCfg)._headerType = CsvWriterCfg::HeaderOff;
    context.field(config::tableWriterCfg)._columns = columns;
    context.field(config::perlWriterCfg)._writeAsList = true;
    context.field(config::perlWriterCfg)._noOpenDelim = true;
    context.field(config::streamableDomWriterCfg)._rootElementName = "Orders";
    EXPECT_EQ(context.field(config::csvWriterCfg)._headerType, CsvWriterCfg::HeaderOff);
    EXPECT_EQ(context.field(config::tableWriterCfg)._columns, columns);
    EXPECT_TRUE(context.field(config::perlWriterCfg)._writeAsList);
    EXPECT_EQ(context.field(config::streamableDomWriterCfg)._rootElementName, "Orders");
    EXPECT_FALSE(context.has(config::jsonWriterCfg));
}

TEST(WriterContext, SetFromTextBuildsEachKindFromItsText)
{
    WriterContext context;
    context.field(config::perlWriterCfg)._writeAsList = true;
    context.field(config::csvWriterCfg)._columns = {"a"};
    for (const char* n : FieldNames) EXPECT_TRUE(context.setFromString(n, "rows")) << n;
    const PerlWriterCfg& perl = context.field(config::perlWriterCfg);
    EXPECT_EQ(perl._varName, "rows");
    EXPECT_FALSE(perl._writeAsList);
    EXPECT_FALSE(perl._noOpenDelim);
    EXPECT_TRUE(perl._escapeValue);
    EXPECT_EQ(context.field(config::prettyWriterCfg)._width, 0u);
    EXPECT_EQ(context.field(config::domWriterCfg)._rootElement, nullptr);
    EXPECT_EQ(context.field(config::streamableDomWriterCfg)._rootElementName, "rows");
    EXPECT_EQ(context.field(config::jsonWriterCfg)._varName, "rows");
    EXPECT_EQ(context.field(config::csvWriterCfg)._recordDelim, "");
    EXPECT_TRUE(context.field(config::csvWriterCfg)._columns.empty());
    EXPECT_TRUE(context.field(config::tableWriterCfg)._columns.empty());
    EXPECT_EQ(context.field(config::terseWriterCfg)._keyValueDelim, '=');
}

TEST(WriterContext, EveryKindReadsAsTheEmptyText)
{
    WriterContext context;
    context.setAllFields();
    for (const char* n : FieldNames) {
        EXPECT_TRUE(context.has(n)) << n;
        std::string text = "junk";
        EXPECT_TRUE(context.getAsString(n, text)) << n;
        EXPECT_EQ(text, "") << n;
        bool b = true;
        EXPECT_FALSE(context.getAsBool(n, b)) << n;
        int i = 3;
        EXPECT_FALSE(context.getAsInt(n, i)) << n;
        qorv::NodeHandle tree;
        EXPECT_TRUE(context.fieldAsStringTree(n, tree)) << n;
        ASSERT_TRUE(tree.asValue()) << n;
        EXPECT_EQ(tree.asValue()->_value, "") << n;
    }
    EXPECT_EQ(context.field(config::csvWriterCfg)._recordDelim, "\n");
}

TEST(WriterContext, KindsFromXmlByTheFieldTextRule)
{
    WriterContext context;
    EXPECT_TRUE(context.initializeField("streamableDomWriterCfg", *element("<f>Result</f>")));
    EXPECT_TRUE(context.initializeField("perlWriterCfg", *element("<f value=\"v\"/>")));
    EXPECT_TRUE(context.initializeField("jsonWriterCfg", *element("<f valueAttribute=\"n\" n=\"j\">x</f>")));
    EXPECT_TRUE(context.initializeField("prettyWriterCfg", *element("<f/>")));
    EXPECT_EQ(context.field(config::streamableDomWriterCfg)._rootElementName, "Result");
    EXPECT_EQ(context.field(config::perlWriterCfg)._varName, "v");
    EXPECT_EQ(context.field(config::jsonWriterCfg)._varName, "j");
    EXPECT_EQ(context.field(config::prettyWriterCfg)._width, 0u);
    EXPECT_FALSE(context.initializeField("xmlWriterCfg", *element("<f/>")));
}

TEST(WriterContext, ConfigurationsHaveNoTextForm)
{
    std::string text = "junk";
    EXPECT_TRUE(qorv::convertType(CsvWriterCfg(), text));
    EXPECT_EQ(text, "");
    text = "junk";
    EXPECT_TRUE(qorv::convertType(TerseWriterCfg(), text));
    EXPECT_EQ(text, "");
    PrettyWriterCfg pretty;
    EXPECT_TRUE(qorv::convertType(std::string("x"), pretty));
    EXPECT_EQ(pretty._width, 0u);
}

}
