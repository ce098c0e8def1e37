#pragma once
// Stand-in for the class library's time: whole seconds since 1901-01-01
// 00:00:00 UTC, zero meaning invalid.
#include "RWCString.h"
#include "RWDate.h"
#include "RWLocale.h"
#include "RWZone.h"

#include <compare>
#include <cstdint>

class RWTime {
public:
    // Invalid.
    RWTime() noexcept = default;
    explicit RWTime(unsigned long seconds) noexcept : _sec(seconds) {}
    // That wall-clock time on the date in the zone; invalid when none results.
    RWTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second, const RWZone& zone = RWZone::local());
    // The time of day read by the locale, on the date in the zone.
    RWTime(const RWDate& date, const RWCString& text, const RWZone& zone = RWZone::local(),
           const RWLocale& locale = RWLocale::global());

    // The same moment as the field constructor; the invalid time (seconds 0)
    // when the fields name none.
    static RWTime buildFrom(const RWDate& date, unsigned hour, unsigned minute, unsigned second,
                            const RWZone& zone = RWZone::local())
    {
        return RWTime(date, hour, minute, second, zone);
    }

    unsigned long seconds() const noexcept { return _sec; }
    bool isValid() const noexcept { return _sec != 0; }

    // strftime of the moment in the zone; the empty text for an invalid time.
    RWCString asString(const char* format, const RWZone& zone = RWZone::local(),
                       const RWLocale& locale = RWLocale::global()) const;

    friend bool operator==(const RWTime&, const RWTime&) noexcept = default;
    friend auto operator<=>(const RWTime&, const RWTime&) noexcept = default;

private:
    friend class RWDateTime;
    // Invalid for moments before the first second of 1901.
    static RWTime fromUnix(int64_t unixSeconds) noexcept;
    int64_t unixSeconds() const noexcept;

    unsigned long _sec = 0;
};
