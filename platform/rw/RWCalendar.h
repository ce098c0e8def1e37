#pragma once
// Proleptic Gregorian calendar arithmetic shared by the date and time stand-ins.
#include <cstdint>

namespace RWCalendar {

// Years the date and time types accept.
inline constexpr int MinYear = 1;
inline constexpr int MaxYear = 9999;

// Julian day number of 1970-01-01.
inline constexpr int64_t UnixEpochJulianDay = 2440588;
// RWTime counts seconds from 1901-01-01 00:00:00 UTC.
inline constexpr int64_t RWTimeEpochJulianDay = 2415386;
inline constexpr int64_t SecondsPerDay = 86400;
inline constexpr int64_t UnixEpochRWTimeSeconds = (UnixEpochJulianDay - RWTimeEpochJulianDay) * SecondsPerDay;

constexpr bool isLeapYear(int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned daysInMonth(int64_t y, unsigned m) noexcept
{
    constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

constexpr bool isValidDate(int64_t y, unsigned m, unsigned d) noexcept
{
    return y >= MinYear && y <= MaxYear && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

// Days since 1970-01-01 of a civil date (any year, no range check).
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) noexcept
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

constexpr Civil civilFromDays(int64_t z) noexcept
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// Floor division, for moments before the epoch.
constexpr int64_t floorDiv(int64_t a, int64_t b) noexcept { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(UnixEpochRWTimeSeconds == 2177452800);
static_assert(RWTimeEpochJulianDay - UnixEpochJulianDay == daysFromCivil(1901, 1, 1));

}
