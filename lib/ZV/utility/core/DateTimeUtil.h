#pragma once
// Text conversions of the class library's date and time types, in the forms
// of the other conversions. Reads try ISO 8601 in the local zone first; a text
// that is not ISO 8601 must pass datetimeRegex() before the locale reads it.
// Writes: a date-time as ISO 8601 in UTC, a time as "%H:%M:%S" in the local
// zone, a date as "%Y-%m-%d". The buffer forms add no NUL.
#include <ZV/utility/core/Regex.h>
#include <ZV/utility/core/StringConverter.h>

#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

#include <cstddef>
#include <string>

namespace kre::utility {

// Month-first dates and 12- or 24-hour times, built on first use.
Regex& datetimeRegex();

#define KRE_UTILITY_DECLARE_DATE_CONVERSIONS(T)                        \
    template <>                                                        \
    bool convertFromString<T>(const std::string& text, T& value);      \
    template <>                                                        \
    bool convertFromString<T>(const char* text, int length, T& value); \
    template <>                                                        \
    bool convertFromString<T>(const char* text, T& value);             \
    template <>                                                        \
    std::string convertToString<T>(const T& value);                    \
    template <>                                                        \
    size_t convertToString<T>(const T& value, char* buffer);

KRE_UTILITY_DECLARE_DATE_CONVERSIONS(RWDateTime)
KRE_UTILITY_DECLARE_DATE_CONVERSIONS(RWTime)
KRE_UTILITY_DECLARE_DATE_CONVERSIONS(RWDate)

#undef KRE_UTILITY_DECLARE_DATE_CONVERSIONS

}
