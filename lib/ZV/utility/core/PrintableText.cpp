#include <ZV/utility/core/PrintableText.h>

namespace kre::utility {

std::string printableText(const char* data, std::size_t length, std::size_t limit)
{
    static const char Hex[] = "0123456789ABCDEF";
    const std::size_t shown = data == nullptr ? 0 : (length < limit ? length : limit);
    std::string out;
    out.reserve(shown + 24);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == 0x01) {
            out += ';';
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += " (" + std::to_string(length) + " bytes)";
    return out;
}

}
