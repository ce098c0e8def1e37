#pragma once
// The date at the start of a FIX date-time text: eight digits (year, month,
// day), then either the end of the text or the '-' in front of the time of
// day. Every FIX version writes the date part the same way.
#include <rw/RWDate.h>

#include <cstddef>

class ZVFixDate {
public:
    ZVFixDate() noexcept = default;

    // Leaves _date invalid (day number 0) when the text does not start with a
    // well-formed date; returns whether it is valid.
    template <class Version>
    bool set(const char* text, size_t length, const Version&) noexcept
    {
        return read(text, length);
    }

    bool read(const char* text, size_t length) noexcept;

    RWDate _date;
};
