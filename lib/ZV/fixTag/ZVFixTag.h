#pragma once
// A FIX tag number with the standard field names of the FIX library's
// dictionary, and the conversions of tag numbers to and from their decimal
// text that every text FIX field goes through.
#include <cstddef>
#include <string_view>

#include <fix/ZVFixTagTable.h>

class ZVFixTag : public ZVFixTagBase {
public:
    using ZVFixTagBase::ZVFixTagBase;

    // Reads exactly `length` bytes of decimal digits (no terminator needed;
    // leading zeros allowed; the empty text is 0). False, `tag` untouched,
    // for any non-digit byte or a value above 2147483647.
    static bool convert(const char* text, size_t length, int& tag) noexcept;

    // Writes the digits of `tag` (0 to 2147483647) without leading zeros and
    // returns their count. Below 100000 nothing else is written; from 100000
    // on a NUL follows the digits (not counted). Room for 11 bytes.
    static size_t convert(int tag, char* out) noexcept;
};
