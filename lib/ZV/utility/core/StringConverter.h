#pragma once
// Value-to-text and text-to-value conversions, one explicit specialisation
// per type. Parses report failure only through their result and leave the
// target untouched; nothing here throws, logs or allocates for the buffer
// forms.
//
// Buffer forms: 21 characters cover every integer with sign and NUL, 28 every
// floating text. They end the text with a NUL, except for std::string.
#include <cstddef>
#include <string>

namespace kre::utility {

inline constexpr char TRUE_STRING[] = "true";
inline constexpr char FALSE_STRING[] = "false";

template <class T>
size_t convertToString(const T& value, char* buffer);
template <class T>
std::string convertToString(const T& value);
template <class T>
bool convertFromString(const char* text, int length, T& value);
template <class T>
bool convertFromString(const char* text, T& value);
// Only the date and time types have this form.
template <class T>
bool convertFromString(const std::string& text, T& value);

// Rounded to `fixed` decimals first (at most 19; -1 for none).
size_t convertToString(const double& value, char* buffer, int fixed);
std::string convertToString(const double& value, int fixed);

#define KRE_UTILITY_DECLARE_CONVERSIONS(T)                          \
    template <>                                                     \
    size_t convertToString<T>(const T& value, char* buffer);        \
    template <>                                                     \
    std::string convertToString<T>(const T& value);                 \
    template <>                                                     \
    bool convertFromString<T>(const char* text, int length, T& value); \
    template <>                                                     \
    bool convertFromString<T>(const char* text, T& value);

KRE_UTILITY_DECLARE_CONVERSIONS(bool)
KRE_UTILITY_DECLARE_CONVERSIONS(char)
KRE_UTILITY_DECLARE_CONVERSIONS(short)
KRE_UTILITY_DECLARE_CONVERSIONS(unsigned short)
KRE_UTILITY_DECLARE_CONVERSIONS(int)
KRE_UTILITY_DECLARE_CONVERSIONS(unsigned int)
KRE_UTILITY_DECLARE_CONVERSIONS(long)
KRE_UTILITY_DECLARE_CONVERSIONS(unsigned long)
KRE_UTILITY_DECLARE_CONVERSIONS(long long)
KRE_UTILITY_DECLARE_CONVERSIONS(unsigned long long)
KRE_UTILITY_DECLARE_CONVERSIONS(float)
KRE_UTILITY_DECLARE_CONVERSIONS(double)
KRE_UTILITY_DECLARE_CONVERSIONS(long double)
KRE_UTILITY_DECLARE_CONVERSIONS(std::string)

#undef KRE_UTILITY_DECLARE_CONVERSIONS

}
