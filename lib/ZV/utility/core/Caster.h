#pragma once
// Text to typed value, throwing CasterException for a text that does not
// convert. Used where a failed conversion must carry a reason.
#include <climits>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include <ZV/utility/core/StringConverter.h>

namespace kre::utility {

class CasterException : public std::exception {
public:
    explicit CasterException(std::string description) : _description(std::move(description)) {}

    const std::string& getDescription() const noexcept { return _description; }
    const char* what() const noexcept override { return _description.c_str(); }

private:
    std::string _description;
};

// Only the specialisations below exist.
template <class T>
struct Caster;

namespace CasterInternal {

template <class T>
T castWith(const std::string& text, const char* typeName)
{
    T value{};
    if (text.size() > static_cast<size_t>(INT_MAX) ||
        !convertFromString<T>(text.data(), static_cast<int>(text.size()), value))
        throw CasterException("cannot convert \"" + text + "\" to " + typeName);
    return value;
}

}

// Decimal digits with optional surrounding blanks and a leading "+";
// no sign "-", no overflow.
template <>
struct Caster<unsigned int> {
    static unsigned int cast(const std::string& text)
    {
        return CasterInternal::castWith<unsigned int>(text, "unsigned int");
    }
};

// "true" or "false", nothing else.
template <>
struct Caster<bool> {
    static bool cast(const std::string& text) { return CasterInternal::castWith<bool>(text, "bool"); }
};

template <>
struct Caster<std::string> {
    static std::string cast(const std::string& text) { return text; }
};

}
