#include "RWZone.h"

#include "RWCalendar.h"
#include "RWClockUtil.h"

#include <cerrno>

const RWZone& RWZone::local() noexcept
{
    static const RWZone zone(false);
    return zone;
}

const RWZone& RWZone::utc() noexcept
{
    static const RWZone zone(true);
    return zone;
}

bool RWZone::breakDown(int64_t unixSeconds, RWClockFields& out) const noexcept
{
    if (_utc) {
        const int64_t days = RWCalendar::floorDiv(unixSeconds, RWCalendar::SecondsPerDay);
        const int64_t secs = unixSeconds - days * RWCalendar::SecondsPerDay;
        const RWCalendar::Civil c = RWCalendar::civilFromDays(days);
        out.year = c.year;
        out.month = c.month;
        out.day = c.day;
        out.hour = static_cast<unsigned>(secs / 3600);
        out.minute = static_cast<unsigned>(secs / 60 % 60);
        out.second = static_cast<unsigned>(secs % 60);
        return true;
    }
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    out.year = int64_t(tm.tm_year) + 1900;
    out.month = static_cast<unsigned>(tm.tm_mon + 1);
    out.day = static_cast<unsigned>(tm.tm_mday);
    out.hour = static_cast<unsigned>(tm.tm_hour);
    out.minute = static_cast<unsigned>(tm.tm_min);
    // A leap second reported by the C library is folded into the minute.
    out.second = static_cast<unsigned>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return true;
}

bool RWZone::build(const RWClockFields& f, int64_t& unixSeconds) const noexcept
{
    if (!RWClockUtil::isValid(f)) return false;
    if (_utc) {
        unixSeconds = RWCalendar::daysFromCivil(f.year, f.month, f.day) * RWCalendar::SecondsPerDay
                      + f.hour * 3600 + f.minute * 60 + f.second;
        return true;
    }
    std::tm tm = RWClockUtil::toTm(f);
    errno = 0;
    const std::time_t t = mktime(&tm);
    // -1 is also the moment one second before the epoch.
    if (t == static_cast<std::time_t>(-1) && errno != 0) return false;
    unixSeconds = static_cast<int64_t>(t);
    return true;
}

long RWZone::offsetAt(int64_t unixSeconds) const noexcept
{
    if (_utc) return 0;
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}
