#pragma once
// What the engine's process tests and its benchmark do with the sample
// configuration (config/): read a file, and change every occurrence of a
// text in it.
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace zarnengine::testsupport {

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces every occurrence; how many there were.
inline size_t replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size(), ++n)
        text.replace(at, from.size(), to);
    return n;
}

}
