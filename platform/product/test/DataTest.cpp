#include <product/Data.h>

#include <gtest/gtest.h>

using kre::product::AttributeEnumTraits;
using kre::product::Data;

TEST(ProductDataTest, ParsesARecord)
{
    Data d;
    std::string error;
    ASSERT_TRUE(Data::parse("  IBM.N issueID=IBM MARKETID=IBM.N lotSize=100 marketPrimaryFlag=y fixExchange= "
                            "consolidatedMdTick=IBM consolidatedMdExch=US",
                            d, error))
        << error;
    EXPECT_EQ(d.mdSymbol(), "IBM.N");
    EXPECT_EQ(d.issueID(), "IBM");
    EXPECT_EQ(d.marketID(), "IBM.N");
    EXPECT_EQ(d.lotSize(""), 100);
    EXPECT_TRUE(d.marketPrimaryFlag());
    EXPECT_TRUE(d.hasAttribute(AttributeEnumTraits::FixExchange));
    EXPECT_EQ(d.fixExchange(), "");
    EXPECT_FALSE(d.hasAttribute(AttributeEnumTraits::Cusip));
    EXPECT_EQ(d.consolidatedMdSymbol(), "IBM.US");

    Data again;
    ASSERT_TRUE(Data::parse(d.toString(), again, error)) << d.toString();
    EXPECT_EQ(again, d);
}

TEST(ProductDataTest, RefusesMalformedRecords)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "no md symbol"},
        {"   ", "no md symbol"},
        {"lotSize=100", "first word {lotSize=100} is not an md symbol"},
        {"IBM.N lotSize", "{lotSize} is not name=value"},
        {"IBM.N =100", "{=100} is not name=value"},
        {"IBM.N noSuchThing=1", "unknown product attribute {noSuchThing}"},
        {"IBM.N lotSize=1 LOTSIZE=2", "attribute {LOTSIZE} given twice"},
        {"IBM.N mdSymbol=X", "attribute {mdSymbol} given twice"},
        {"IBM.N consolidatedMdTick=A consolidatedmdtick=B", "attribute {consolidatedmdtick} given twice"},
    };
    for (const Case& c : cases) {
        Data d(RWCString("untouched"));
        std::string error;
        EXPECT_FALSE(Data::parse(c.text, d, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(d.mdSymbol(), "untouched") << c.text;
    }
}

TEST(ProductDataTest, PrimaryFlagTexts)
{
    const std::pair<const char*, bool> cases[] = {{"Y", true},  {"y", true},  {"1", true},   {"TRUE", true},
                                                  {"N", false}, {"", false},  {"Yes", false}, {"0", false}};
    for (const auto& [text, primary] : cases) {
        Data d(RWCString("X"));
        d.setAttribute(AttributeEnumTraits::MarketPrimaryFlag, text);
        EXPECT_EQ(d.marketPrimaryFlag(), primary) << text;
    }
    EXPECT_FALSE(Data(RWCString("X")).marketPrimaryFlag());
}

TEST(ProductDataTest, IntegerAttributes)
{
    Data d(RWCString("X"));
    int v = -7;
    EXPECT_FALSE(d._deserialize(AttributeEnumTraits::LotSize, v));
    EXPECT_EQ(v, -7);
    EXPECT_EQ(d.lotSize(""), 0);

    d.setAttribute(AttributeEnumTraits::LotSize, "lots");
    EXPECT_FALSE(d._deserialize(AttributeEnumTraits::LotSize, v));
    EXPECT_EQ(v, -7);
    EXPECT_EQ(d.lotSize(""), 0);

    d.setAttribute(AttributeEnumTraits::LotSize, "200");
    EXPECT_TRUE(d._deserialize(AttributeEnumTraits::LotSize, v));
    EXPECT_EQ(v, 200);
    EXPECT_EQ(d.lotSize("N"), 200);
}

TEST(ProductDataTest, ConsolidatedSymbolNeedsTickAndExchange)
{
    Data d(RWCString("X.N"));
    EXPECT_EQ(d.consolidatedMdSymbol(), "");
    d.setConsolidated("X", "");
    EXPECT_EQ(d.consolidatedMdSymbol(), "");
    d.setConsolidated("X", "US");
    EXPECT_EQ(d.consolidatedMdSymbol(), "X.US");
}

TEST(ProductDataTest, AttributesOutsideTheEnumerationAreRefused)
{
    Data d(RWCString("X"));
    EXPECT_FALSE(d.setAttribute(AttributeEnumTraits::Invalid, "v"));
    EXPECT_FALSE(d.setAttribute(151, "v"));
    EXPECT_EQ(d.attributeValue(151), "");
}
