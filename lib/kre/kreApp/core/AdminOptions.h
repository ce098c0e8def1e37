#pragma once
// Typed option declarations and reads of administration commands, and the
// texts of the framework's runtime commands.
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include <ZV/utility/core/StringConverter.h>
#include <app/base/AdminOptions.h>
#include <rw/RWCString.h>

namespace kre::app::core::admin {

template <class T>
class ValidatorT : public Validator {
public:
    // The converted value is only a test and is dropped.
    bool validate(const RWCString& value, RWCString& error) const override
    {
        T converted;
        const bool ok = kre::utility::convertFromString<T>(value.data(), converted);
        if (!ok) error = "could not convert from string to argument type";
        return ok;
    }
    ~ValidatorT() override = default;
};

template <class T>
bool AdminOptions::_add_option(const OptionName& name, const RWCString&, positional::can_be positional,
                               optional::presence presence)
{
    if (!name.is_valid()) return false;
    const RWCString& longForm = name.get_long_form();
    if (_validations.count(longForm)) return false;
    _validations[longForm] = boost::make_shared<ValidatorT<T>>();
    if (name.has_short_form()) _short_forms[name.get_short_form()] = longForm;
    if (positional == positional::yes) _positional_options.push_back(longForm);
    if (presence == optional::no) _mandatory_options.insert(longForm);
    return true;
}

template <class T>
bool AdminOptions::addOption(const RWCString& name, const RWCString& description, optional::presence presence,
                             positional::can_be positional)
{
    const OptionName option(name);
    const bool added = _add_option<T>(option, description, positional, presence);
    if (added)
        addUsageDetails(option, description, RWCString(), flag::no, multiple::no, positional, presence);
    return added;
}

template <class T>
bool AdminOptions::addMultipleOptions(const RWCString& name, const RWCString& description,
                                      optional::presence presence)
{
    const OptionName option(name);
    const bool added = _add_option<T>(option, description, positional::no, presence);
    if (added) {
        _multiple_values.insert(option.get_long_form());
        addUsageDetails(option, description, RWCString(), flag::no, multiple::yes, positional::no, presence);
    }
    return added;
}

template <class T>
bool AdminArgs::getValue(const RWCString& name, T& out) const
{
    auto it = _values.find(name);
    if (it == _values.end()) return false;
    return kre::utility::convertFromString<T>(it->second.data(), out);
}

template <class T>
bool AdminArgs::getMultipleValues(const RWCString& name, std::vector<T>& out) const
{
    if (!_options || !_options->canHaveMultipleValues(name)) return false;
    auto it = _m_values.find(name);
    if (it == _m_values.end()) return false;
    bool appended = false;
    for (const RWCString& text : it->second) {
        T value;
        if (!kre::utility::convertFromString<T>(text.data(), value)) return false;
        out.push_back(value);
        appended = true;
    }
    return appended;
}

} // namespace kre::app::core::admin

// Texts of the framework's runtime commands. Internal linkage: each unit that
// includes them holds its own copy, built in this order at load.
namespace kre::rt {

namespace header {
const std::vector<std::string> threadInfoHeader{"Context",  "TID",         "CPU(s)",    "NumaNode",
                                                "Priority", "MaxPriority", "Scheduler", "Setup"};
}

const RWCString threadsAdminName("threads");
const RWCString processAdminName("procs");
const RWCString validateAdminName("validate");

const kre::app::core::admin::AdminOptions threadsOptions(threadsAdminName);
const kre::app::core::admin::AdminOptions processOptions(processAdminName);
const kre::app::core::admin::AdminOptions validateOptions(validateAdminName);

} // namespace kre::rt

namespace kre::app::core {

// Time, then month/day/four-digit year, then the zone.
const RWCString HoursMinutesSecondsSlash4Zone("%H:%M:%S %m/%d/%Y %Z");

} // namespace kre::app::core
