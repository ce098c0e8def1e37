#include <ZV/fr/ump/UMPLBMOptions.h>

#include <algorithm>
#include <string>

#include <toolkit/QVLog.h>

namespace kre::router::vumo {

bool UMPLBMOptions::get(const RWCString& name, RWCString& value) const
{
    for (const Option& o : _options) {
        if (o.first == name) {
            value = o.second;
            return true;
        }
    }
    return false;
}

void UMPLBMOptions::insert(const RWCString& name, const RWCString& value, bool overwrite)
{
    if (overwrite) {
        auto first = std::find_if(_options.begin(), _options.end(), [&](const Option& o) { return o.first == name; });
        if (first != _options.end()) {
            first->second = value;
            _options.erase(std::remove_if(first + 1, _options.end(), [&](const Option& o) { return o.first == name; }),
                           _options.end());
            return;
        }
    }
    _options.emplace_back(name, value);
}

void UMPLBMOptions::dumpOptions(const RWCString& title) const
{
    const std::string head = "options of " + title.std();
    std::string text = head + "\n" + std::string(head.size(), '=');
    for (const Option& o : _options) text += "\n\t" + o.first.std() + " : " + o.second.std();
    QV_LOG(QVLog::Debug) << text << QVLog::send;
}

} // namespace kre::router::vumo
