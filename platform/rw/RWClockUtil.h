#pragma once
// Clock-field helpers of the date and time sources.
#include "RWCalendar.h"
#include "RWDate.h"
#include "RWZone.h"

#include <ctime>

namespace RWClockUtil {

// The fields of a valid date at a time of day (not checked).
inline RWClockFields fields(const RWDate& date, unsigned hour, unsigned minute, unsigned second)
{
    RWClockFields f;
    f.year = date.year();
    f.month = date.month();
    f.day = date.day();
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    return f;
}

// A calendar day and a time of day from 00:00:00 to 23:59:59.
inline bool isValid(const RWClockFields& f) noexcept
{
    return RWCalendar::isValidDate(f.year, f.month, f.day) && f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// The C library's form; weekday and day of the year are left 0, and the
// library is left to find whether summer time applies.
inline std::tm toTm(const RWClockFields& f) noexcept
{
    std::tm tm{};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = static_cast<int>(f.month) - 1;
    tm.tm_mday = static_cast<int>(f.day);
    tm.tm_hour = static_cast<int>(f.hour);
    tm.tm_min = static_cast<int>(f.minute);
    tm.tm_sec = static_cast<int>(f.second);
    tm.tm_isdst = -1;
    return tm;
}

}
