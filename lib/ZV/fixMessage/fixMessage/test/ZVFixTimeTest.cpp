#include <ZV/fixMessage/fixMessage/ZVFixTime.h>

#include <rw/RWZone.h>

#include <gtest/gtest.h>

#include <latch>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kre::utility::MilliTime;

namespace {

constexpr int64_t Day = 86400;

ZVFixTime::Version version(int v) { return ZVFixTime::Version(v); }

// The clock the times are taken from. std::time may lag it by a tick, so a
// time just taken can lie a second past std::time.
int64_t clockNow() { return static_cast<int64_t>(MilliTime::now().seconds()); }

int64_t todayMidnight()
{
    const int64_t now = clockNow();
    return now - now % Day;
}

ZVFixTime atUnix(int64_t seconds, unsigned ms = 0)
{
    return ZVFixTime(MilliTime(static_cast<time_t>(seconds), static_cast<unsigned short>(ms)));
}

ZVFixTime at(int year, unsigned month, unsigned day, unsigned h, unsigned m, unsigned s, unsigned ms = 0)
{
    return ZVFixTime(RWDateTime(RWDate(day, month, year), h, m, s, ms, RWZone::utc()));
}

// The 17-character form, written independently of the code under test.
std::string reference(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string iso(const ZVFixTime& t)
{
    const RWDateTime& dt = t;
    return dt.asString(RWDateTime::iso8601, RWLocale::global(), RWZone::utc()).std();
}

std::string text(const ZVFixTime& t, int v) { return t.asString(version(v)); }

ZVFixTimeThreadLocalCache& cache() { return *ZVFixTimeThreadLocalCacheCreatorCMK::getCache(); }

// ---------------------------------------------------------------------------
// Text forms

TEST(ZVFixTimeText, FormOfEachVersion)
{
    struct Case {
        int version;
        bool withDate;
        const char* suffix;
    } const cases[] = {
        {0, false, ""},      {-1, true, ""},      {1, true, ""},       {2, true, ""},
        {3, true, ".123"},   {4, true, ".123"},   {5, true, ".123"},   {6, true, ".123"},
    };
    // A day before the cache's, today (the cache's own day) and a later day:
    // full formatting and the patched text must agree.
    const int64_t days[] = {1362441600 /* 2013-03-05 */, todayMidnight(), todayMidnight() + 3 * Day};
    const int64_t ofDay = 13 * 3600 + 45 * 60 + 30;
    for (int64_t day : days) {
        const ZVFixTime t = atUnix(day + ofDay, 123);
        const std::string dated = reference(day + ofDay);
        ASSERT_EQ(dated.substr(8), "-13:45:30");
        for (const Case& c : cases) {
            const std::string expected = (c.withDate ? dated : std::string("13:45:30")) + c.suffix;
            char buffer[32];
            const size_t n = t.asString(version(c.version), buffer);
            EXPECT_EQ(std::string(buffer, n), expected) << "version " << c.version << " day " << day;
            EXPECT_EQ(text(t, c.version), expected);
        }
        EXPECT_EQ(t.asString(), dated);
    }
    EXPECT_EQ(text(at(2013, 3, 5, 13, 45, 30, 7), 3), "20130305-13:45:30.007");
    EXPECT_EQ(text(at(2013, 3, 5, 0, 0, 0, 0), 6), "20130305-00:00:00.000");
    EXPECT_EQ(text(at(1969, 12, 31, 23, 59, 59, 999), 4), "19691231-23:59:59.999");
    EXPECT_EQ(text(at(12, 1, 2, 3, 4, 5), 1), "00120102-03:04:05");
}

TEST(ZVFixTimeText, NoMomentWritesNothing)
{
    for (const ZVFixTime& t : {ZVFixTime(), ZVFixTime(RWDateTime(RWDateTime::null)),
                               ZVFixTime(RWDateTime(RWDateTime::future))}) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        for (int v : {-1, 0, 1, 3, 6}) {
            EXPECT_EQ(t.asString(version(v), buffer), 0u);
            EXPECT_EQ(text(t, v), "");
        }
        EXPECT_EQ(t.asString(), "");
        EXPECT_EQ(buffer[0], 'x');
    }
    EXPECT_FALSE(ZVFixTime().isValid());
}

TEST(ZVFixTimeText, NowIsTheClock)
{
    for (int v : {0, 1, 3, 6}) {
        const int64_t before = clockNow();
        std::string s = "previous content";
        ZVFixTime::now(version(v), s);
        const int64_t after = clockNow();
        ZVFixTime parsed;
        parsed.set(s, version(v));
        ASSERT_TRUE(parsed.isValid()) << s;
        const int64_t secs = parsed.milliTime().seconds();
        if (v == 0) {
            EXPECT_EQ(s.size(), 8u);
        } else {
            EXPECT_GE(secs, before) << s;
            EXPECT_LE(secs, after) << s;
            EXPECT_EQ(s.size(), v >= 3 ? 21u : 17u);
        }
    }
    const int64_t before = clockNow();
    const MilliTime now = ZVFixTime::now().milliTime();
    EXPECT_GE(now.seconds(), before);
    EXPECT_LE(now.seconds(), clockNow());
}

// ---------------------------------------------------------------------------
// Per-thread cache

TEST(ZVFixTimeCache, PatchesEveryDigitWithinTheDay)
{
    const int64_t midnight = todayMidnight();
    std::vector<int64_t> ofDay = {
        14 * 3600 + 30 * 60,      9 * 3600 + 15 * 60,        23 * 3600 + 59 * 60 + 59, 0,
        19 * 3600 + 59 * 60 + 59, 20 * 3600,                 10 * 3600,                9 * 3600 + 59 * 60 + 59,
        9 * 3600 + 59 * 60 + 50,  9 * 3600 + 50 * 60 + 59,   1,                        86399,
    };
    uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly small steps from the previous second, sometimes anywhere.
        const int64_t prev = ofDay.back();
        const int64_t next = i % 4 == 0 ? (x >> 8) % Day : (prev + (x >> 8) % 700) % Day;
        ofDay.push_back(next);
    }
    for (int64_t d : ofDay) {
        ASSERT_EQ(text(atUnix(midnight + d), 1), reference(midnight + d)) << d;
        ASSERT_EQ(cache()._midnightEpoch, midnight);
        ASSERT_EQ(cache()._previousSecs, d);
        ASSERT_EQ(std::string(cache()._buffer, 17), reference(midnight + d));
    }
}

TEST(ZVFixTimeCache, SameSecondReusesText)
{
    const int64_t t = todayMidnight() + 12 * 3600 + 1;
    EXPECT_EQ(text(atUnix(t, 5), 3), reference(t) + ".005");
    // Mark the cached text: a formatting of the same second must copy it.
    ZVFixTimeThreadLocalCache& c = cache();
    const char saved = c._buffer[0];
    c._buffer[0] = '#';
    EXPECT_EQ(text(atUnix(t, 999), 3), "#" + reference(t).substr(1) + ".999");
    // A later second of the day patches only its own digits.
    EXPECT_EQ(text(atUnix(t + 61), 1), "#" + reference(t + 61).substr(1));
    c._buffer[0] = saved;
    EXPECT_EQ(text(atUnix(t + 61), 1), reference(t + 61));
}

TEST(ZVFixTimeCache, OtherDaysLeaveTheCacheOnToday)
{
    const int64_t midnight = todayMidnight();
    const int64_t base = midnight + 8 * 3600;
    EXPECT_EQ(text(atUnix(base), 1), reference(base));
    const ZVFixTimeThreadLocalCache before = cache();

    // Earlier days are formatted in full without touching the cache.
    for (int64_t t : {midnight - 1, midnight - 5 * Day + 4000, int64_t(1362491130)}) {
        EXPECT_EQ(text(atUnix(t), 1), reference(t));
        EXPECT_EQ(cache()._midnightEpoch, before._midnightEpoch);
        EXPECT_EQ(cache()._previousSecs, before._previousSecs);
        EXPECT_EQ(std::string(cache()._buffer, 17), std::string(before._buffer, 17));
    }
    // Later days rebase on the clock, which is still today, and come out in full.
    for (int64_t t : {midnight + Day, midnight + 3 * Day + 3600 + 61}) {
        EXPECT_EQ(text(atUnix(t, 42), 3), reference(t) + ".042");
        EXPECT_EQ(cache()._midnightEpoch, midnight);
    }
    EXPECT_EQ(text(atUnix(base + 1), 1), reference(base + 1));
}

TEST(ZVFixTimeCache, RebasesOnceAfterMidnight)
{
    const int64_t midnight = todayMidnight();
    // A cache made late yesterday, as a thread running over midnight has.
    ZVFixTimeThreadLocalCache& c = cache();
    c.rebase(midnight - 3600);
    ASSERT_EQ(c._midnightEpoch, midnight - Day);

    EXPECT_EQ(text(atUnix(midnight - 1, 999), 3), reference(midnight - 1) + ".999");
    EXPECT_EQ(c._midnightEpoch, midnight - Day);
    EXPECT_EQ(c._previousSecs, Day - 1);

    EXPECT_EQ(text(atUnix(midnight, 0), 3), reference(midnight) + ".000");
    EXPECT_EQ(c._midnightEpoch, midnight);
    EXPECT_EQ(c._previousSecs, 0);
    EXPECT_EQ(std::string(c._buffer, 17), reference(midnight));

    EXPECT_EQ(text(atUnix(midnight + 10 * 3600 + 7), 1), reference(midnight + 10 * 3600 + 7));
    EXPECT_EQ(c._midnightEpoch, midnight);
}

// ---------------------------------------------------------------------------
// Parsing

TEST(ZVFixTimeParse, FieldsOfEachVersion)
{
    // "" expects an invalid time; a leading "T" stands for today's date.
    struct Case {
        int version;
        const char* text;
        const char* expected;
    } const cases[] = {
        {3, "20130305-13:45:30.123", "2013-03-05T13:45:30.123Z"},
        {6, "20130305-13:45:30.123", "2013-03-05T13:45:30.123Z"},
        {3, "20130305-13:45:30", "2013-03-05T13:45:30.000Z"},
        {1, "20130305-13:45:30", "2013-03-05T13:45:30.000Z"},
        {-1, "20130305-23:59:59.999", "2013-03-05T23:59:59.999Z"},
        {3, "20130305-00:00:00.000", "2013-03-05T00:00:00.000Z"},
        {3, "20130305", "2013-03-05T00:00:00.000Z"},
        {3, "20130305-", "2013-03-05T00:00:00.000Z"},
        {5, "20130305-13:45:30.123456", "2013-03-05T13:45:30.123Z"},  // finer digits dropped
        {3, "20120229-12:00:00", "2012-02-29T12:00:00.000Z"},
        {3, "19691231-23:59:59.500", "1969-12-31T23:59:59.500Z"},
        {0, "13:45:30", "T13:45:30.000Z"},
        {0, "13:45:30.123", "T13:45:30.123Z"},
        // Empty, or too short for its form.
        {3, "", ""},
        {0, "", ""},
        {3, "2013030", ""},
        {3, "20130305-13:45", ""},
        {3, "20130305-13:45:3", ""},
        {0, "13:45:3", ""},
        // Hours, minutes and seconds out of range; no leap second.
        {3, "20130305-24:00:00", ""},
        {3, "20130305-23:60:00", ""},
        {3, "20130305-23:59:60", ""},
        {0, "99:00:00", ""},
        // Non-digits anywhere in the time of day.
        {3, "20130305-1a:45:30", ""},
        {3, "20130305-1/:00:00", ""},
        {3, "20130305- 9:00:00", ""},
        {3, "20130305-+9:00:00", ""},
        {3, "20130305-13:4 :30", ""},
        {3, "20130305-13:45:3x", ""},
        {0, "13:45:-1", ""},
        // Milliseconds not three digits.
        {3, "20130305-13:45:30.12x", ""},
        {3, "20130305-13:45:30.-01", ""},
        {3, "20130305-13:45:30. 12", ""},
        {3, "20130305-13:45:30.", ""},
        {3, "20130305-13:45:30.1", ""},
        {3, "20130305-13:45:30.12", ""},
        // Text after the milliseconds: more digits are dropped, anything else
        // is no time.
        {6, "20130305-13:45:30.123456789", "2013-03-05T13:45:30.123Z"},
        {3, "20130305-13:45:30.123xyz", ""},
        {3, "20130305-13:45:30.123 ", ""},
        {3, "20130305-13:45:30.1234x", ""},
        {3, "20130305-13:45:30.123.456", ""},
        {0, "13:45:30.123x", ""},
        // Missing or wrong separators.
        {3, "2013030513:45:30", ""},
        {3, "20130305 13:45:30", ""},
        {3, "20130305T13:45:30", ""},
        {3, "20130305-134530", ""},
        {3, "20130305-13 45:30", ""},
        {3, "20130305-13:45 30", ""},
        {3, "20130305-13:45:30,123", ""},
        {3, "20130305-13:45:30:123", ""},
        {3, "20130305-13:45:30123", ""},
        // Dates that are not well formed.
        {3, "2013-03-05T13:45:30", ""},
        {3, "20130230-13:45:30", ""},
        {3, "20131305-13:45:30", ""},
        {3, "20130005-13:45:30", ""},
        {3, "00000101-13:45:30", ""},
        {3, "2013030x-13:45:30", ""},
        {3, " 2013030-13:45:30", ""},
    };
    const std::string today =
        RWDate::currentDate().asString("%Y-%m-%d").std();
    for (const Case& c : cases) {
        // Every parse starts from a valid time, which a failure must not keep.
        ZVFixTime t = at(2001, 1, 1, 1, 1, 1, 1);
        t.set(c.text, std::strlen(c.text), version(c.version));
        std::string expected = c.expected;
        if (!expected.empty() && expected[0] == 'T') expected = today + expected;
        EXPECT_EQ(t.isValid(), !expected.empty()) << c.version << " \"" << c.text << "\"";
        EXPECT_EQ(iso(t), expected) << c.version << " \"" << c.text << "\"";

        // The string and view forms read the same text.
        ZVFixTime s, b;
        s.set(std::string(c.text), version(c.version));
        b.set(ZVFixBuffer(c.text, std::strlen(c.text)), version(c.version));
        EXPECT_EQ(s, t) << c.text;
        EXPECT_EQ(b, t) << c.text;
    }
}

TEST(ZVFixTimeParse, TimeOfDayFormKeepsTimeOnFailure)
{
    const RWDate date(5, 3, 2013);
    const ZVFixTime start = at(2001, 1, 1, 1, 1, 1, 1);
    struct Case {
        const char* text;
        const char* expected;  // nullptr: unchanged
    } const cases[] = {
        {"", "2013-03-05T00:00:00.000Z"},
        {"13:45:30", "2013-03-05T13:45:30.000Z"},
        {"13:45:30.007", "2013-03-05T13:45:30.007Z"},
        {"1", nullptr},
        {"13:45", nullptr},
        {"13:45:3", nullptr},
        {"13-45-30", nullptr},
        {"13:45:30.1", nullptr},
        {"1x:45:30", nullptr},
        {"13:45:30.1x3", nullptr},
        {"13:45:30.1239", "2013-03-05T13:45:30.123Z"},
        {"13:45:30.123xyz", nullptr},
        {"13:45:30.123\x01", nullptr},
        {"24:00:00", nullptr},
        {"23:59:60", nullptr},
    };
    for (const Case& c : cases) {
        ZVFixTime t = start;
        t.set(c.text, std::strlen(c.text), date);
        EXPECT_EQ(iso(t), c.expected ? c.expected : iso(start)) << c.text;
    }
    ZVFixTime t = start;
    t.set("13:45:30", 8, RWDate());
    EXPECT_EQ(t, start) << "no date, no moment";
}

TEST(ZVFixTimeParse, SetDateKeepsTimeOfDay)
{
    struct Case {
        ZVFixTime start;
        const char* text;
        const char* expected;  // nullptr: unchanged
    } const cases[] = {
        {at(2013, 3, 5, 13, 45, 30, 123), "20130401", "2013-04-01T13:45:30.000Z"},
        {at(2013, 3, 5, 13, 45, 30, 123), "20130401-09:00:00.500", "2013-04-01T13:45:30.000Z"},
        {at(1969, 12, 31, 23, 59, 59, 999), "20000229", "2000-02-29T23:59:59.000Z"},
        {ZVFixTime(), "20130401", "2013-04-01T00:00:00.000Z"},
        {ZVFixTime(RWDateTime(RWDateTime::null)), "20130401", "2013-04-01T00:00:00.000Z"},
        {at(2013, 3, 5, 13, 45, 30, 123), "", nullptr},
        {at(2013, 3, 5, 13, 45, 30, 123), "20130431", nullptr},
        {at(2013, 3, 5, 13, 45, 30, 123), "2013040", nullptr},
        {at(2013, 3, 5, 13, 45, 30, 123), "20130401T", nullptr},
        {ZVFixTime(), "", nullptr},
    };
    for (const Case& c : cases) {
        ZVFixTime t = c.start;
        t.setDate(c.text, std::strlen(c.text), version(3));
        if (c.expected)
            EXPECT_EQ(iso(t), c.expected) << c.text;
        else
            EXPECT_EQ(t, c.start) << c.text;
        ZVFixTime s = c.start;
        s.setDate(std::string(c.text), version(3));
        EXPECT_EQ(s, t);
    }
}

// ---------------------------------------------------------------------------
// Conversions and comparisons

TEST(ZVFixTimeConversion, MilliTimeRoundTrip)
{
    const MilliTime cases[] = {
        MilliTime(0, 0), MilliTime(0, 999), MilliTime(1362491130, 123), MilliTime(1362491130, 7),
        MilliTime(253402300799, 999),  // 9999-12-31 23:59:59.999
    };
    for (const MilliTime& m : cases) {
        const ZVFixTime t(m);
        ASSERT_TRUE(t.isValid()) << m.seconds();
        EXPECT_EQ(t.milliTime(), m) << m.seconds();
        EXPECT_EQ(t.millisec(), m.milliseconds());
        ZVFixTime s;
        s.set(m);
        EXPECT_EQ(s, t);
    }
    EXPECT_EQ(text(ZVFixTime(MilliTime(1362491130, 123)), 3), "20130305-13:45:30.123");

    // Before 1970 there is no MilliTime.
    EXPECT_TRUE(!at(1969, 12, 31, 23, 59, 59, 500).milliTime());
    EXPECT_TRUE(!at(1800, 1, 1, 0, 0, 0).milliTime());
    EXPECT_TRUE(!ZVFixTime().milliTime());
    EXPECT_TRUE(!ZVFixTime(RWDateTime(RWDateTime::past)).milliTime());

    // The null time is taken as it is: the second before 1970.
    const ZVFixTime fromNull{MilliTime()};
    EXPECT_EQ(iso(fromNull), "1969-12-31T23:59:59.000Z");
    EXPECT_TRUE(!fromNull.milliTime());

    // A time past the date-time's range gives nothing, and set keeps the old one.
    const MilliTime tooLate(253402300800, 0);
    EXPECT_FALSE(ZVFixTime(tooLate).isValid());
    ZVFixTime kept = at(2013, 3, 5, 1, 2, 3);
    kept.set(tooLate);
    EXPECT_EQ(kept, at(2013, 3, 5, 1, 2, 3));
    kept.set(MilliTime(1, 2));
    EXPECT_EQ(kept.milliTime(), MilliTime(1, 2));
}

TEST(ZVFixTimeConversion, Offsets)
{
    EXPECT_EQ(ZVFixTime::UnixDateOffset, RWDate(1, 1, 1970));
    EXPECT_EQ(ZVFixTime::UnixTimeOffset, RWTime::buildFrom(RWDate(1, 1, 1970), 0, 0, 0, RWZone::utc()));
    EXPECT_TRUE(ZVFixTime::UnixTimeOffset.isValid());
}

TEST(ZVFixTimeCompare, OrderOfMoments)
{
    const ZVFixTime a = at(2013, 3, 5, 13, 45, 30, 122);
    const ZVFixTime b = at(2013, 3, 5, 13, 45, 30, 123);
    const ZVFixTime invalid;
    struct Case {
        ZVFixTime l, r;
        bool lt, eq;
    } const cases[] = {
        {a, b, true, false}, {b, a, false, false}, {a, a, false, true},
        {invalid, a, true, false}, {invalid, invalid, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.l < c.r, c.lt);
        EXPECT_EQ(c.l == c.r, c.eq);
        EXPECT_EQ(c.l != c.r, !c.eq);
        EXPECT_EQ(c.l > c.r, !c.lt && !c.eq);
        EXPECT_EQ(c.l <= c.r, c.lt || c.eq);
        EXPECT_EQ(c.l >= c.r, !c.lt);
    }
}

// ---------------------------------------------------------------------------
// Threads

TEST(ZVFixTimeConcurrency, EachThreadHasItsOwnCache)
{
    constexpr int Threads = 8;
    const int64_t midnight = todayMidnight();
    std::vector<ZVFixTimeThreadLocalCache*> caches(Threads, nullptr);
    std::atomic<int> failures{0};
    // No thread ends (and frees its cache for reuse at the same address)
    // before every thread has taken its own.
    std::latch allDone(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) {
        threads.emplace_back([&, i] {
            caches[i] = ZVFixTimeThreadLocalCacheCreatorCMK::getCache();
            // Each thread walks its own hours, so a shared cache would show.
            int64_t d = (i * 3) * 3600;
            for (int k = 0; k < 3000; ++k) {
                d = (d + 1 + (k % 7) * 59) % Day;
                const ZVFixTime t = atUnix(midnight + d, static_cast<unsigned>(k % 1000));
                char buffer[32];
                const size_t n = t.asString(version(3), buffer);
                char ms[8];
                std::snprintf(ms, sizeof ms, ".%03d", k % 1000);
                if (std::string(buffer, n) != reference(midnight + d) + ms) ++failures;
                if (ZVFixTimeThreadLocalCacheCreatorCMK::getCache() != caches[i]) ++failures;
            }
            allDone.arrive_and_wait();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<ZVFixTimeThreadLocalCache*> distinct(caches.begin(), caches.end());
    distinct.insert(ZVFixTimeThreadLocalCacheCreatorCMK::getCache());
    EXPECT_EQ(distinct.size(), size_t(Threads + 1));
}

TEST(ZVFixTimeConcurrency, NewThreadsStartFromTheClock)
{
    // Threads that format the current time at once, ending and starting anew:
    // each builds, uses and releases a cache of its own.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int i = 0; i < 6; ++i) {
            threads.emplace_back([&] {
                const int64_t before = clockNow();
                const ZVFixTimeThreadLocalCache& c = *ZVFixTimeThreadLocalCacheCreatorCMK::getCache();
                if (c._midnightEpoch > before || c._midnightEpoch + Day <= before - 1) ++failures;
                for (int k = 0; k < 200; ++k) {
                    char buffer[32];
                    const size_t n = ZVFixTime::now(version(6), buffer);
                    ZVFixTime parsed;
                    parsed.set(buffer, n, version(6));
                    const int64_t s = parsed.milliTime().seconds();
                    if (n != 21 || s < before || s > clockNow()) ++failures;
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(failures.load(), 0) << "round " << round;
    }
}

}
