#include <product/FilterCriteria.h>

#include <sstream>

#include <gtest/gtest.h>

using namespace kre::product;

namespace {

Data::Ptr product(const char* text)
{
    Data d;
    std::string error;
    EXPECT_TRUE(Data::parse(text, d, error)) << error;
    return Data::make(d);
}

// A criterion that keeps every default of the interface.
class AnyCriterion : public FilterCriterion {
public:
    bool isValid() const override { return true; }
    bool match(const Data&) const override { return true; }
    void print(std::ostream& out) const override { out << "any"; }
    const AttributeEnum& attribute() const override { return _attribute; }
    void populateProtoBufCriteria(ProductRequest&) const override {}

private:
    AttributeEnum _attribute{AttributeEnumTraits::Ric};
};

} // namespace

TEST(FilterCriterionTest, DefaultsAnswerNothing)
{
    const AnyCriterion any;
    SecurityIdType type = SecurityIdType::Isin;
    RWCString value("unchanged");
    EXPECT_FALSE(any.extractIdTypeAndIdValue(type, value));
    EXPECT_EQ(type, SecurityIdType::Isin);
    EXPECT_EQ(value, "unchanged");
    std::ostringstream sp, xml;
    any.prepareSPParamString(sp);
    any.toXML(xml);
    EXPECT_EQ(sp.str(), "");
    EXPECT_EQ(xml.str(), "");

    // A string criterion names no identifier either.
    const StringCriterion exch(AttributeEnumTraits::MdExchange, "N");
    EXPECT_FALSE(exch.extractIdTypeAndIdValue(type, value));
    EXPECT_EQ(type, SecurityIdType::Isin);
    EXPECT_EQ(value, "unchanged");
}

TEST(FilterCriterionTest, StringCriterionMatchesTheWholeText)
{
    const Data::Ptr ibm = product("IBM.N mdExchange=N fixExchange=");
    struct Case {
        int attribute;
        const char* value;
        bool match;
    };
    const Case cases[] = {
        {AttributeEnumTraits::MdExchange, "N", true},
        {AttributeEnumTraits::MdExchange, "n", false},
        {AttributeEnumTraits::MdExchange, "NY", false},
        {AttributeEnumTraits::MdExchange, "", false},
        {AttributeEnumTraits::FixExchange, "", true},
        {AttributeEnumTraits::Cusip, "", false},  // no such attribute on the product
        {AttributeEnumTraits::MdSymbol, "IBM.N", true},
        {AttributeEnumTraits::Invalid, "N", false},
    };
    for (const Case& c : cases) {
        const StringCriterion criterion(c.attribute, c.value);
        EXPECT_EQ(criterion.match(*ibm), c.match) << c.attribute << " " << c.value;
    }
    EXPECT_FALSE(StringCriterion(AttributeEnumTraits::Invalid, "N").isValid());
}

TEST(FilterCriteriaTest, TextForms)
{
    FilterCriteria criteria;
    criteria.add(StringCriterion::make(AttributeEnumTraits::MdExchange, "N"));
    criteria.add(StringCriterion::make(AttributeEnumTraits::IssueID, "O'Neil <&>\""));
    std::ostringstream print, sp, xml;
    criteria.print(print);
    criteria.prepareSPParamString(sp);
    criteria.toXML(xml);
    EXPECT_EQ(print.str(), "MdExchange = N AND IssueID = O'Neil <&>\"");
    EXPECT_EQ(sp.str(), "@MdExchange='N',@IssueID='O''Neil <&>\"'");
    EXPECT_EQ(xml.str(), "<Criteria><Criterion attribute=\"MdExchange\" op=\"=\" value=\"N\"/>"
                         "<Criterion attribute=\"IssueID\" op=\"=\" value=\"O&apos;Neil &lt;&amp;&gt;&quot;\"/>"
                         "</Criteria>");
    ProductRequest request;
    criteria.populateProtoBufCriteria(request);
    ASSERT_EQ(request.criteria.size(), 2u);
    EXPECT_EQ(request.criteria[1].attribute, "IssueID");
    EXPECT_EQ(request.criteria[1].value, "O'Neil <&>\"");
}

TEST(FilterCriteriaTest, MatchFilterAndOrder)
{
    FilterCriteria criteria;
    EXPECT_TRUE(criteria.empty());
    EXPECT_FALSE(criteria.isValid());
    criteria.add(StringCriterion::make(AttributeEnumTraits::MdExchange, "N"));
    criteria.add(StringCriterion::make(AttributeEnumTraits::IssueID, "IBM"));
    criteria.add(StringCriterion::make(AttributeEnumTraits::MdExchange, "N"));
    EXPECT_TRUE(criteria.isValid());

    FilterCriteria::ProductList products{product("IBM.N issueID=IBM mdExchange=N"),
                                         product("IBM.P issueID=IBM mdExchange=P"),
                                         product("HPQ.N issueID=HPQ mdExchange=N")};
    criteria.filterProducts(products);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products.front()->mdSymbol(), "IBM.N");

    criteria.moveToBackOfCriteria(AttributeEnumTraits::MdExchange);
    ASSERT_EQ(criteria.criteria().size(), 3u);
    EXPECT_EQ(criteria.criteria()[0]->attribute().value(), AttributeEnumTraits::IssueID);
    EXPECT_EQ(criteria.criteria()[2]->attribute().value(), AttributeEnumTraits::MdExchange);

    FilterCriteria more;
    more.add(criteria);
    EXPECT_EQ(more.criteria().size(), 3u);
    more.add(StringCriterion::make(AttributeEnumTraits::Invalid, "x"));
    EXPECT_FALSE(more.isValid());
    more.clear();
    EXPECT_TRUE(more.empty());
}

TEST(FilterCriteria, BookCommandNames)
{
    static_assert(kre::product::Attributes::MdExchange == 3);
    kre::product::FilterCriteria criteria;
    criteria.add(kre::product::StringFilterCriterion::make(kre::product::Attributes::MdExchange, "N"));
    kre::product::Data listed{RWCString("IBM.N")};
    listed.setAttribute(kre::product::AttributeEnumTraits::MdExchange, RWCString("N"));
    EXPECT_TRUE(criteria.match(listed));
    listed.setAttribute(kre::product::AttributeEnumTraits::MdExchange, RWCString("Q"));
    EXPECT_FALSE(criteria.match(listed));
}
