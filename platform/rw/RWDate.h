#pragma once
// Stand-in for the class library's date: a Julian day number, zero meaning
// invalid. Years 1 to 9999 of the proleptic Gregorian calendar.
#include "RWCString.h"
#include "RWLocale.h"
#include "RWZone.h"

#include <compare>

class RWDate {
public:
    // Invalid.
    RWDate() noexcept = default;
    explicit RWDate(unsigned long julianDay) noexcept : _julian(julianDay) {}
    // Invalid when there is no such day.
    RWDate(unsigned day, unsigned month, int year) noexcept;
    // The date read by the locale; invalid when the text is not one.
    RWDate(const RWCString& text, const RWLocale& locale);

    // Today in the local zone.
    static RWDate currentDate();

    unsigned long julian() const noexcept { return _julian; }
    bool isValid() const noexcept { return _julian != 0; }
    // Calendar fields; zeros for an invalid date.
    unsigned day() const noexcept;
    unsigned month() const noexcept;
    int year() const noexcept;

    // strftime of the date at midnight; the empty text for an invalid date.
    RWCString asString(const char* format, const RWLocale& locale = RWLocale::global()) const;

    friend bool operator==(const RWDate&, const RWDate&) noexcept = default;
    friend auto operator<=>(const RWDate&, const RWDate&) noexcept = default;

private:
    unsigned long _julian = 0;
};
