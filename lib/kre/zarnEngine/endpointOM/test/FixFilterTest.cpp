#include <kre/zarnEngine/endpointOM/AdminFilters.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <kre/zarnEngine/endpointOM/TagValueGroupMatcher.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using kre::fix::bin::TagValueGroup;
using kre::pool::OM::FixDataMatcher;
using kre::pool::OM::TagValueCriteriaExprHelper;
using kre::pool::OM::admin::convertZVFixTime;
using kre::pool::OM::admin::FixFilter;
using kre::pool::OM::admin::isTimeTag;

namespace {

// 2024-01-02 10:30:00 UTC.
constexpr const char* Epoch = "1704191400";

class FixFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        order.setPair(55, std::string("IBM"));
        order.setPair(38, 100);
        order.setPair(44, 50.25);
        order.setPair(54, '1');
        order.setPair(60, std::string("20240102-10:30:00.050"));
        order.setPair(7509, std::string("20240102-10:29:59"));
        order.setPair(52, std::string("20240102-10:30:00.050"));
    }

    bool matches(const std::string& criteria)
    {
        FixFilter filter;
        filter.subscription().registerSubscription("admin", criteria);
        return filter.subscription().matchedSubscriberExists(order);
    }

    TagValueGroup order;
    QVScopedLogCapture capture;
};

struct Case {
    const char* criteria;
    bool matches;
};

}

TEST_F(FixFilterTest, CriteriaOnTheTagsOfAGroup)
{
    const Case cases[] = {
        {"55=IBM", true},
        {"55=MSFT", false},
        {"38>50;55=IBM", true},
        {"38>500;55=IBM", false},
        {"38>500|55=IBM", true},
        {"38>500|55=MSFT", false},
        {"38>50;7201=TRVN;", false},
        {"44>=50.25", true},
        {"44<50.25", false},
        {"54=1", true},
        {"54!=2", true},
        // Tag texts read as atol reads them.
        {" 55=IBM", true},
        {"55 =IBM", true},
        {"+55=IBM", true},
        // Texts that name no tag match nothing.
        {"abc=IBM", false},
        {"0=IBM", false},
        {"-55=IBM", false},
        {"99999999999=IBM", false},
        {"99=x", false},
        {"99!=x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches(c.criteria), c.matches) << c.criteria;
}

TEST_F(FixFilterTest, TimeTagsCompareAsMoments)
{
    const Case cases[] = {
        {"60=20240102-10:30:00.050", true},
        {"60= 20240102-10:30:00.050 ", true},
        {"60=20240102-10:30:00", false},
        {"60>20240102-10:30:00", true},
        {"60<=20240102-10:30:00.049", false},
        {"60>=20240102-10:30:00.050;60<20240102-10:30:01", true},
        // The same moment in either form.
        {"7509=20240102-10:29:59.000", true},
        {"7509=20240102-10:29:59", true},
        {"7509<20240102-10:30:00", true},
        // Later than 20240101-... although "2024" < "20240" as text.
        {"7509>20231231-23:59:59.999", true},
        // A time the filter cannot read matches nothing.
        {"60=garbage", false},
        {"60>garbage", false},
        {"60!=garbage", false},
        // SendingTime is no time tag: its text compares as it is.
        {"52=20240102-10:30:00.050", true},
        {"52=20240102-10:30:00.05", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches(c.criteria), c.matches) << c.criteria;
}

TEST_F(FixFilterTest, MessageTimeThatDoesNotNormaliseHasNoValue)
{
    order.setPair(60, std::string("not a time"));
    EXPECT_FALSE(matches("60!=20240102-10:30:00"));
    std::string value;
    EXPECT_FALSE(FixDataMatcher::getValue("60", value, &order));
    EXPECT_TRUE(FixDataMatcher::getValue("7509", value, &order));
    EXPECT_EQ(value, "1704191399.000");
    EXPECT_TRUE(FixDataMatcher::getValue("38", value, &order));
    EXPECT_EQ(value, "100");
    EXPECT_FALSE(FixDataMatcher::getValue("38", value, nullptr));
    EXPECT_FALSE(FixDataMatcher::getValue("11", value, &order));
}

TEST_F(FixFilterTest, RegistrationSaysWhatItRefused)
{
    FixFilter filter;
    auto& m = filter.subscription();
    EXPECT_EQ(m.getCriteriaORDelimitor(), "|");
    EXPECT_EQ(m.getCriteriaANDDelimitor(), ";");
    EXPECT_EQ(m.getCriteriaTAGDelimitor(), "=");
    EXPECT_EQ(m.numberSubscribers(), 0u);

    EXPECT_TRUE(m.registerSubscription("admin", "38>50;55=IBM;"));
    EXPECT_EQ(capture.size(), 0u);

    const char* refused[] = {"abc=IBM", "60=garbage", "38>", "55", ""};
    for (const char* text : refused) {
        capture.clear();
        EXPECT_FALSE(m.registerSubscription("admin", text)) << text;
        ASSERT_FALSE(capture.texts().empty()) << text;
        for (const QVLogRecord& r : capture.records()) EXPECT_EQ(r.priority, QVLog::Warning) << r.text;
    }
    EXPECT_EQ(m.numberSubscribers(), 6u);
    // The good one still matches.
    EXPECT_TRUE(m.matchedSubscriberExists(order));
}

TEST_F(FixFilterTest, RefusedCriteriaMatchNothingAtAll)
{
    // The second alternative alone would hold: a half-read filter must not
    // select orders the operator did not mean.
    for (const char* text : {"abc=IBM|55=IBM", "60>sometime|55=IBM", "55=IBM|38>many"}) {
        FixFilter filter;
        capture.clear();
        EXPECT_FALSE(filter.subscription().registerSubscription("admin", text)) << text;
        EXPECT_EQ(filter.subscription().numberSubscribers(), 1u);
        EXPECT_FALSE(filter.subscription().matchedSubscriberExists(order)) << text;
    }
    ASSERT_FALSE(capture.texts().empty());
    EXPECT_EQ(capture.texts().back(), "TagValueMatcher::registerSubscription - subscription [admin] id [] matches "
                                      "nothing: criteria [55=IBM|38>many]: condition [38>many] compares with "
                                      "[many], which is not a number");

    FixFilter filter;
    capture.clear();
    filter.subscription().registerSubscription("admin", "abc=IBM|55=IBM");
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.texts()[0], "TagValueMatcher::registerSubscription - subscription [admin] id [] matches "
                                  "nothing: criteria [abc=IBM|55=IBM]: condition [abc=IBM] names no tag number");
}

TEST(FixCriteriaRewrite, TimeValuesAreNormalised)
{
    QVScopedLogCapture capture;
    const std::pair<const char*, std::string> cases[] = {
        {"38>50;7201=TRVN;", "38>50;7201=TRVN;"},
        {"60=20240102-10:30:00|7509<=20240102-10:30:00.050;55=IBM",
         std::string("60=") + Epoch + ".000|7509<=" + Epoch + ".050;55=IBM"},
        {" 60 >= 20240102-10:30:00 ", std::string(" 60 >=") + Epoch + ".000"},
        // Left as they are: they do not parse.
        {"55;;=x|60", "55;;=x|60"},
    };
    for (const auto& [text, rewritten] : cases) {
        TagValueCriteriaExprHelper helper;
        EXPECT_TRUE(helper.set(text, "|", ";", "=")) << text;
        EXPECT_EQ(static_cast<const std::string>(helper), rewritten) << text;
    }
    TagValueCriteriaExprHelper helper;
    EXPECT_FALSE(helper.set("60=x;abc=1", "|", ";", "="));
    EXPECT_EQ(static_cast<const std::string>(helper), "60=x;abc=1");
}

TEST(FixCriteriaRewrite, EqualitiesCarrySevenSohCharacters)
{
    const std::string S(7, '\x01');
    EXPECT_EQ(kre::pool::OM::ReplacedEqualDelimiter, S);
    QVScopedLogCapture capture;
    const std::pair<const char*, std::string> cases[] = {
        {"38>50;7201=TRVN;", "38>50;7201" + S + "TRVN;"},
        {"54!=2|55=IBM", "54!=2|55" + S + "IBM"},
        {"7201=A=B", "7201" + S + "A=B"},
        {"60=20240102-10:30:00", "60" + S + std::string(Epoch) + ".000"},
        {"55", "55"},
    };
    for (const auto& [text, rewritten] : cases) {
        TagValueCriteriaExprHelper helper;
        EXPECT_TRUE(helper.set(text, "|", ";", "=", S)) << text;
        EXPECT_EQ(static_cast<const std::string>(helper), rewritten) << text;
    }
}

TEST_F(FixFilterTest, RegisteredWithTheSohSeparator)
{
    order.setPair(7201, std::string("A=B"));
    FixFilter filter;
    auto& m = filter.subscription();
    EXPECT_TRUE(m.registerSubscription("admin", "7201=A=B;38>50"));
    EXPECT_EQ(m.getCriteriaTAGDelimitor(), std::string(7, '\x01'));
    EXPECT_TRUE(m.matchedSubscriberExists(order));
    std::ostringstream printed;
    m.printAllSubscriptions(printed);
    EXPECT_EQ(printed.str(), "admin [] 7201" + std::string(7, '\x01') + "A=B;38>50\n");
}

TEST(ConvertZVFixTime, NormalForm)
{
    const std::pair<const char*, const char*> accepted[] = {
        {"20240102-10:30:00.050", "1704191400.050"},
        {"20240102-10:30:00", "1704191400.000"},
        {" \t20240102-10:30:00.999\n", "1704191400.999"},
        {"19700101-00:00:00.000", "0.000"},
        {"19700101-00:00:00.007", "0.007"},
        {"21060207-06:28:16", "4294967296.000"},
        {"20240102-10:30", "1704191400.000"},
        // Digits past the milliseconds are the FIX time parser's to judge.
        {"20240102-10:30:00.0501", "1704191400.050"},
    };
    for (const auto& [text, normal] : accepted) {
        std::string s = text;
        EXPECT_TRUE(convertZVFixTime(s)) << text;
        EXPECT_EQ(s, normal) << text;
    }
}

TEST(ConvertZVFixTime, RefusedTextsKeepTheirStandardForm)
{
    // (text, the text afterwards): refused before the standard form, the
    // text stays; refused by the FIX time parser, it is left standard.
    const std::pair<const char*, const char*> refused[] = {
        {"", ""},
        {"garbage", "garbage"},
        {"20240102", "20240102"},
        {"1704191400.000", "1704191400.000"},
        {"20240102-24:00:00", "20240102-24:00:00.000"},
        {"20240102-10:60:00", "20240102-10:60:00.000"},
        {"20240230-10:00:00", "20240230-10:00:00.000"},
        {"20240102-10:30:00.5", "20240102-10:30:00.5"},
        {"20240102-10:30:00.05x", "20240102-10:30:00.05x"},
        {"19691231-23:59:59", "19691231-23:59:59.000"},
        // No date before the time: today's date goes in front of it all.
        {"20240102 10:30:00", "-20240102 10:30:00.000"},
    };
    for (const auto& [text, after] : refused) {
        QVScopedLogCapture capture;
        std::string s = text;
        EXPECT_FALSE(convertZVFixTime(s)) << text;
        EXPECT_TRUE(s.size() >= std::string(after).size() && s.compare(s.size() - std::string(after).size(),
                                                                          std::string::npos, after) == 0)
            << text << " -> " << s;
        ASSERT_EQ(capture.size(), 1u) << text;
        EXPECT_EQ(capture.records()[0].priority, QVLog::Warning);
        EXPECT_EQ(capture.texts()[0], std::string("convertZVFixTime fail to convert ZVFixTime [") + text + ", " +
                                          s + "], inconsistency detected!");
    }
}

TEST(ConvertZVFixTime, TimeTags)
{
    EXPECT_TRUE(isTimeTag(60));
    EXPECT_TRUE(isTimeTag(7509));
    for (int tag : {52, 59, 0, -60, 126}) EXPECT_FALSE(isTimeTag(tag)) << tag;
}
