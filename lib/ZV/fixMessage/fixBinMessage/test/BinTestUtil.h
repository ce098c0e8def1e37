#pragma once
// Small helpers of the binary FIX tests.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace bfixtest {

inline std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

inline const std::string& prefix()
{
    static const std::string p = bytes({0x0C, 0xB1, 0xC5, 0xF1, 0x02, 0x00, 0x01, 0x00});
    return p;
}

inline std::string hex(const std::string& s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// The main buffer's pairs (prefix excluded).
inline std::string mainPairs(const kre::fix::bin::TagValueGroup& g)
{
    return std::string(g.getBuffer() + 8, g.getBuffSize() - 8);
}

// The whole logical message: main buffer, then the extra buffers in order.
inline std::string message(const kre::fix::bin::TagValueGroup& g)
{
    std::string s(g.getBuffer(), g.getBuffSize());
    for (const auto& e : g.getExtraBuffers()) s.append(e.first, e.second);
    return s;
}

}
