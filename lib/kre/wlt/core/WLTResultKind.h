#pragma once
// Readable name of an answer type, for log lines.
#include <string>
#include <typeinfo>

#include <boost/core/demangle.hpp>

namespace WLTInternal {

inline std::string resultKindName(const std::type_info& type)
{
    std::string name = boost::core::demangle(type.name());
    static const std::string longString = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (std::string::size_type at = name.find(longString); at != std::string::npos; at = name.find(longString, at))
        name.replace(at, longString.size(), "std::string");
    for (std::string::size_type at = name.find(" >"); at != std::string::npos; at = name.find(" >", at))
        name.erase(at, 1);
    return name;
}

} // namespace WLTInternal
