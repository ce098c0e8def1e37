#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

#include <gtest/gtest.h>

namespace {

TEST(RWDateTime, FromTimeAndMilliseconds)
{
    const RWZone& utc = RWZone::utc();
    const RWTime t = RWTime::buildFrom(RWDate(5, 3, 2013), 13, 45, 30, utc);
    ASSERT_EQ(t, RWTime(RWDate(5, 3, 2013), 13, 45, 30, utc));

    struct Case {
        RWTime time;
        unsigned ms;
        const char* utcText;  // nullptr: invalid
    } const cases[] = {
        {t, 123, "2013-03-05T13:45:30.123Z"},
        {t, 0, "2013-03-05T13:45:30.000Z"},
        {t, 999, "2013-03-05T13:45:30.999Z"},
        {RWTime(1), 0, "1901-01-01T00:00:01.000Z"},
        {RWTime::buildFrom(RWDate(31, 12, 9999), 23, 59, 59, utc), 999, "9999-12-31T23:59:59.999Z"},
        {RWTime(RWTime::buildFrom(RWDate(31, 12, 9999), 23, 59, 59, utc).seconds() + 1), 0, nullptr},
        {RWTime(~0ul), 0, nullptr},
        {t, 1000, nullptr},
        {RWTime(), 0, nullptr},
    };
    for (const Case& c : cases) {
        const RWDateTime dt(c.time, c.ms);
        EXPECT_EQ(dt.isValid(), c.utcText != nullptr) << c.time.seconds();
        if (!c.utcText) continue;
        EXPECT_EQ(dt.asString(RWDateTime::iso8601, RWLocale::global(), utc).std(), c.utcText);
        EXPECT_EQ(dt.milliSecond(), c.ms);
        EXPECT_EQ(dt.toRWTime(), c.time);
    }
    EXPECT_EQ(RWDateTime(t, 5).milliSeconds(), 1362491130005);
    EXPECT_FALSE(RWTime::buildFrom(RWDate(5, 3, 2013), 23, 59, 60, utc).isValid());
    EXPECT_EQ(RWDateTime(RWDateTime::null).milliSecond(), 0u);
    const RWDateTime beforeEpoch(RWCString("1969-12-31T23:59:59.250Z"), RWDateTime::iso8601);
    EXPECT_EQ(beforeEpoch.milliSecond(), 250u);
}

}
