#pragma once
// The ordered text arguments of one administration command; the command
// name travels beside the list.
#include <string>
#include <vector>

class QVAdminCommandArgList : public std::vector<std::string> {
public:
    using base_vector_type = std::vector<std::string>;

    QVAdminCommandArgList() = default;
    explicit QVAdminCommandArgList(size_type n) : base_vector_type(n) {}
    QVAdminCommandArgList(size_type n, const std::string& value) : base_vector_type(n, value) {}
    QVAdminCommandArgList(std::initializer_list<std::string> args) : base_vector_type(args) {}

    // Every argument followed by the separator, the last one included.
    std::string asString(const std::string& separator) const
    {
        std::string out;
        for (const std::string& a : *this) {
            out += a;
            out += separator;
        }
        return out;
    }
};
