#include <product/AttributeEnumTraits.h>

#include <gtest/gtest.h>

using kre::product::AttributeEnum;
using kre::product::AttributeEnumTraits;
using kre::utility::EnumBase;

TEST(ProductAttributeEnumTest, RegisteredAtLoadWithValuesFromZeroTo150)
{
    EXPECT_TRUE(AttributeEnum::_Initialized);
    const int type = AttributeEnum::initialize();
    EXPECT_NE(type, EnumBase::InvalidType);
    EXPECT_EQ(AttributeEnum::initialize(), type);
    EXPECT_EQ(AttributeEnum::cardinality(), 151);
    EXPECT_EQ(AttributeEnumTraits::NumOfAttributes, 151);
    for (int v = 0; v <= 150; ++v) EXPECT_TRUE(AttributeEnum::isValid(v)) << v;
    EXPECT_FALSE(AttributeEnum::isValid(-1));
    EXPECT_FALSE(AttributeEnum::isValid(151));
}

TEST(ProductAttributeEnumTest, NamesAndValues)
{
    struct Case {
        int value;
        const char* name;
    };
    const Case cases[] = {
        {0, "IssueID"},         {3, "MdExchange"},        {5, "MdSymbol"},      {6, "MdTick"},
        {9, "MarketPrimaryFlag"}, {39, "LotSize"},        {70, "FixExchange"},  {149, "ExpiryTimeType"},
        {150, "TickValue"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AttributeEnum(c.value).asString(), c.name) << c.value;
        EXPECT_EQ(AttributeEnum(std::string(c.name)).value(), c.value) << c.name;
    }
    EXPECT_EQ(AttributeEnumTraits::LotSize, 39);
    EXPECT_EQ(AttributeEnumTraits::MdSymbol, 5);
}

TEST(ProductAttributeEnumTest, OutsideTheTable)
{
    EXPECT_EQ(AttributeEnum(std::string("NoSuchAttribute")).value(), -1);
    EXPECT_EQ(AttributeEnum(std::string("")).value(), -1);
    EXPECT_EQ(AttributeEnum(151).asString(), "*** Invalid ***");
    EXPECT_EQ(AttributeEnum(-1).asString(), "*** Invalid ***");
    EXPECT_FALSE(AttributeEnumTraits::caseInsensitiveEnumLookup("Lot Size").isValid());
}

TEST(ProductAttributeEnumTest, NamesAreFoundInAnyLetterCase)
{
    for (const char* name : {"lotSize", "LOTSIZE", "lotsize", "LotSize"}) {
        EXPECT_EQ(AttributeEnumTraits::caseInsensitiveEnumLookup(name).value(), AttributeEnumTraits::LotSize)
            << name;
        // The engine asks the enumeration itself whether it knows "lotSize".
        EXPECT_TRUE(AttributeEnum(std::string(name)).isValid()) << name;
    }
    EXPECT_EQ(AttributeEnumTraits::caseInsensitiveEnumLookup("mdexchange").value(), AttributeEnumTraits::MdExchange);
}

TEST(ProductAttributeEnumTest, XmlRootElement)
{
    EXPECT_EQ(AttributeEnumTraits::xmlRootElementName(), "Product");
}
