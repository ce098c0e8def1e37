#include "TypeConverterSpecializations.h"

#include <climits>
#include <ctime>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/tokenizer.hpp>

#include <ZV/utility/core/StringConverter.h>
#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWLocale.h>
#include <rw/RWTime.h>
#include <rw/RWZone.h>

namespace qorv {

namespace {

// The whole text, embedded NULs included, must be the number.
template <class T>
bool numberFromText(const std::string& text, T& value) noexcept
{
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    return kre::utility::convertFromString<T>(text.data(), static_cast<int>(text.size()), value);
}

// strptime over the text; false when the pattern does not match its start.
bool parseFields(const std::string& text, const char* pattern, std::tm& fields) noexcept
{
    fields = std::tm{};
    return ::strptime(text.c_str(), pattern, &fields) != nullptr;
}

RWDate calendarDate(const std::tm& fields) noexcept
{
    return RWDate(static_cast<unsigned>(fields.tm_mday), static_cast<unsigned>(fields.tm_mon + 1),
                  fields.tm_year + 1900);
}

using SplitTokens = boost::tokenizer<boost::char_separator<char>>;

}

namespace ContainerInternal {

bool ContainerToStringConverter<std::vector<std::string>>::convert(const std::vector<std::string>& list,
                                                                   std::string& text)
{
    text.clear();
    bool first = true;
    for (const std::string& element : list) {
        if (!first) text += ',';
        first = false;
        for (char c : element) {
            if (c == '(' || c == ')' || c == ',' || c == '\\') text += '\\';
            text += c;
        }
    }
    return true;
}

bool StringToContainerConverter<std::vector<std::string>>::convert(const std::string& text,
                                                                   std::vector<std::string>& list)
{
    list.clear();
    try {
        boost::tokenizer<ParenthesisSeparator<>> tokens(text, ParenthesisSeparator<>());
        for (auto it = tokens.begin(); it != tokens.end(); ++it) list.push_back(*it);
    } catch (...) {
        return false;
    }
    return true;
}

}

bool TypeConverter<std::string, std::string>::convert(const std::string& from, std::string& to,
                                                     const TypeConverterArgs*) noexcept
{
    try {
        to = from;
        return true;
    } catch (...) {
        return false;
    }
}

bool TypeConverter<std::string, bool>::convert(const std::string& from, bool& to, const TypeConverterArgs*) noexcept
{
    if (from.empty()) {
        to = false;
        return true;
    }
    const char c = from[0];
    to = c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
    return true;
}

bool TypeConverter<std::string, int>::convert(const std::string& from, int& to, const TypeConverterArgs*) noexcept
{
    return numberFromText(from, to);
}

bool TypeConverter<std::string, double>::convert(const std::string& from, double& to,
                                                const TypeConverterArgs*) noexcept
{
    return numberFromText(from, to);
}

bool TypeConverter<std::string, unsigned int>::convert(const std::string& from, unsigned int& to,
                                                      const TypeConverterArgs*) noexcept
{
    return numberFromText(from, to);
}

bool TypeConverter<std::string, unsigned long>::convert(const std::string& from, unsigned long& to,
                                                       const TypeConverterArgs*) noexcept
{
    return numberFromText(from, to);
}

bool TypeConverter<std::string, RWTime>::convert(const std::string& from, RWTime& to,
                                                const TypeConverterArgs*) noexcept
{
    std::tm f;
    if (from.empty() || !parseFields(from, "%H:%M:%S", f)) return false;
    try {
        to = RWTime(RWDate::currentDate(), static_cast<unsigned>(f.tm_hour), static_cast<unsigned>(f.tm_min),
                    static_cast<unsigned>(f.tm_sec), RWZone::local());
    } catch (...) {
        return false;
    }
    return to.isValid();
}

bool TypeConverter<std::string, RWDate>::convert(const std::string& from, RWDate& to,
                                                const TypeConverterArgs*) noexcept
{
    std::tm f;
    if (from.empty() || !parseFields(from, "%Y%m%d", f)) return false;
    to = calendarDate(f);
    return to.isValid();
}

bool TypeConverter<std::string, RWDateTime>::convert(const std::string& from, RWDateTime& to,
                                                    const TypeConverterArgs*) noexcept
{
    try {
        const boost::char_separator<char> dash("-");
        const SplitTokens parts(from, dash);
        auto part = parts.begin();
        if (part == parts.end()) return false;
        const std::string first = *part;
        std::string text;
        if (++part != parts.end())
            text = from;
        else if (boost::algorithm::contains(first, ":"))
            text = RWDate::currentDate().asString("%Y%m%d-", RWLocale::global()).std() + from;
        else
            text = from + "-00:00:00";

        const boost::char_separator<char> dot(".");
        const SplitTokens chunks(text, dot);
        auto chunk = chunks.begin();
        if (chunk == chunks.end()) return false;
        std::tm f;
        if (!parseFields(*chunk, "%Y%m%d-%H:%M:%S", f)) return false;
        unsigned int millis = 0;
        if (++chunk != chunks.end() && !numberFromText(*chunk, millis)) millis = 0;
        to = RWDateTime(calendarDate(f), static_cast<unsigned>(f.tm_hour), static_cast<unsigned>(f.tm_min),
                        static_cast<unsigned>(f.tm_sec), millis, RWZone::local());
        return to.isValid();
    } catch (...) {
        return false;
    }
}

bool TypeConverter<std::string, std::vector<std::string>>::convert(const std::string& from,
                                                                  std::vector<std::string>& to,
                                                                  const TypeConverterArgs*) noexcept
{
    try {
        return ContainerInternal::StringToContainerConverter<std::vector<std::string>>::convert(from, to);
    } catch (...) {
        return false;
    }
}

bool TypeConverter<std::vector<std::string>, std::string>::convert(const std::vector<std::string>& from,
                                                                  std::string& to,
                                                                  const TypeConverterArgs*) noexcept
{
    try {
        return ContainerInternal::ContainerToStringConverter<std::vector<std::string>>::convert(from, to);
    } catch (...) {
        return false;
    }
}

bool TypeConverter<int, std::string>::convert(const int& from, std::string& to, const TypeConverterArgs*) noexcept
{
    try {
        to = kre::utility::convertToString<int>(from);
        return true;
    } catch (...) {
        return false;
    }
}

bool TypeConverter<int, bool>::convert(const int& from, bool& to, const TypeConverterArgs*) noexcept
{
    to = from != 0;
    return true;
}

bool TypeConverter<int, int>::convert(const int& from, int& to, const TypeConverterArgs*) noexcept
{
    to = from;
    return true;
}

bool TypeConverter<int, double>::convert(const int& from, double& to, const TypeConverterArgs*) noexcept
{
    to = from;
    return true;
}

bool TypeConverter<bool, std::string>::convert(const bool& from, std::string& to, const TypeConverterArgs*) noexcept
{
    try {
        to = from ? kre::utility::TRUE_STRING : kre::utility::FALSE_STRING;
        return true;
    } catch (...) {
        return false;
    }
}

bool TypeConverter<bool, bool>::convert(const bool& from, bool& to, const TypeConverterArgs*) noexcept
{
    to = from;
    return true;
}

bool TypeConverter<bool, int>::convert(const bool& from, int& to, const TypeConverterArgs*) noexcept
{
    to = from ? 1 : 0;
    return true;
}

bool TypeConverter<bool, double>::convert(const bool& from, double& to, const TypeConverterArgs*) noexcept
{
    to = from ? 1.0 : 0.0;
    return true;
}

bool TypeConverter<unsigned long, std::string>::convert(const unsigned long& from, std::string& to,
                                                       const TypeConverterArgs*) noexcept
{
    try {
        to = kre::utility::convertToString<unsigned long>(from);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qorv
