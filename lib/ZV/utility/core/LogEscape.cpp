#include <ZV/utility/core/LogEscape.h>

namespace kre::utility {

std::string escapeForLog(const char* data, size_t len)
{
    static const char hex[] = "0123456789ABCDEF";
    const size_t shown = len < LogEscapeLimit ? len : LogEscapeLimit;
    std::string out;
    out.reserve(shown + 32);
    for (size_t i = 0; i < shown; ++i) {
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
    if (shown < len) out += "... (" + std::to_string(len) + " bytes)";
    return out;
}

} // namespace kre::utility
