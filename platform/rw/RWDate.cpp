#include "RWDate.h"

#include "RWCalendar.h"

#include <ctime>

namespace {

RWCalendar::Civil civilOf(unsigned long julian) noexcept
{
    return RWCalendar::civilFromDays(static_cast<int64_t>(julian) - RWCalendar::UnixEpochJulianDay);
}

}

RWDate::RWDate(unsigned day, unsigned month, int year) noexcept
{
    if (RWCalendar::isValidDate(year, month, day))
        _julian = static_cast<unsigned long>(RWCalendar::daysFromCivil(year, month, day) + RWCalendar::UnixEpochJulianDay);
}

RWDate::RWDate(const RWCString& text, const RWLocale& locale)
{
    RWClockFields f;
    if (locale.readDate(text.std(), f)) *this = RWDate(f.day, f.month, static_cast<int>(f.year));
}

RWDate RWDate::currentDate()
{
    RWClockFields f;
    if (!RWZone::local().breakDown(static_cast<int64_t>(std::time(nullptr)), f)) return RWDate();
    return RWDate(f.day, f.month, static_cast<int>(f.year));
}

unsigned RWDate::day() const noexcept { return isValid() ? civilOf(_julian).day : 0; }
unsigned RWDate::month() const noexcept { return isValid() ? civilOf(_julian).month : 0; }
int RWDate::year() const noexcept { return isValid() ? static_cast<int>(civilOf(_julian).year) : 0; }

RWCString RWDate::asString(const char* format, const RWLocale& locale) const
{
    if (!isValid()) return RWCString();
    const RWCalendar::Civil c = civilOf(_julian);
    RWClockFields f;
    f.year = c.year;
    f.month = c.month;
    f.day = c.day;
    return RWCString(locale.format(f, format));
}
