#include "RWDateTime.h"

#include "RWCalendar.h"
#include "RWClockUtil.h"

#include <cstdio>
#include <ctime>

namespace {

struct IsoCursor {
    const char* p;
    const char* end;

    bool take(char c) noexcept
    {
        if (p == end || *p != c) return false;
        ++p;
        return true;
    }
    bool digits(unsigned count, unsigned& value) noexcept
    {
        if (end - p < static_cast<long>(count)) return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10 + static_cast<unsigned>(*p - '0');
        }
        return true;
    }
    bool isDigit() const noexcept { return p != end && *p >= '0' && *p <= '9'; }
};

}

RWDateTime::RWDateTime(InitialState state) noexcept
{
    switch (state) {
    case invalid: _ms = InvalidMs; break;
    case null: _ms = NullMs; break;
    case past: _ms = PastMs; break;
    case future: _ms = FutureMs; break;
    }
}

RWDateTime::RWDateTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second, unsigned millisecond,
                       const RWZone& zone)
{
    if (!date.isValid()) return;
    setFields(RWClockUtil::fields(date, hour, minute, second), millisecond, zone);
}

RWDateTime::RWDateTime(const RWTime& time, unsigned millisecond) noexcept
{
    static constexpr int64_t EndUnixSeconds = RWCalendar::daysFromCivil(RWCalendar::MaxYear + 1, 1, 1)
                                              * RWCalendar::SecondsPerDay;
    if (!time.isValid() || millisecond > 999
        || time.seconds() >= static_cast<unsigned long>(EndUnixSeconds + RWCalendar::UnixEpochRWTimeSeconds))
        return;
    _ms = time.unixSeconds() * 1000 + millisecond;
}

unsigned RWDateTime::milliSecond() const noexcept
{
    return isMoment() ? static_cast<unsigned>(_ms - floorDiv1000() * 1000) : 0u;
}

int64_t RWDateTime::floorDiv1000() const noexcept { return RWCalendar::floorDiv(_ms, 1000); }

bool RWDateTime::setFields(const RWClockFields& f, unsigned millisecond, const RWZone& zone)
{
    _ms = InvalidMs;
    int64_t unix;
    if (millisecond > 999 || !zone.build(f, unix)) return false;
    _ms = unix * 1000 + millisecond;
    return true;
}

RWDateTime::RWDateTime(const RWCString& text, Format, const RWLocale&, const RWZone& zone)
{
    IsoCursor c{text.data(), text.data() + text.length()};
    RWClockFields f;
    unsigned year, month, day;
    if (!c.digits(4, year) || !c.take('-') || !c.digits(2, month) || !c.take('-') || !c.digits(2, day)) return;
    f.year = year;
    f.month = month;
    f.day = day;
    unsigned ms = 0;
    bool hasOffset = false;
    long offset = 0;
    if (c.take('T')) {
        if (!c.digits(2, f.hour) || !c.take(':') || !c.digits(2, f.minute)) return;
        if (c.take(':')) {
            if (!c.digits(2, f.second)) return;
            if (c.take('.') || c.take(',')) {
                if (!c.isDigit()) return;
                unsigned scale = 100;
                for (; c.isDigit(); ++c.p) {
                    ms += static_cast<unsigned>(*c.p - '0') * scale;
                    scale /= 10;
                }
            }
        }
        if (c.take('Z')) {
            hasOffset = true;
        } else if (c.p != c.end && (*c.p == '+' || *c.p == '-')) {
            const bool negative = *c.p++ == '-';
            unsigned oh, om = 0;
            if (!c.digits(2, oh)) return;
            if (c.take(':')) {
                if (!c.digits(2, om)) return;
            } else if (c.isDigit() && !c.digits(2, om)) {
                return;
            }
            if (oh > 23 || om > 59) return;
            hasOffset = true;
            offset = (negative ? -1 : 1) * static_cast<long>(oh * 3600 + om * 60);
        }
    }
    if (c.p != c.end) return;
    if (!hasOffset) {
        setFields(f, ms, zone);
        return;
    }
    int64_t unix;
    if (!RWZone::utc().build(f, unix)) return;
    unix -= offset;
    RWClockFields check;
    // The moment itself must lie in the supported years.
    if (!RWZone::utc().breakDown(unix, check) || check.year < RWCalendar::MinYear || check.year > RWCalendar::MaxYear)
        return;
    _ms = unix * 1000 + ms;
}

bool RWDateTime::setBoth(const RWCString& text, const RWLocale& locale, const RWZone& zone)
{
    RWClockFields f;
    if (!locale.readDateTime(text.std(), f)) {
        _ms = InvalidMs;
        return false;
    }
    return setFields(f, 0, zone);
}

bool RWDateTime::setDate(const RWCString& text, const RWLocale& locale, const RWZone& zone)
{
    RWClockFields f;
    if (!locale.readDate(text.std(), f)) {
        _ms = InvalidMs;
        return false;
    }
    return setFields(f, 0, zone);
}

bool RWDateTime::setTime(const RWCString& text, const RWLocale& locale, const RWZone& zone)
{
    RWClockFields f;
    const bool onOwnDate = isMoment() && zone.breakDown(floorDiv1000(), f);
    if (!onOwnDate && !zone.breakDown(static_cast<int64_t>(std::time(nullptr)), f)) {
        _ms = InvalidMs;
        return false;
    }
    if (!locale.readTime(text.std(), f)) {
        _ms = InvalidMs;
        return false;
    }
    return setFields(f, 0, zone);
}

RWTime RWDateTime::toRWTime() const noexcept
{
    return isMoment() ? RWTime::fromUnix(floorDiv1000()) : RWTime();
}

RWDate RWDateTime::toRWDate(const RWZone& zone) const
{
    RWClockFields f;
    if (!isMoment() || !zone.breakDown(floorDiv1000(), f) || f.year < RWCalendar::MinYear || f.year > RWCalendar::MaxYear)
        return RWDate();
    return RWDate(f.day, f.month, static_cast<int>(f.year));
}

RWCString RWDateTime::asString(Format, const RWLocale&, const RWZone& zone) const
{
    RWClockFields f;
    const int64_t secs = floorDiv1000();
    if (!isMoment() || !zone.breakDown(secs, f) || f.year < RWCalendar::MinYear || f.year > RWCalendar::MaxYear)
        return RWCString();
    const unsigned ms = static_cast<unsigned>(_ms - secs * 1000);
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", static_cast<unsigned>(f.year),
                          f.month, f.day, f.hour, f.minute, f.second, ms);
    if (zone.isUtc()) {
        buf[n++] = 'Z';
    } else {
        const long off = zone.offsetAt(secs);
        const long a = off < 0 ? -off : off;
        n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%c%02ld:%02ld", off < 0 ? '-' : '+',
                           a / 3600, a / 60 % 60);
    }
    return RWCString(buf, static_cast<size_t>(n));
}
