#include <app/base/AdminOptions.h>

#include <cctype>
#include <string>

namespace kre::app::core::admin {

namespace {

bool isLongFormChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool isLongForm(const std::string& text)
{
    if (text.empty() || !std::isalnum(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text)
        if (!isLongFormChar(c)) return false;
    return true;
}

bool isShortForm(const std::string& text)
{
    return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

std::string braced(const RWCString& name) { return "{" + name.std() + "}"; }

} // namespace

OptionName::OptionName(const RWCString& text)
{
    const std::string& s = text.std();
    const size_t comma = s.find(',');
    if (comma == std::string::npos) {
        _valid = isLongForm(s);
        if (_valid) _long_form = s;
        return;
    }
    const std::string shortForm = s.substr(0, comma);
    const std::string longForm = s.substr(comma + 1);
    _valid = isShortForm(shortForm) && isLongForm(longForm);
    if (!_valid) return;
    _has_short_form = true;
    _short_form = shortForm;
    _long_form = longForm;
}

RWCString OptionName::forms(const char* separator) const
{
    std::string out;
    if (_has_short_form) out += "-" + _short_form.std() + separator;
    out += "--" + _long_form.std();
    return RWCString(out);
}

RWCString OptionName::format_description(const RWCString& description, flag::is_one isFlag,
                                         multiple::can_have multiple, positional::can_be positional,
                                         optional::presence presence) const
{
    std::string line = "  " + forms(", ").std();
    if (isFlag == flag::yes) {
        line += "  ";
    } else {
        line += " <value>  ";
    }
    line += description.std();
    std::string properties;
    auto add = [&properties](const char* p) {
        if (!properties.empty()) properties += ", ";
        properties += p;
    };
    if (presence == optional::no) add("mandatory");
    if (multiple == multiple::yes) add("repeatable");
    if (positional == positional::yes) add("positional");
    if (!properties.empty()) line += " (" + properties + ")";
    return RWCString(line);
}

AdminOptions::AdminOptions(const RWCString& adminName)
    : _admin_name(adminName), _usage(RWCString("Usage: " + adminName.std()))
{
}

bool AdminOptions::addFlag(const RWCString& name, const RWCString& description)
{
    const OptionName option(name);
    if (!option.is_valid() || _validations.count(option.get_long_form())) return false;
    // A flag has no value to validate.
    _validations[option.get_long_form()] = val();
    if (option.has_short_form()) _short_forms[option.get_short_form()] = option.get_long_form();
    _opt_flags.insert(option.get_long_form());
    addUsageDetails(option, description, RWCString(), flag::yes, multiple::no, positional::no, optional::yes);
    return true;
}

void AdminOptions::addUsageDetails(const OptionName& name, const RWCString& description,
                                   const RWCString& defaultValue, flag::is_one isFlag,
                                   multiple::can_have multiple, positional::can_be positional,
                                   optional::presence presence)
{
    std::string entry = name.forms("|").std();
    if (isFlag != flag::yes) entry += " <value>";
    if (multiple == multiple::yes) entry += " ...";
    if (presence == optional::yes) entry = "[" + entry + "]";
    _usage += (" " + entry).c_str();

    std::string line = name.format_description(description, isFlag, multiple, positional, presence).std();
    if (!defaultValue.isNull()) line += " (default: " + defaultValue.std() + ")";
    _details += (line + "\n").c_str();
}

void AdminOptions::addConstraint(Node* constraint)
{
    if (constraint) _constraints.push_back(constraint);
}

bool AdminOptions::getLongForm(const RWCString& name, RWCString& longForm) const
{
    if (_validations.count(name)) {
        longForm = name;
        return true;
    }
    auto it = _short_forms.find(name);
    if (it == _short_forms.end()) return false;
    longForm = it->second;
    return true;
}

bool AdminOptions::hasOption(const RWCString& name) const
{
    RWCString longForm;
    return getLongForm(name, longForm);
}

bool AdminOptions::isFlag(const RWCString& name) const
{
    RWCString longForm;
    return getLongForm(name, longForm) && _opt_flags.count(longForm);
}

bool AdminOptions::canHaveMultipleValues(const RWCString& name) const
{
    RWCString longForm;
    return getLongForm(name, longForm) && _multiple_values.count(longForm);
}

bool AdminOptions::getPositionalOptionAtIndex(int index, RWCString& longForm) const
{
    if (index < 0 || static_cast<size_t>(index) >= _positional_options.size()) return false;
    longForm = _positional_options[static_cast<size_t>(index)];
    return true;
}

bool AdminOptions::validate(const RWCString& name, const RWCString& value, RWCString& error) const
{
    RWCString longForm;
    if (!getLongForm(name, longForm)) {
        error = RWCString("Unknown option " + braced(name));
        return false;
    }
    const val& validator = _validations.find(longForm)->second;
    return !validator || validator->validate(value, error);
}

bool AdminArgs::is_an_option(const RWCString& word, RWCString& name)
{
    const std::string& w = word.std();
    if (w.size() > 2 && w[0] == '-' && w[1] == '-') {
        name = RWCString(w.substr(2));
        return true;
    }
    if (w.size() > 1 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]))) {
        name = RWCString(w.substr(1));
        return true;
    }
    return false;
}

bool AdminArgs::parse(const QVAdminCommandArgList& args, RWCString& error)
{
    _values.clear();
    _m_values.clear();
    if (_parse(args, error)) return true;
    _values.clear();
    _m_values.clear();
    return false;
}

bool AdminArgs::_store(const RWCString& longForm, const RWCString& value, RWCString& error)
{
    RWCString why;
    if (!_options->validate(longForm, value, why)) {
        error = RWCString("Invalid value " + braced(value) + " for option " + braced(longForm) + ": " + why.std());
        return false;
    }
    if (_options->canHaveMultipleValues(longForm)) {
        _m_values[longForm].push_back(value);
        return true;
    }
    if (!_values.emplace(longForm, value).second) {
        error = RWCString("Option " + braced(longForm) + " given more than once");
        return false;
    }
    return true;
}

bool AdminArgs::_parse(const QVAdminCommandArgList& args, RWCString& error)
{
    if (!_options) {
        if (args.empty()) return true;
        error = "No options declared";
        return false;
    }
    size_t nextPositional = 0;
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const RWCString word(args[i]);
        RWCString name;
        if (!onlyPositional && word == "--") {
            onlyPositional = true;
            continue;
        }
        if (onlyPositional || !is_an_option(word, name)) {
            RWCString longForm;
            while (_options->getPositionalOptionAtIndex(static_cast<int>(nextPositional), longForm) &&
                   hasOption(longForm))
                ++nextPositional;
            if (!_options->getPositionalOptionAtIndex(static_cast<int>(nextPositional), longForm)) {
                error = RWCString("Unexpected argument " + braced(word));
                return false;
            }
            ++nextPositional;
            if (!_store(longForm, word, error)) return false;
            continue;
        }
        RWCString value;
        bool hasValue = false;
        const size_t equals = name.std().find('=');
        if (equals != std::string::npos) {
            value = RWCString(name.std().substr(equals + 1));
            name = RWCString(name.std().substr(0, equals));
            hasValue = true;
        }
        if (_asksForHelp(name)) {
            _values["help"] = RWCString();
            return true;
        }
        RWCString longForm;
        if (!_options->getLongForm(name, longForm)) {
            error = RWCString("Unknown option " + braced(name));
            return false;
        }
        if (_options->isFlag(longForm)) {
            if (hasValue) {
                error = RWCString("Option " + braced(longForm) + " takes no value");
                return false;
            }
            _values[longForm] = RWCString();
            continue;
        }
        if (!hasValue) {
            if (i + 1 == args.size()) {
                error = RWCString("Option " + braced(longForm) + " needs a value");
                return false;
            }
            value = RWCString(args[++i]);
        }
        if (!_store(longForm, value, error)) return false;
        // "--mdSymbol A B": a repeatable option given by its own word takes
        // the words after its value too, up to the next option.
        if (!hasValue && _options->canHaveMultipleValues(longForm)) {
            RWCString next;
            while (i + 1 < args.size() && RWCString(args[i + 1]) != "--" && !is_an_option(RWCString(args[i + 1]), next))
                if (!_store(longForm, RWCString(args[++i]), error)) return false;
        }
    }
    std::set<RWCString> given;
    for (const auto& v : _values) given.insert(v.first);
    for (const auto& v : _m_values) given.insert(v.first);
    for (const RWCString& mandatory : _options->_mandatory_options) {
        if (!given.count(mandatory)) {
            error = RWCString("Missing mandatory option " + braced(mandatory));
            return false;
        }
    }
    for (const Node& constraint : _options->_constraints) {
        if (!constraint.eval(given)) {
            error = RWCString("Options do not satisfy " + braced(constraint.toString()));
            return false;
        }
    }
    return true;
}

bool AdminArgs::_asksForHelp(const RWCString& name) const
{
    if (_options->hasOption("help")) return false;
    return name == "help" || (name == "h" && !_options->hasOption("h"));
}

bool AdminArgs::isHelp() const
{
    return _values.count("help") && !(_options && _options->hasOption("help"));
}

bool AdminArgs::getFlag(const RWCString& name) const
{
    RWCString longForm;
    return _options && _options->getLongForm(name, longForm) && _options->isFlag(longForm) &&
           _values.count(longForm);
}

bool AdminArgs::hasOption(const RWCString& name) const { return _values.count(name) || _m_values.count(name); }

} // namespace kre::app::core::admin
