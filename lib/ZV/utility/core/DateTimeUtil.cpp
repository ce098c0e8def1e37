#include "DateTimeUtil.h"

#include <rw/RWCString.h>
#include <rw/RWLocale.h>
#include <rw/RWZone.h>

#include <cstring>

namespace kre::utility {

namespace {

const char* const DateTimePattern =
    R"(^(?:\s+)?(?=\d)(?:(?:(?:(?:(?:0?[13578]|1[02])(\/|-|\.)31)\1|(?:(?:0?[1,3-9]|1[0-2])(\/|-|\.)(?:29|30)\2))(?:(?:1[6-9]|[2-9]\d)?\d{2})|(?:0?2(\/|-|\.)29\3(?:(?:(?:1[6-9]|[2-9]\d)?(?:0[48]|[2468][048]|[13579][26])|(?:(?:16|[2468][048]|[3579][26])00))))|(?:(?:0?[1-9])|(?:1[0-2]))(\/|-|\.)(?:0?[1-9]|1\d|2[0-8])\4(?:(?:1[6-9]|[2-9]\d)?\d{2}))($|[\ ;](?=\d)))?(((0?[1-9]|1[012])(:[0-5]\d){0,2}(\ ([AP]M)|([ap]m)))|([01]\d|2[0-3])(:[0-5]\d){1,2})?(?:\s+)?$)";

template <class T>
bool fromCounted(const char* text, int length, T& value)
{
    if (length < 0 || (length > 0 && text == nullptr)) return false;
    return convertFromString<T>(std::string(text ? text : "", static_cast<size_t>(length)), value);
}

template <class T>
bool fromTerminated(const char* text, T& value)
{
    if (text == nullptr) return false;
    return convertFromString<T>(std::string(text), value);
}

size_t copyOut(const std::string& text, char* buffer)
{
    std::memcpy(buffer, text.data(), text.size());
    return text.size();
}

}

Regex& datetimeRegex()
{
    static Regex regex(DateTimePattern, Regex::MATCH_FIRST);
    return regex;
}

// ---- RWDateTime

template <>
bool convertFromString<RWDateTime>(const std::string& text, RWDateTime& value)
{
    if (text.empty()) return false;
    value = RWDateTime(RWCString(text), RWDateTime::iso8601, RWLocale::global(), RWZone::local());
    if (!value.isValid()) {
        if (!datetimeRegex().match(text)) return false;
        if (!value.setBoth(RWCString(text), RWLocale::global(), RWZone::local())
            && !value.setDate(RWCString(text), RWLocale::global(), RWZone::local()))
            value.setTime(RWCString(text), RWLocale::global(), RWZone::local());
    }
    return value.isValid();
}

template <>
bool convertFromString<RWDateTime>(const char* text, int length, RWDateTime& value)
{
    return fromCounted(text, length, value);
}

template <>
bool convertFromString<RWDateTime>(const char* text, RWDateTime& value)
{
    return fromTerminated(text, value);
}

template <>
std::string convertToString<RWDateTime>(const RWDateTime& value)
{
    return value.asString(RWDateTime::iso8601, RWLocale::global(), RWZone::utc()).std();
}

template <>
size_t convertToString<RWDateTime>(const RWDateTime& value, char* buffer)
{
    return copyOut(convertToString(value), buffer);
}

// ---- RWTime

template <>
bool convertFromString<RWTime>(const std::string& text, RWTime& value)
{
    if (text.empty()) return false;
    const RWDateTime iso(RWCString(text), RWDateTime::iso8601, RWLocale::global(), RWZone::local());
    if (iso.isValid()) {
        value = iso.toRWTime();
    } else {
        if (!datetimeRegex().match(text)) return false;
        value = RWTime(RWDate::currentDate(), RWCString(text), RWZone::local(), RWLocale::global());
    }
    return value.seconds() != 0;
}

template <>
bool convertFromString<RWTime>(const char* text, int length, RWTime& value)
{
    return fromCounted(text, length, value);
}

template <>
bool convertFromString<RWTime>(const char* text, RWTime& value)
{
    return fromTerminated(text, value);
}

template <>
std::string convertToString<RWTime>(const RWTime& value)
{
    return value.asString("%H:%M:%S", RWZone::local(), RWLocale::global()).std();
}

template <>
size_t convertToString<RWTime>(const RWTime& value, char* buffer)
{
    return copyOut(convertToString(value), buffer);
}

// ---- RWDate

template <>
bool convertFromString<RWDate>(const std::string& text, RWDate& value)
{
    if (text.empty()) return false;
    const RWDateTime iso(RWCString(text), RWDateTime::iso8601, RWLocale::global(), RWZone::local());
    if (iso.isValid()) {
        value = iso.toRWDate(RWZone::local());
    } else {
        if (!datetimeRegex().match(text)) return false;
        value = RWDate(RWCString(text), RWLocale::global());
    }
    return value.julian() != 0;
}

template <>
bool convertFromString<RWDate>(const char* text, int length, RWDate& value)
{
    return fromCounted(text, length, value);
}

template <>
bool convertFromString<RWDate>(const char* text, RWDate& value)
{
    return fromTerminated(text, value);
}

template <>
std::string convertToString<RWDate>(const RWDate& value)
{
    return value.asString("%Y-%m-%d", RWLocale::global()).std();
}

template <>
size_t convertToString<RWDate>(const RWDate& value, char* buffer)
{
    return copyOut(convertToString(value), buffer);
}

}
