#include <ZV/utility/core/LogEscape.h>

namespace kre::utility {

std::string escapeForLog(const char* data, std::size_t length, std::size_t limit)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::size_t shown = data ? (length < limit ? length : limit) : 0;
    std::string out;
    out.reserve(shown + 24);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == 0x01) {
            out += ';';
        } else if (c < 0x20 || c > 0x7E) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += " (";
    out += std::to_string(length);
    out += " bytes)";
    return out;
}

} // namespace kre::utility
