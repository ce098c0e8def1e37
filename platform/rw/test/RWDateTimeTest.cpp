#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

#include <gtest/gtest.h>

namespace {

TEST(RWDate, JulianDaysAndCalendarChecks)
{
    struct Case {
        unsigned day, month;
        int year;
        unsigned long julian;  // 0: no such day
    } const cases[] = {
        {1, 1, 1970, 2440588}, {1, 1, 1901, 2415386}, {29, 2, 2000, 2451604}, {31, 12, 9999, 5373484},
        {1, 1, 1, 1721426},    {29, 2, 1900, 0},      {29, 2, 2011, 0},       {31, 4, 2012, 0},
        {0, 1, 2012, 0},       {1, 13, 2012, 0},      {1, 1, 0, 0},           {1, 1, 10000, 0},
    };
    for (const Case& c : cases) {
        const RWDate d(c.day, c.month, c.year);
        EXPECT_EQ(d.julian(), c.julian) << c.year << "-" << c.month << "-" << c.day;
        if (c.julian) {
            EXPECT_EQ(d.day(), c.day);
            EXPECT_EQ(d.month(), c.month);
            EXPECT_EQ(d.year(), c.year);
        }
    }
}

TEST(RWTime, CountsSecondsFrom1901)
{
    const RWZone& utc = RWZone::utc();
    EXPECT_EQ(RWTime(RWDate(1, 1, 1970), 0, 0, 0, utc).seconds(), 2177452800u);
    EXPECT_EQ(RWTime(RWDate(1, 1, 1901), 0, 0, 1, utc).seconds(), 1u);
    // The epoch itself is the invalid value, and earlier moments have none.
    EXPECT_FALSE(RWTime(RWDate(1, 1, 1901), 0, 0, 0, utc).isValid());
    EXPECT_FALSE(RWTime(RWDate(31, 12, 1900), 12, 0, 0, utc).isValid());
    EXPECT_FALSE(RWTime(RWDate(1, 1, 1970), 24, 0, 0, utc).isValid());
    EXPECT_FALSE(RWTime(RWDate(), 0, 0, 0, utc).isValid());
}

TEST(RWDateTime, SpecialStatesAreNoMoments)
{
    EXPECT_FALSE(RWDateTime().isValid());
    for (auto s : {RWDateTime::null, RWDateTime::past, RWDateTime::future}) {
        const RWDateTime t(s);
        EXPECT_TRUE(t.isValid());
        EXPECT_FALSE(t.isMoment());
        EXPECT_FALSE(t.toRWTime().isValid());
        EXPECT_FALSE(t.toRWDate(RWZone::utc()).isValid());
    }
}

TEST(RWDateTime, Iso8601InUtc)
{
    struct Case {
        const char* text;
        const char* utc;  // nullptr: invalid
    } const cases[] = {
        {"2013-03-05T14:30:00Z", "2013-03-05T14:30:00.000Z"},
        {"2013-03-05T14:30:00,5Z", "2013-03-05T14:30:00.500Z"},
        {"2013-03-05T14:30:00.123456Z", "2013-03-05T14:30:00.123Z"},
        {"2013-03-05T14:30:00-0130", "2013-03-05T16:00:00.000Z"},
        {"2013-03-05T00:30:00+01", "2013-03-04T23:30:00.000Z"},
        {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"9999-12-31T23:30:00-01:00", nullptr},
        {"2013-03-05T14:30:00.Z", nullptr},
        {"2013-03-05T14", nullptr},
        {"2013-03-05 14:30:00", nullptr},
        {"2013-03-05T14:30:60Z", nullptr},
        {"13-03-05", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const RWDateTime t(RWCString(c.text), RWDateTime::iso8601, RWLocale::global(), RWZone::utc());
        EXPECT_EQ(t.isValid(), c.utc != nullptr) << c.text;
        if (c.utc) {
            EXPECT_EQ(t.asString(RWDateTime::iso8601, RWLocale::global(), RWZone::utc()).std(), c.utc) << c.text;
        }
    }
    const RWDateTime before(RWCString("1969-12-31T23:59:59.999Z"), RWDateTime::iso8601);
    EXPECT_EQ(before.toRWTime().seconds(), 2177452799u);
    EXPECT_EQ(before.toRWDate(RWZone::utc()), RWDate(31, 12, 1969));
}

TEST(RWDateTime, LocaleReads)
{
    const RWZone& utc = RWZone::utc();
    RWDateTime t;
    EXPECT_TRUE(t.setBoth("12/31/2012 11:59:30 pm", RWLocale::global(), utc));
    EXPECT_EQ(t.asString(RWDateTime::iso8601, RWLocale::global(), utc).std(), "2012-12-31T23:59:30.000Z");
    EXPECT_TRUE(t.setTime("06:00", RWLocale::global(), utc));
    EXPECT_EQ(t.asString(RWDateTime::iso8601, RWLocale::global(), utc).std(), "2012-12-31T06:00:00.000Z");
    EXPECT_FALSE(t.setBoth("12/31/2012", RWLocale::global(), utc));
    EXPECT_FALSE(t.isValid());
    EXPECT_TRUE(t.setDate("2.28.68", RWLocale::global(), utc));
    EXPECT_EQ(t.toRWDate(utc), RWDate(28, 2, 2068));
    EXPECT_TRUE(t.setDate("2.28.69", RWLocale::global(), utc));
    EXPECT_EQ(t.toRWDate(utc), RWDate(28, 2, 1969));
    for (const char* bad : {"13/1/2012", "1/1/201", "12:00 pm x", "0:30 am", "13:00 pm", "12-31/2012"}) {
        EXPECT_FALSE(t.setBoth(bad, RWLocale::global(), utc) || t.setDate(bad, RWLocale::global(), utc)
                     || t.setTime(bad, RWLocale::global(), utc))
            << bad;
    }
}

}
