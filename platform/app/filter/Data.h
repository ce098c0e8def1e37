#pragma once
// The filter data of one key: attribute names with their latest texts.
#include <map>
#include <string>

#include <QVBase/QVHashSet.h>

namespace kre::app::filter {

// A set of attribute names.
using AttributeSet = QVHashSet<std::string>;
using Attributes = AttributeSet;

class Data {
public:
    // Empty when the attribute has no text.
    const std::string& latestData(const std::string& name) const;
    bool has(const std::string& name) const { return _values.count(name) != 0; }
    void set(const std::string& name, const std::string& text) { _values[name] = text; }
    bool empty() const noexcept { return _values.empty(); }
    size_t size() const noexcept { return _values.size(); }
    const std::map<std::string, std::string>& values() const noexcept { return _values; }

    // The attributes of the selection (all of them for an empty one) that
    // the record holds, in name order: "name=text " each.
    std::string toString(const Attributes& selection) const;
    // The record reduced to the selection (unchanged for an empty one).
    Data selected(const Attributes& selection) const;

private:
    std::map<std::string, std::string> _values;
};

} // namespace kre::app::filter
