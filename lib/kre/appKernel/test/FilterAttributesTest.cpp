#include "FilterTestSupport.h"

#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using namespace kre::appKernel::filter::attribute;
using kre::app::filter::Attributes;
using kre::app::filter::Data;
using kre::app::filter::DataEvent;

namespace {

using kerneltest::changedEvent;

template <class A>
void expectFlag(const char* text, bool expected)
{
    bool value = !expected;
    EXPECT_EQ(A::read(changedEvent({{A::shortname(), text}}), value), Read::Taken) << A::shortname() << " " << text;
    EXPECT_EQ(value, expected) << A::shortname() << " {" << text << "}";
}

} // namespace

TEST(FilterAttributesTest, ShortNames)
{
    EXPECT_STREQ(ShortSellRestriction::shortname(), "ssr");
    EXPECT_STREQ(Restriction::shortname(), "r");
    EXPECT_STREQ(RestrictionType::shortname(), "rt");
    EXPECT_STREQ(PrimaryOpeningPrice::shortname(), "pop");
    EXPECT_STREQ(TradeHalt::shortname(), "th");
    EXPECT_STREQ(UpperBand::shortname(), "uipl");
    EXPECT_STREQ(LowerBand::shortname(), "lipl");
    EXPECT_STREQ(Y, "Y");
    EXPECT_STREQ(P, "P");
    EXPECT_STREQ(On, "On");
}

TEST(FilterAttributesTest, FlagsCompareTheWholeTextInAnyCase)
{
    const std::pair<const char*, bool> ssr[] = {{"Y", true}, {"y", true}, {"YES", false}, {"N", false},
                                                {"", false},  {" Y", false}, {"Y ", false}};
    for (const auto& [text, expected] : ssr) expectFlag<ShortSellRestriction>(text, expected);
    const std::pair<const char*, bool> r[] = {{"P", true}, {"p", true}, {"Y", false}, {"PP", false}};
    for (const auto& [text, expected] : r) expectFlag<Restriction>(text, expected);
    const std::pair<const char*, bool> th[] = {{"On", true},  {"ON", true},   {"on", true},
                                               {"oN", true},  {"Onx", false}, {"O", false},
                                               {"Off", false}, {"", false}};
    for (const auto& [text, expected] : th) expectFlag<TradeHalt>(text, expected);
}

TEST(FilterAttributesTest, RestrictionTypeIsTheTextItself)
{
    RWCString value("old");
    EXPECT_EQ(RestrictionType::read(changedEvent({{"rt", "Reg SHO"}}), value), Read::Taken);
    EXPECT_EQ(value, "Reg SHO");
    EXPECT_EQ(RestrictionType::read(changedEvent({{"rt", ""}}), value), Read::Taken);
    EXPECT_EQ(value, "");
}

TEST(FilterAttributesTest, PricesReadNumbersAndEmptyAsNoPrice)
{
    const std::pair<const char*, double> cases[] = {
        {"152.50", 152.5}, {"0", 0.0}, {"", 0.0}, {" 12.25 ", 12.25}, {"1e2", 100.0}, {"-3", -3.0},
    };
    for (const auto& [text, expected] : cases) {
        double value = 99.0;
        EXPECT_EQ(UpperBand::read(changedEvent({{"uipl", text}}), value), Read::Taken) << text;
        EXPECT_DOUBLE_EQ(value, expected) << text;
    }
}

TEST(FilterAttributesTest, PriceTextThatIsNotANumberIsRefusedAndLogged)
{
    const char* texts[] = {"abc", "12x", "1.2.3", "nan", "inf", "-infinity", "nan(1)", "1e999"};
    for (const char* text : texts) {
        QVScopedLogCapture log(QVLog::Debug);
        double value = 148.25;
        EXPECT_EQ(LowerBand::read(changedEvent({{"lipl", text}}), value), Read::Refused) << text;
        EXPECT_DOUBLE_EQ(value, 148.25) << text;
        const std::vector<QVLogRecord> records = log.records();
        ASSERT_EQ(records.size(), 1u) << text;
        EXPECT_EQ(records[0].priority, QVLog::Error);
        EXPECT_EQ(records[0].text, std::string("Filter data of {IBM.US.1.1}: attribute {lipl} text {") + text +
                                       "} is not a price; update of the attribute not applied");
    }
    double pop = 5.0;
    EXPECT_EQ(PrimaryOpeningPrice::read(changedEvent({{"pop", "open"}}), pop), Read::Refused);
    EXPECT_DOUBLE_EQ(pop, 5.0);
}

TEST(FilterAttributesTest, AttributesNotReportedChangedAreLeftAlone)
{
    // The record holds every attribute, but only "th" changed.
    Data data;
    for (const char* name : {"ssr", "r", "rt", "pop", "th", "uipl", "lipl"}) data.set(name, "1");
    data.set("th", "On");
    Attributes changed;
    changed.insert("th");
    const DataEvent event("K", data, changed, nullptr);

    bool ssr = false, r = false, th = false;
    RWCString rt("rt");
    double pop = 1.5, uipl = 2.5, lipl = 3.5;
    ShortSellRestriction::get(event, ssr);
    Restriction::get(event, r);
    RestrictionType::get(event, rt);
    PrimaryOpeningPrice::get(event, pop);
    TradeHalt::get(event, th);
    UpperBand::get(event, uipl);
    LowerBand::get(event, lipl);
    EXPECT_TRUE(th);
    EXPECT_FALSE(ssr);
    EXPECT_FALSE(r);
    EXPECT_EQ(rt, "rt");
    EXPECT_DOUBLE_EQ(pop, 1.5);
    EXPECT_DOUBLE_EQ(uipl, 2.5);
    EXPECT_DOUBLE_EQ(lipl, 3.5);
    EXPECT_EQ(UpperBand::read(event, uipl), Read::NotChanged);
}
