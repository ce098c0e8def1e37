#pragma once
// Stand-in for the class library's locale as the date and time types use it:
// the conventions of the C locale. Dates are read month first (month, day and
// year, separated twice by the same one of "/", "-" or "."; the year of two
// digits is 1969 to 2068, or of four digits); times of day as an hour with up
// to two groups of a colon and two digits, either of 24 hours (at least one
// group) or of 12 hours followed by "am" or "pm" in any case, with or without
// a space. Surrounding white space is ignored; nothing else may follow.
#include "RWZone.h"

#include <string>
#include <string_view>

class RWLocale {
public:
    // The process's locale; the system never replaces it.
    static const RWLocale& global() noexcept;

    RWLocale(const RWLocale&) = delete;
    RWLocale& operator=(const RWLocale&) = delete;

    // Each sets only the fields it reads, and only on success.
    bool readDate(std::string_view text, RWClockFields& out) const;
    bool readTime(std::string_view text, RWClockFields& out) const;
    // A date, then white space or one ";" (or both), then a time of day.
    bool readDateTime(std::string_view text, RWClockFields& out) const;

    // strftime of the fields, "%Y" always of four digits; the empty text for
    // fields out of range.
    std::string format(const RWClockFields& fields, const char* format) const;

private:
    RWLocale() noexcept = default;
};
