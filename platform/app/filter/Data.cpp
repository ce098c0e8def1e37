#include <app/filter/Data.h>

namespace kre::app::filter {

const std::string& Data::latestData(const std::string& name) const
{
    static const std::string none;
    auto it = _values.find(name);
    return it == _values.end() ? none : it->second;
}

std::string Data::toString(const Attributes& selection) const
{
    std::string out;
    for (const auto& [name, text] : _values) {
        if (!selection.empty() && selection.find(name) == selection.end()) continue;
        out += name;
        out += '=';
        out += text;
        out += ' ';
    }
    return out;
}

Data Data::selected(const Attributes& selection) const
{
    if (selection.empty()) return *this;
    Data out;
    for (const auto& [name, text] : _values) {
        if (selection.find(name) != selection.end()) out._values.emplace(name, text);
    }
    return out;
}

} // namespace kre::app::filter
