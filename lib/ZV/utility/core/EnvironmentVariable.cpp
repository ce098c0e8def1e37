#include "EnvironmentVariable.h"

#include "StringConverter.h"
#include "StringConverterNumberUtil.h"

#include <toolkit/QVLog.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace kre::utility {

void EnvironmentVariableBase::doLookup()
{
    const char* text = std::getenv(_name.c_str());
    if (text) {
        _valueText = text;
        _valueString = _valueText.c_str();
    } else {
        _valueText.clear();
        _valueString = nullptr;
    }
    _lookupPerformed = true;
}

const char* EnvironmentVariableBase::getValueString()
{
    if (!_lookupPerformed) doLookup();
    return _valueString;
}

bool EnvironmentVariableBase::put(const char* text)
{
    if (!text || ::setenv(_name.c_str(), text, 1) != 0) return false;
    _putText = text;
    _putValueString = _putText.c_str();
    return true;
}

void logUnconvertedEnvironmentVariable(const std::string& name, const char* text, const std::string& defaultText)
{
    QV_LOG(QVLog::Warning) << "Environment variable {" << name << "} has the value {" << text
                           << "} which does not convert; keeping the default {" << defaultText << "}"
                           << QVLog::send;
}

namespace {

bool equalsNoCase(const char* text, const char* word)
{
    for (; *text && *word; ++text, ++word) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return *text == '\0' && *word == '\0';
}

// Blanks, one sign, then digits up to the first other character.
template <class T>
bool leadingInteger(const char* text, T& value)
{
    using NU = StringConverterNumberUtil;
    using U = std::make_unsigned_t<T>;
    if (!text) return false;
    const char* p = text;
    while (NU::isSpace(*p)) ++p;
    int sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1;
        ++p;
    }
    const char* end = nullptr;
    U magnitude = 0;
    if (!NU::toIntegerNotOverflow<T, U, NU::LengthNoValid, NU::LengthNoChange>(p, 0, &end, sign, magnitude))
        return false;
    if (end == p) return false;
    value = sign < 0 ? static_cast<T>(U(0) - magnitude) : static_cast<T>(magnitude);
    return true;
}

}

bool BoolEnvironmentVariable::convert_to(const char* text, bool& value)
{
    if (!text) return false;
    for (const char* word : {"true", "yes", "on", "1"}) {
        if (equalsNoCase(text, word)) {
            value = true;
            return true;
        }
    }
    for (const char* word : {"false", "no", "off", "0"}) {
        if (equalsNoCase(text, word)) {
            value = false;
            return true;
        }
    }
    return false;
}

std::string BoolEnvironmentVariable::convert_from(const bool& value)
{
    return value ? TRUE_STRING : FALSE_STRING;
}

bool IntEnvironmentVariable::convert_to(const char* text, int32_t& value)
{
    return leadingInteger<int32_t>(text, value);
}

std::string IntEnvironmentVariable::convert_from(const int32_t& value)
{
    return convertToString<int>(value);
}

bool LongEnvironmentVariable::convert_to(const char* text, int64_t& value)
{
    return leadingInteger<int64_t>(text, value);
}

std::string LongEnvironmentVariable::convert_from(const int64_t& value)
{
    return convertToString<long>(value);
}

}
