#include <kre/qorv/core/TypeConverterSpecializations.h>

#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>
#include <rw/RWZone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using qorv::convertType;
using List = std::vector<std::string>;

TEST(TextConversion, FlagsReadTheFirstCharacterOnly)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {{"1", true},     {"T", true},  {"t", true},   {"Y", true},  {"yes", true},
                          {"True", true},  {"Yikes", true}, {"0", false}, {"false", false}, {"no", false},
                          {"ok", false},   {"", false},  {" true", false}, {"2", false}};
    for (const Case& c : cases) {
        bool flag = !c.expected;
        EXPECT_TRUE(convertType(std::string(c.text), flag)) << c.text;
        EXPECT_EQ(flag, c.expected) << c.text;
    }
    std::string text;
    EXPECT_TRUE(convertType(true, text));
    EXPECT_EQ(text, "true");
    EXPECT_TRUE(convertType(false, text));
    EXPECT_EQ(text, "false");
}

TEST(TextConversion, NumbersAreTheWholeText)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"12", true, 12},          {" -7 ", true, -7},   {"+3", true, 3},
                          {"\t42\n", true, 42},      {"", false, 99},      {"abc", false, 99},
                          {"12abc", false, 99},      {"1 2", false, 99},   {"2147483648", false, 99},
                          {"-2147483648", true, std::numeric_limits<int>::min()}, {"-", false, 99}};
    for (const Case& c : cases) {
        int value = 99;
        EXPECT_EQ(convertType(std::string(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int value = 5;
    EXPECT_FALSE(convertType(std::string("1\0x", 3), value));
    EXPECT_EQ(value, 5);

    double d = 0;
    EXPECT_TRUE(convertType(std::string("2.5e1"), d));
    EXPECT_DOUBLE_EQ(d, 25.0);
    EXPECT_FALSE(convertType(std::string("2.5x"), d));
    EXPECT_DOUBLE_EQ(d, 25.0);

    unsigned long index = 1;
    EXPECT_TRUE(convertType(std::string("3"), index));
    EXPECT_EQ(index, 3u);
    EXPECT_FALSE(convertType(std::string("-3"), index));
    EXPECT_EQ(index, 3u);

    std::string text;
    EXPECT_TRUE(convertType(-12, text));
    EXPECT_EQ(text, "-12");
    EXPECT_TRUE(convertType(18446744073709551615UL, text));
    EXPECT_EQ(text, "18446744073709551615");
}

TEST(TextConversion, ScalarsConvertAmongThemselves)
{
    bool flag = false;
    EXPECT_TRUE(convertType(-3, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(convertType(0, flag));
    EXPECT_FALSE(flag);
    double d = 0;
    EXPECT_TRUE(convertType(true, d));
    EXPECT_DOUBLE_EQ(d, 1.0);
    EXPECT_TRUE(convertType(-4, d));
    EXPECT_DOUBLE_EQ(d, -4.0);
    int i = 0;
    EXPECT_TRUE(convertType(true, i));
    EXPECT_EQ(i, 1);
    // No conversion for the pair: false, target untouched.
    RWTime t;
    EXPECT_FALSE(convertType(7, t));
    EXPECT_FALSE(t.isValid());
    List list{"kept"};
    EXPECT_FALSE(convertType(7, list));
    EXPECT_EQ(list, List{"kept"});
    bool fromList = true;
    EXPECT_FALSE(convertType(List{"1"}, fromList));
    EXPECT_TRUE(fromList);
}

TEST(ListText, WritesEscapesAndNoParentheses)
{
    struct Case {
        List list;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, ""},
        {{"a"}, "a"},
        {{"a", "b,c", "x(y)"}, "a,b\\,c,x\\(y\\)"},
        {{"back\\slash"}, "back\\\\slash"},
        {{"line\nbreak"}, "line\nbreak"},
        {{"", ""}, ","},
        {{"a", ""}, "a,"},
    };
    for (const Case& c : cases) {
        std::string text = "junk";
        EXPECT_TRUE(convertType(c.list, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(ListText, ReadsGroupsEscapesAndTrailingSeparators)
{
    struct Case {
        const char* text;
        bool ok;
        List list;
    };
    const Case cases[] = {
        {"", true, {}},
        {"a", true, {"a"}},
        {"a,b\\,c,x\\(y\\)", true, {"a", "b,c", "x(y)"}},
        {"(a,b),c", true, {"a,b", "c"}},
        {"((a,b),c)", true, {"(a,b),c"}},
        {"(a,b", true, {"a,b"}},
        {"a(b)c", true, {"abc"}},
        {"a,", true, {"a", ""}},
        {",", true, {"", ""}},
        {",,", true, {"", "", ""}},
        {"a\\nb", true, {"a\nb"}},
        {"a\\\\b", true, {"a\\b"}},
        {"(a\\)b)", true, {"a)b"}},
        {"x,a)b", false, {"x"}},
        {")", false, {}},
        {"a,b\\", false, {"a"}},
        {"a\\q", false, {}},
        {"ok,a\\q", false, {"ok"}},
    };
    for (const Case& c : cases) {
        List list{"old"};
        EXPECT_EQ(convertType(std::string(c.text), list), c.ok) << c.text;
        EXPECT_EQ(list, c.list) << c.text;
    }
}

TEST(ListText, RoundTripsAndCarriesListsOneLevelPerReading)
{
    const List lists[] = {{"a", "b,c", "x(y)"}, {"(", ")", "\\", ","}, {"a", "", "b"}, {"a\nb", "((", "))"}};
    for (const List& list : lists) {
        std::string text;
        ASSERT_TRUE(convertType(list, text));
        List back;
        ASSERT_TRUE(convertType(text, back)) << text;
        EXPECT_EQ(back, list) << text;
    }
    const List inner{"p", "q,r"};
    std::string innerText;
    ASSERT_TRUE(convertType(inner, innerText));
    const List outer{"first", innerText};
    std::string outerText;
    ASSERT_TRUE(convertType(outer, outerText));
    List readOuter;
    ASSERT_TRUE(convertType(outerText, readOuter));
    ASSERT_EQ(readOuter.size(), 2u);
    List readInner;
    ASSERT_TRUE(convertType(readOuter[1], readInner));
    EXPECT_EQ(readInner, inner);
    // Grouping is the other way to carry a comma; both read the same.
    List grouped;
    ASSERT_TRUE(convertType(std::string("(a,b),c"), grouped));
    List escaped;
    ASSERT_TRUE(convertType(std::string("a\\,b,c"), escaped));
    EXPECT_EQ(grouped, escaped);
}

TEST(ListText, ParenthesisSeparatorReportsTheFault)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"a)", "unmatched close parenthesis"},
                          {"a\\", "cannot end with escape"},
                          {"a\\t", "unknown escape sequence"}};
    for (const Case& c : cases) {
        const std::string text = c.text;
        qorv::ParenthesisSeparator<> sep;
        auto next = text.cbegin();
        std::string token;
        try {
            sep(next, text.cend(), token);
            ADD_FAILURE() << c.text;
        } catch (const boost::escaped_list_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

RWDate date(unsigned day, unsigned month, int year)
{
    return RWDate(day, month, year);
}

TEST(DateTimeText, TimesAndDates)
{
    RWTime t;
    ASSERT_TRUE(convertType(std::string("10:30:15"), t));
    EXPECT_EQ(t, RWTime(RWDate::currentDate(), 10, 30, 15, RWZone::local()));
    RWTime trailing;
    EXPECT_TRUE(convertType(std::string("10:30:15xyz"), trailing));
    EXPECT_EQ(trailing, t);
    for (const char* bad : {"", "10:30", "ten", "25:00:00"}) {
        RWTime untouched = t;
        EXPECT_FALSE(convertType(std::string(bad), untouched) && untouched.isValid()) << bad;
    }
    RWTime kept = t;
    EXPECT_FALSE(convertType(std::string("10:30"), kept));
    EXPECT_EQ(kept, t);

    RWDate d;
    ASSERT_TRUE(convertType(std::string("20240131"), d));
    EXPECT_EQ(d, date(31, 1, 2024));
    RWDate keptDate = d;
    EXPECT_FALSE(convertType(std::string(""), keptDate));
    EXPECT_FALSE(convertType(std::string("2024"), keptDate));
    EXPECT_EQ(keptDate, d);
}

TEST(DateTimeText, DateTimesInTheirFourForms)
{
    const RWDate day = date(31, 1, 2024);
    struct Case {
        const char* text;
        RWDateTime expected;
    };
    const Case cases[] = {
        {"20240131-10:30:00", RWDateTime(day, 10, 30, 0, 0, RWZone::local())},
        {"20240131", RWDateTime(day, 0, 0, 0, 0, RWZone::local())},
        {"20240131-10:30:00.250", RWDateTime(day, 10, 30, 0, 250, RWZone::local())},
        {"20240131-10:30:00.5", RWDateTime(day, 10, 30, 0, 5, RWZone::local())},
        {"20240131-10:30:00.x", RWDateTime(day, 10, 30, 0, 0, RWZone::local())},
        {"10:30:00", RWDateTime(RWDate::currentDate(), 10, 30, 0, 0, RWZone::local())},
    };
    for (const Case& c : cases) {
        RWDateTime dt;
        EXPECT_TRUE(convertType(std::string(c.text), dt)) << c.text;
        EXPECT_EQ(dt, c.expected) << c.text;
    }
    for (const char* bad : {"", "-", "--", "20240131-10:30", "garbage"}) {
        RWDateTime dt(day, 1, 2, 3, 4, RWZone::local());
        const RWDateTime before = dt;
        EXPECT_FALSE(convertType(std::string(bad), dt)) << bad;
        EXPECT_EQ(dt, before) << bad;
    }
}

}
