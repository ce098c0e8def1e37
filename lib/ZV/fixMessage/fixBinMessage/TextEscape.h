#pragma once
// The visible form of a delimiter inside a value of a log or debug text: a
// backslash, an x and two hexadecimal digits, so that the value cannot pass
// for more fields than it is.
#include <cstddef>
#include <string>

namespace kre::fix::bin {

inline void appendEscaped(std::string& out, const char* text, size_t length, char delim)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != static_cast<unsigned char>(delim)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '\\';
        out += 'x';
        out += Hex[c >> 4];
        out += Hex[c & 0xF];
    }
}

}
