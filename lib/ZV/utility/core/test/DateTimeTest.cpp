#include <ZV/utility/core/DateTimeUtil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using kre::utility::convertFromString;
using kre::utility::convertToString;
using kre::utility::datetimeRegex;

void PrintTo(const RWDate& d, std::ostream* os) { *os << d.asString("%Y-%m-%d").std() << " (" << d.julian() << ")"; }
void PrintTo(const RWTime& t, std::ostream* os) { *os << t.seconds(); }
void PrintTo(const RWDateTime& t, std::ostream* os) { *os << t.asString(RWDateTime::iso8601, RWLocale::global(), RWZone::utc()).std(); }

namespace {

TEST(DateTimeRegex, AcceptsAndRefuses)
{
    struct Case {
        const char* text;
        bool match;
    } const cases[] = {
        {"12/31/2012", true},
        {"2-29-2012", true},
        {"02/29/2000 14:30", true},
        {"1/1/99 9:05 PM", true},
        {"12/31/2012;9:05 PM", true},
        {"23:59:59", true},
        {"7:30am", true},
        {"  12/31/2012", true},
        {"23:59  ", true},
        {"12.25.2012 00:00", true},
        {"1/1/1600", true},
        {"2/29/2400", true},
        {"9 PM", true},
        {"2/29/2011", false},
        {"2/29/1900", false},
        {"4/31/2012", false},
        {"13/01/2012", false},
        {"1/1/1599", false},
        {"12/31-2012", false},
        {"25:00", false},
        {"9", false},
        {"7:30 am", false},
        {"7:30AM", false},
        {"12/31/2012 ", false},
        {"12/31/2012\n", false},
        {"12/31/2012  14:30", false},
        {"2013-03-05", false},
        {"", false},
        {"   ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(datetimeRegex().match(c.text), c.match) << '"' << c.text << '"';
    EXPECT_EQ(&datetimeRegex(), &datetimeRegex());
}

// The first calls may come from several threads at once.
TEST(DateTimeRegexConcurrency, BuiltOnceAndMatchedFromManyThreads)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 500; ++i) {
                if (!datetimeRegex().match("02/29/2000 14:30") || datetimeRegex().match("2/29/2011")) ++wrong;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Local time is two hours east of UTC, without daylight saving.
class DateTimeText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) _saved = tz;
        setenv("TZ", "ABC-2", 1);
        tzset();
    }
    void TearDown() override
    {
        if (_saved)
            setenv("TZ", _saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static std::string utc(const RWDateTime& t) { return convertToString(t); }
    static std::string localTimeOfDay(const RWDateTime& t)
    {
        return t.toRWTime().asString("%H:%M:%S", RWZone::local(), RWLocale::global()).std();
    }

private:
    std::optional<std::string> _saved;
};

TEST_F(DateTimeText, DateTimeReads)
{
    struct Case {
        const char* text;
        const char* utc;  // nullptr: refused
    } const cases[] = {
        // ISO 8601, read in the local zone unless it names its own.
        {"2013-03-05T14:30:00", "2013-03-05T12:30:00.000Z"},
        {"2013-03-05T14:30:00.123Z", "2013-03-05T14:30:00.123Z"},
        {"2013-03-05T14:30:00+05:00", "2013-03-05T09:30:00.000Z"},
        {"2013-03-05T14:30", "2013-03-05T12:30:00.000Z"},
        {"2013-03-05", "2013-03-04T22:00:00.000Z"},
        // Through the pattern and the locale.
        {"12/31/2012 14:30", "2012-12-31T12:30:00.000Z"},
        {"12/31/2012;9:05 PM", "2012-12-31T19:05:00.000Z"},
        {"1/1/99 12:00 AM", "1998-12-31T22:00:00.000Z"},
        {"12/31/2012", "2012-12-30T22:00:00.000Z"},
        {"2-29-2012", "2012-02-28T22:00:00.000Z"},
        {"2013-02-29", nullptr},
        {"2013-03-05T25:00:00", nullptr},
        {"2/29/2011", nullptr},
        {"12/31/2012 ", nullptr},
        {"yesterday", nullptr},
    };
    for (const Case& c : cases) {
        RWDateTime t(RWDate(1, 1, 2000), 0, 0, 0, 0);
        const bool ok = convertFromString(std::string(c.text), t);
        EXPECT_EQ(ok, c.utc != nullptr) << c.text;
        if (c.utc)
            EXPECT_EQ(utc(t), c.utc) << c.text;
        else
            EXPECT_FALSE(t.isValid()) << c.text;
    }
}

TEST_F(DateTimeText, DateTimeTimeOfDayAloneIsToday)
{
    RWDateTime t;
    ASSERT_TRUE(convertFromString(std::string("23:59:59"), t));
    EXPECT_EQ(localTimeOfDay(t), "23:59:59");
    ASSERT_TRUE(convertFromString(std::string("7:30am"), t));
    EXPECT_EQ(localTimeOfDay(t), "07:30:00");
    const RWDate today = RWDate::currentDate();
    // Allow for the date turning over during the test.
    EXPECT_LE(t.toRWDate(RWZone::local()).julian() - today.julian() + 1, 1u);
}

TEST_F(DateTimeText, TimeReads)
{
    struct Case {
        const char* text;
        const char* local;  // nullptr: refused
    } const cases[] = {
        {"14:30:00", "14:30:00"},
        {"2:05 PM", "14:05:00"},
        {"12:00 AM", "00:00:00"},
        {"2013-03-05T14:30:00Z", "16:30:00"},
        {"2013-03-05T14:30:15", "14:30:15"},
        {"12/31/2012", nullptr},  // passes the pattern but is no time of day
        {"25:00", nullptr},
        {"7:30 am", nullptr},
    };
    for (const Case& c : cases) {
        RWTime t;
        const bool ok = convertFromString(std::string(c.text), t);
        EXPECT_EQ(ok, c.local != nullptr) << c.text;
        if (c.local) {
            EXPECT_EQ(convertToString(t), c.local) << c.text;
        }
    }
}

TEST_F(DateTimeText, DateReads)
{
    struct Case {
        const char* text;
        std::optional<RWDate> date;
    } const cases[] = {
        {"2013-03-05", RWDate(5, 3, 2013)},
        {"2013-03-05T14:30:00", RWDate(5, 3, 2013)},
        // The date is the local one: 23:30 UTC is already the next day.
        {"2013-03-05T23:30:00Z", RWDate(6, 3, 2013)},
        {"3/5/2013", RWDate(5, 3, 2013)},
        {"03.05.13", RWDate(5, 3, 2013)},
        {"1/1/99", RWDate(1, 1, 1999)},
        {"2/29/2000", RWDate(29, 2, 2000)},
        {"2/29/2011", std::nullopt},
        {"23:59:59", std::nullopt},  // passes the pattern but is no date
        {"2013-3-5", std::nullopt},
    };
    for (const Case& c : cases) {
        RWDate d;
        EXPECT_EQ(convertFromString(std::string(c.text), d), c.date.has_value()) << c.text;
        if (c.date) {
            EXPECT_EQ(d, *c.date) << c.text;
        }
    }
}

TEST_F(DateTimeText, RefusedTextLeavesTimeAndDateUntouched)
{
    const RWDate date(5, 3, 2013);
    const RWTime time(date, 14, 30, 0);
    for (const char* text : {"", "garbage", "2/29/2011", "12/31/2012 "}) {
        RWDate d = date;
        RWTime t = time;
        EXPECT_FALSE(convertFromString(std::string(text), d)) << text;
        EXPECT_FALSE(convertFromString(std::string(text), t)) << text;
        EXPECT_EQ(d, date) << text;
        EXPECT_EQ(t, time) << text;
    }
    RWDateTime dt(date, 1, 2, 3, 4);
    EXPECT_FALSE(convertFromString(std::string(), dt));
    EXPECT_EQ(dt, RWDateTime(date, 1, 2, 3, 4)) << "the empty text is refused before any parse";
}

TEST_F(DateTimeText, CountedAndTerminatedForms)
{
    RWDate d;
    const char text[] = "2013-03-05xyz";
    EXPECT_TRUE(convertFromString(text, 10, d));
    EXPECT_EQ(d, RWDate(5, 3, 2013));
    EXPECT_FALSE(convertFromString(text, 13, d));
    EXPECT_FALSE(convertFromString(text, -1, d));
    EXPECT_FALSE(convertFromString(text, 0, d));
    EXPECT_FALSE(convertFromString(static_cast<const char*>(nullptr), 5, d));
    EXPECT_FALSE(convertFromString(static_cast<const char*>(nullptr), d));
    EXPECT_TRUE(convertFromString("3/6/2013", d));
    EXPECT_EQ(d, RWDate(6, 3, 2013));

    RWDateTime dt;
    EXPECT_TRUE(convertFromString("2013-03-05T14:30:00Z", dt));
    EXPECT_EQ(utc(dt), "2013-03-05T14:30:00.000Z");
    RWTime t;
    EXPECT_TRUE(convertFromString("14:30:00 trailing", 8, t));
    EXPECT_EQ(convertToString(t), "14:30:00");
}

// Both forms give the text; the buffer form adds no NUL.
template <class T>
void expectWrites(const T& value, const std::string& expected)
{
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(convertToString(value), expected);
    const size_t n = convertToString(value, buffer);
    EXPECT_EQ(std::string(buffer, n), expected);
    EXPECT_EQ(buffer[n], 'x');
}

TEST_F(DateTimeText, Writes)
{
    const RWDate date(5, 3, 2013);
    expectWrites(date, "2013-03-05");
    expectWrites(RWDate(1, 1, 1), "0001-01-01");
    expectWrites(RWTime(date, 14, 30, 5), "14:30:05");
    expectWrites(RWTime(date, 14, 30, 5, RWZone::utc()), "16:30:05");
    expectWrites(RWDateTime(date, 14, 30, 5, 7), "2013-03-05T12:30:05.007Z");
    expectWrites(RWDateTime(date, 0, 30, 0, 0), "2013-03-04T22:30:00.000Z");
    expectWrites(RWDate(), "");
    expectWrites(RWTime(), "");
    expectWrites(RWDateTime(), "");
    expectWrites(RWDateTime(RWDateTime::null), "");
}

TEST_F(DateTimeText, WrittenTextReadsBack)
{
    const RWDateTime dt(RWDate(31, 12, 2012), 23, 59, 59, 999);
    RWDateTime dtBack;
    ASSERT_TRUE(convertFromString(convertToString(dt), dtBack));
    EXPECT_EQ(dtBack, dt);

    const RWDate date(29, 2, 2012);
    RWDate dateBack;
    ASSERT_TRUE(convertFromString(convertToString(date), dateBack));
    EXPECT_EQ(dateBack, date);

    // A time is written as a time of day, which reads back on today's date.
    RWTime timeBack;
    ASSERT_TRUE(convertFromString(convertToString(RWTime(date, 8, 15, 0)), timeBack));
    EXPECT_EQ(convertToString(timeBack), "08:15:00");
}

}
