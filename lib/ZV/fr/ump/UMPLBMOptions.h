#pragma once
// An ordered list of bus option pairs (name, value), handed to the bus in
// list order.
#include <utility>
#include <vector>

#include <rw/RWCString.h>

namespace kre::router::vumo {

class UMPLBMOptions {
public:
    using Option = std::pair<RWCString, RWCString>;
    using List = std::vector<Option>;
    using const_iterator = List::const_iterator;

    UMPLBMOptions() = default;
    UMPLBMOptions(const UMPLBMOptions&) = default;
    UMPLBMOptions& operator=(const UMPLBMOptions&) = default;

    const_iterator begin() const noexcept { return _options.begin(); }
    const_iterator end() const noexcept { return _options.end(); }
    size_t size() const noexcept { return _options.size(); }
    bool empty() const noexcept { return _options.empty(); }

    // The value of the first pair of that name (compared byte for byte);
    // false, `value` untouched, when there is none.
    bool get(const RWCString& name, RWCString& value) const;

    // Without overwrite the pair goes at the end, even when the name is there
    // already. With overwrite the first pair of that name takes the value and
    // later pairs of the name are dropped, so that what get() answers is what
    // the bus ends up with; a new name goes at the end.
    void insert(const RWCString& name, const RWCString& value, bool overwrite);

    // One Debug record: "options of " + title, a line of "=", then a line
    // "\t" + name + " : " + value per pair.
    void dumpOptions(const RWCString& title) const;

private:
    List _options;
};

} // namespace kre::router::vumo
