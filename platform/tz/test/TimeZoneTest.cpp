#include <tz/TimeZone.h>

#include <gtest/gtest.h>

using kre::utility::TimeZone;

TEST(TimeZone, KnowsTheZonesOfTheDatabase)
{
    for (const char* name : {"America/New_York", "Europe/London", "Asia/Tokyo", "UTC"})
        EXPECT_TRUE(TimeZone::localeIsValid(name)) << name;
    for (const char* name : {"", "Mars/Olympus", "america/new_york", "EST5EDT "})
        EXPECT_FALSE(TimeZone::localeIsValid(name)) << name;
}

TEST(TimeZone, OffsetTurnsWallClockTimeIntoUtc)
{
    struct Case {
        const char* zone;
        const char* at;
        bool dst;
        int offset;
    } const cases[] = {
        {"America/New_York", "20240115-10:30:00", true, 18000},
        {"America/New_York", "20240715-10:30:00.250", true, 14400},
        {"America/New_York", "20240715-10:30:00", false, 18000},
        {"Asia/Tokyo", "20240715-10:30:00", true, -32400},
        {"Europe/London", "20240115-10:30:00", true, 0},
        {"Europe/London", "20240715-10:30:00", true, -3600},
        {"UTC", "20240715-10:30:00", true, 0},
        // 02:30 does not exist on that day in New York: the earlier offset.
        {"America/New_York", "20240310-02:30:00", true, 18000},
        {"Mars/Olympus", "20240715-10:30:00", true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeZone::getOffset(c.zone, c.at, c.dst), c.offset) << c.zone << " " << c.at;
}

TEST(TimeZone, WithoutAMomentTheOffsetInForceNow)
{
    EXPECT_EQ(TimeZone::getOffset("UTC", "", true), 0);
    EXPECT_EQ(TimeZone::getOffset("Asia/Tokyo", "", true), -32400);
    EXPECT_EQ(TimeZone::getOffset("Asia/Tokyo", "not a time", true), -32400);
    const int ny = TimeZone::getOffset("America/New_York", "", true);
    EXPECT_TRUE(ny == 18000 || ny == 14400) << ny;
}
