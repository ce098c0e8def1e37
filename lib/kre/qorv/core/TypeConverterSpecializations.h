#pragma once
// The conversions between the value types of dynamic records and their text
// forms: flags, numbers, times of day, dates, date-times and lists of texts.
//
// List text: elements joined by ','. Inside an element '\' escapes '\', ',',
// '(' and ')' ("\n" is a newline); a group in parentheses at the outer level
// is one element, commas included, with the outer parentheses dropped.
#include <string>
#include <vector>

#include <boost/token_functions.hpp>

#include <kre/qorv/core/TypeConverter.h>

class RWTime;
class RWDate;
class RWDateTime;

namespace qorv {

// Tokenizer function of list texts, in the form boost::tokenizer drives.
template <char Escape = '\\', char Separator = ',', char Open = '(', char Close = ')'>
class ParenthesisSeparator {
public:
    ParenthesisSeparator() noexcept : _last(false) {}
    void reset() noexcept { _last = false; }

    // Throws boost::escaped_list_error on a ')' without its '(', a text
    // ending in the escape or an escape of any other character.
    template <class It, class Token>
    bool operator()(It& next, It end, Token& token)
    {
        token = Token();
        if (next == end) {
            // A separator at the very end leaves one empty element behind it.
            if (!_last) return false;
            _last = false;
            return true;
        }
        _last = false;
        int depth = 0;
        for (; next != end; ++next) {
            const char c = *next;
            if (c == Escape) {
                do_escape(next, end, token);
            } else if (c == Separator && depth == 0) {
                ++next;
                _last = true;
                return true;
            } else if (c == Open) {
                if (depth++ > 0) token += c;
            } else if (c == Close) {
                if (--depth > 0)
                    token += c;
                else if (depth < 0)
                    throw boost::escaped_list_error("unmatched close parenthesis");
            } else {
                token += c;
            }
        }
        return true;
    }

    // `next` is on the escape; leaves it on the escaped character.
    template <class It, class Token>
    void do_escape(It& next, It end, Token& token)
    {
        if (++next == end) throw boost::escaped_list_error("cannot end with escape");
        const char c = *next;
        if (c == 'n')
            token += '\n';
        else if (c == Escape || c == Separator || c == Open || c == Close)
            token += c;
        else
            throw boost::escaped_list_error("unknown escape sequence");
    }

private:
    bool _last;
};

namespace PairInternal {

// Separator of key=value texts; no field of the system is a pair yet.
[[maybe_unused]] static const boost::escaped_list_separator<char> Separator('\\', '=', '"');

}

namespace ContainerInternal {

template <class Container>
struct ContainerToStringConverter;
template <class Container>
struct StringToContainerConverter;

template <>
struct ContainerToStringConverter<std::vector<std::string>> {
    static bool convert(const std::vector<std::string>& list, std::string& text);
};

// Clears the list first. On a malformed text: false, and the list keeps the
// elements read before the fault.
template <>
struct StringToContainerConverter<std::vector<std::string>> {
    static bool convert(const std::string& text, std::vector<std::string>& list);
};

}

#define QORV_DECLARE_CONVERTER(From, To)                                                      \
    template <>                                                                               \
    struct TypeConverter<From, To> {                                                          \
        static bool convert(const From& from, To& to, const TypeConverterArgs* args) noexcept; \
    };

QORV_DECLARE_CONVERTER(std::string, std::string)
// First character '1', 'T', 't', 'Y' or 'y': true; anything else, or no
// text, false. Always succeeds.
QORV_DECLARE_CONVERTER(std::string, bool)
// The whole text is the number, white space around it allowed.
QORV_DECLARE_CONVERTER(std::string, int)
QORV_DECLARE_CONVERTER(std::string, double)
QORV_DECLARE_CONVERTER(std::string, unsigned int)
QORV_DECLARE_CONVERTER(std::string, unsigned long)
// "HH:MM:SS" today, local time; anything after the seconds is ignored.
QORV_DECLARE_CONVERTER(std::string, RWTime)
// "YYYYMMDD".
QORV_DECLARE_CONVERTER(std::string, RWDate)
// "YYYYMMDD-HH:MM:SS" with an optional ".mmm"; the date alone is midnight,
// the time alone is today.
QORV_DECLARE_CONVERTER(std::string, RWDateTime)
QORV_DECLARE_CONVERTER(std::string, std::vector<std::string>)
QORV_DECLARE_CONVERTER(std::vector<std::string>, std::string)
QORV_DECLARE_CONVERTER(int, std::string)
QORV_DECLARE_CONVERTER(int, bool)
QORV_DECLARE_CONVERTER(int, int)
QORV_DECLARE_CONVERTER(int, double)
QORV_DECLARE_CONVERTER(bool, std::string)
QORV_DECLARE_CONVERTER(bool, bool)
QORV_DECLARE_CONVERTER(bool, int)
QORV_DECLARE_CONVERTER(bool, double)
QORV_DECLARE_CONVERTER(unsigned long, std::string)

#undef QORV_DECLARE_CONVERTER

} // namespace qorv
