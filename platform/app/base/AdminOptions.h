#pragma once
// Option declarations of administration commands and the parsed arguments
// of one request. One AdminOptions per command, filled while its owner is
// set up and only read afterwards; one AdminArgs per request.
//
// The typed members (addOption<T>, addMultipleOptions<T>, getValue<T>,
// getMultipleValues<T>) and the value validators are defined in
// <kre/kreApp/core/AdminOptions.h>, which is the header commands include.
//
// Request syntax: "--name value", "--name=value", "-n value", "-n=value";
// a flag takes no value; a repeatable option named by its own word takes
// the words that follow its value too, up to the next option ("--mdSymbol
// A B"); other words fill the positional options in the
// order of their declaration, skipping those already given by name; after
// "--" every word is positional. "-h" or "--help" asks for help unless the
// command declares that form itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <boost/ptr_container/ptr_vector.hpp>
#include <boost/shared_ptr.hpp>

#include <QVTools/QVAdminCommandArgList.h>
#include <rw/RWCString.h>

namespace kre::app::core::admin {

namespace flag {
enum is_one : std::int32_t { no = 0, yes = 1 };
}
namespace multiple {
enum can_have : std::int32_t { no = 0, yes = 1 };
}
namespace positional {
enum can_be : std::int32_t { no = 0, yes = 1 };
}
namespace optional {
// yes: the option may be left out; no: it is mandatory.
enum presence : std::int32_t { no = 0, yes = 1 };
}

// "l,level" (a one-character short form and a long form) or "level". A long
// form is letters, digits, '_' and '-', starting with a letter or a digit.
class OptionName {
public:
    explicit OptionName(const RWCString& text);

    // One line of the command's details: "-l, --level <value>  description"
    // and the option's properties in parentheses.
    RWCString format_description(const RWCString& description, flag::is_one isFlag, multiple::can_have multiple,
                                 positional::can_be positional, optional::presence presence) const;

    const RWCString& get_long_form() const noexcept { return _long_form; }
    const RWCString& get_short_form() const noexcept { return _short_form; }
    bool has_short_form() const noexcept { return _has_short_form; }
    bool is_valid() const noexcept { return _valid; }

    // "-l|--level" or "--level".
    RWCString forms(const char* separator) const;

private:
    bool _valid = false;
    bool _has_short_form = false;
    RWCString _short_form;
    RWCString _long_form;
};

class Validator {
public:
    virtual bool validate(const RWCString& value, RWCString& error) const = 0;
    virtual ~Validator() = default;
};

// A constraint on the options given in one request. The base is a leaf that
// holds when the option named by `value` was given; operators derive and
// combine their `left` and `right` operands, which the node owns.
class Node {
public:
    explicit Node(const RWCString& value_, Node* left_ = nullptr, Node* right_ = nullptr)
        : left(left_), right(right_), value(value_)
    {
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // `given` holds the long forms of the options of the request.
    virtual bool eval(const std::set<RWCString>& given) const { return given.count(value) != 0; }
    virtual RWCString toString() const { return value; }
    virtual ~Node()
    {
        delete left;
        delete right;
    }

    Node* left;
    Node* right;
    RWCString value;
};

class AdminArgs;

class AdminOptions {
public:
    using val = boost::shared_ptr<Validator>;

    explicit AdminOptions(const RWCString& adminName);
    AdminOptions(const AdminOptions&) = delete;
    AdminOptions& operator=(const AdminOptions&) = delete;

    // False, and nothing recorded, for a malformed name and for a long form
    // declared before.
    template <class T>
    bool addOption(const RWCString& name, const RWCString& description, optional::presence presence,
                   positional::can_be positional);
    template <class T>
    bool addMultipleOptions(const RWCString& name, const RWCString& description, optional::presence presence);
    // A flag is optional and takes no value.
    bool addFlag(const RWCString& name, const RWCString& description);

    // Adds the option to the usage line and its line to the details; a
    // non-empty `defaultValue` is shown in the details.
    void addUsageDetails(const OptionName& name, const RWCString& description, const RWCString& defaultValue,
                         flag::is_one isFlag, multiple::can_have multiple, positional::can_be positional,
                         optional::presence presence);

    // The object owns the constraint; a null one is ignored.
    void addConstraint(Node* constraint);

    // "Usage: <command>" followed by one entry per option, optional ones in
    // brackets, repeatable ones followed by "...".
    const RWCString& usage() const noexcept { return _usage; }
    // One line per option, as OptionName::format_description writes it.
    const RWCString& details() const noexcept { return _details; }
    const RWCString& adminName() const noexcept { return _admin_name; }

    // `name` is a long or a short form.
    bool getLongForm(const RWCString& name, RWCString& longForm) const;
    bool hasOption(const RWCString& name) const;
    bool isFlag(const RWCString& name) const;
    bool canHaveMultipleValues(const RWCString& name) const;
    bool getPositionalOptionAtIndex(int index, RWCString& longForm) const;
    // False with a text in `error` for an undeclared option or a value that
    // its validator refuses.
    bool validate(const RWCString& name, const RWCString& value, RWCString& error) const;

private:
    friend class AdminArgs;

    template <class T>
    bool _add_option(const OptionName& name, const RWCString& description, positional::can_be positional,
                     optional::presence presence);

    std::set<RWCString> _mandatory_options;
    boost::ptr_vector<Node> _constraints;
    std::map<RWCString, val> _validations;
    std::map<RWCString, RWCString> _short_forms;
    std::set<RWCString> _opt_flags;
    std::set<RWCString> _multiple_values;
    std::vector<RWCString> _positional_options;
    RWCString _admin_name;
    RWCString _usage;
    RWCString _details;
};

class AdminArgs {
public:
    // The declarations are not owned and must outlive the object.
    explicit AdminArgs(const AdminOptions* options) : _options(options) {}

    // Reads the request's words against the declarations. False for a request
    // that does not parse, with the reason in `error`; nothing is kept then.
    bool parse(const QVAdminCommandArgList& args, RWCString& error);

    bool isHelp() const;
    // `name` is a long or a short form.
    bool getFlag(const RWCString& name) const;
    // By long form. False when the option was not given or its text does not
    // convert to T.
    template <class T>
    bool getValue(const RWCString& name, T& out) const;
    // Appends to `out`; true when at least one value was appended.
    template <class T>
    bool getMultipleValues(const RWCString& name, std::vector<T>& out) const;

    // By long form: the option was given in the request.
    bool hasOption(const RWCString& name) const;
    size_t numberOfOptionsSet() const noexcept { return _values.size() + _m_values.size(); }
    const AdminOptions* getAdminOptions() const noexcept { return _options; }

    // "--name..." or "-x..." (x a letter): true, with the text after the
    // dashes in `name`.
    static bool is_an_option(const RWCString& word, RWCString& name);

private:
    bool _parse(const QVAdminCommandArgList& args, RWCString& error);
    bool _asksForHelp(const RWCString& name) const;
    bool _store(const RWCString& longForm, const RWCString& value, RWCString& error);

    std::map<RWCString, RWCString> _values;
    std::map<RWCString, std::vector<RWCString>> _m_values;
    const AdminOptions* _options;
};

} // namespace kre::app::core::admin
