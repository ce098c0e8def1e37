#pragma once
// Stand-in for the class library's date-time: a signed count of milliseconds
// since 1970-01-01 00:00:00 UTC, with reserved values for its special states.
// Ordinary moments lie in the years 1 to 9999 (UTC).
#include "RWCString.h"
#include "RWDate.h"
#include "RWLocale.h"
#include "RWTime.h"
#include "RWZone.h"

#include <compare>
#include <cstdint>
#include <limits>

class RWDateTime {
public:
    // The special states. Only `invalid` fails isValid(); none is a moment.
    enum InitialState { invalid, null, past, future };
    enum Format { iso8601 };

    // Invalid.
    RWDateTime() noexcept = default;
    RWDateTime(InitialState state) noexcept;
    // That wall-clock time on the date in the zone; invalid when none results.
    RWDateTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second, unsigned millisecond,
               const RWZone& zone = RWZone::local());
    // The moment of the time plus milliseconds; invalid for an invalid time,
    // milliseconds above 999 or a moment past the year 9999.
    RWDateTime(const RWTime& time, unsigned millisecond) noexcept;
    // ISO 8601: "YYYY-MM-DD", optionally followed by "T", hours and minutes,
    // optional seconds with an optional fraction ("." or ","; milliseconds are
    // its first three digits), and an optional zone designator ("Z", or a sign
    // and hours with optional minutes). Without a designator the text is a
    // wall-clock time of `zone`. Invalid when the text is not such a moment.
    RWDateTime(const RWCString& text, Format format, const RWLocale& locale = RWLocale::global(),
               const RWZone& zone = RWZone::local());

    // Read a date and a time of day, a date (at midnight) or a time of day
    // with the locale; the time of day is set on this value's date in the zone,
    // or on today's date when this value is not a moment. Each leaves this
    // value invalid when the text cannot be read, and returns isValid().
    bool setBoth(const RWCString& text, const RWLocale& locale = RWLocale::global(),
                 const RWZone& zone = RWZone::local());
    bool setDate(const RWCString& text, const RWLocale& locale = RWLocale::global(),
                 const RWZone& zone = RWZone::local());
    bool setTime(const RWCString& text, const RWLocale& locale = RWLocale::global(),
                 const RWZone& zone = RWZone::local());

    bool isValid() const noexcept { return _ms != InvalidMs; }
    bool isNull() const noexcept { return _ms == NullMs; }
    // Neither special state.
    bool isMoment() const noexcept { return _ms != InvalidMs && _ms != NullMs && _ms != PastMs && _ms != FutureMs; }

    // The milliseconds within the second; 0 when not a moment.
    unsigned milliSecond() const noexcept;
    // Milliseconds since 1970-01-01 00:00:00 UTC; meaningful only for moments.
    int64_t milliSeconds() const noexcept { return _ms; }

    // Invalid RWTime / RWDate when this value is not a moment representable
    // by them.
    RWTime toRWTime() const noexcept;
    RWDate toRWDate(const RWZone& zone = RWZone::local()) const;

    // "YYYY-MM-DDTHH:MM:SS.mmm" in the zone, followed by "Z" for UTC or by
    // the zone's offset ("+HH:MM"); the empty text when not a moment.
    RWCString asString(Format format, const RWLocale& locale = RWLocale::global(),
                       const RWZone& zone = RWZone::local()) const;

    friend bool operator==(const RWDateTime&, const RWDateTime&) noexcept = default;
    friend auto operator<=>(const RWDateTime&, const RWDateTime&) noexcept = default;

private:
    static constexpr int64_t InvalidMs = std::numeric_limits<int64_t>::min();
    static constexpr int64_t NullMs = InvalidMs + 1;
    static constexpr int64_t PastMs = InvalidMs + 2;
    static constexpr int64_t FutureMs = std::numeric_limits<int64_t>::max();

    bool setFields(const RWClockFields& fields, unsigned millisecond, const RWZone& zone);
    int64_t floorDiv1000() const noexcept;

    int64_t _ms = InvalidMs;
};
