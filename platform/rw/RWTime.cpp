#include "RWTime.h"

#include "RWCalendar.h"
#include "RWClockUtil.h"

RWTime RWTime::fromUnix(int64_t unixSeconds) noexcept
{
    const int64_t s = unixSeconds + RWCalendar::UnixEpochRWTimeSeconds;
    return s > 0 ? RWTime(static_cast<unsigned long>(s)) : RWTime();
}

int64_t RWTime::unixSeconds() const noexcept
{
    return static_cast<int64_t>(_sec) - RWCalendar::UnixEpochRWTimeSeconds;
}

RWTime::RWTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second, const RWZone& zone)
{
    if (!date.isValid()) return;
    const RWClockFields f = RWClockUtil::fields(date, hour, minute, second);
    int64_t unix;
    if (zone.build(f, unix)) *this = fromUnix(unix);
}

RWTime::RWTime(const RWDate& date, const RWCString& text, const RWZone& zone, const RWLocale& locale)
{
    RWClockFields f;
    if (locale.readTime(text.std(), f)) *this = RWTime(date, f.hour, f.minute, f.second, zone);
}

RWCString RWTime::asString(const char* format, const RWZone& zone, const RWLocale& locale) const
{
    RWClockFields f;
    if (!isValid() || !zone.breakDown(unixSeconds(), f)) return RWCString();
    return RWCString(locale.format(f, format));
}
