#pragma once
// Criteria on tag values: alternatives of conjunctions of conditions, each
// condition a tag, a comparison and a value, e.g. "38>50;7201=TRVN|54=1" with
// "|" between alternatives, ";" between conditions and "=" for equality.
//
// Comparisons: the equality delimiter (text equal), "!=" (text differs),
// ">=", "<=", ">", "<" (both sides read as numbers; a value that is not a
// number does not hold). A condition on a tag without a value never holds.
//
// Criteria texts are typed by operators: a text that does not parse leaves
// the expression invalid with the reason in error(), and an invalid
// expression matches nothing. An expression is immutable once set, so any
// number of threads may match it at once.
#include <memory>
#include <string>
#include <vector>

namespace kre::utility {

class TagValueCriteria {
public:
    enum Enum { Invalid = -1, Equal = 0, NotEqual = 1, GreaterEqual = 2, LessEqual = 3, Greater = 4, Less = 5 };

    TagValueCriteria() = default;
    // The value of a numeric comparison is read at once (see value()).
    TagValueCriteria(Enum type, const std::string& tag, const std::string& value);

    // The operator text of a comparison; "=" for Equal, "" for Invalid.
    static const char* symbol(Enum type) noexcept;
    static bool isNumeric(Enum type) noexcept { return type >= GreaterEqual && type <= Less; }

    // Sets the value; false when the comparison is numeric and the text is
    // not a finite number (the condition then never holds).
    bool value(const std::string& text);

    const std::string& tag() const noexcept { return _tag; }
    const std::string& value() const noexcept { return _value; }
    Enum type() const noexcept { return _type; }

    // False for a numeric comparison whose value is not a number.
    bool isUsable() const noexcept { return !isNumeric(_type) || _hasNumber; }

    // Whether a tag's value satisfies the condition.
    bool holds(const std::string& actual) const;

private:
    std::string _tag;
    std::string _value;
    double _number = 0;
    bool _hasNumber = false;
    Enum _type = Invalid;
};

class TagValueCriteriaExpr {
public:
    using CriteriaPtr = std::shared_ptr<const TagValueCriteria>;
    using CriteriaList = std::vector<CriteriaPtr>;
    using CriteriaListPtr = std::shared_ptr<const CriteriaList>;
    using Alternatives = std::vector<CriteriaListPtr>;

    TagValueCriteriaExpr() = default;

    // Parses `criteria`, replacing what the expression held. Empty pieces
    // (";;", a trailing ";" or "|") are skipped; a text without any
    // condition, or with a condition that does not parse, leaves the
    // expression invalid. Returns isValid().
    bool set(const std::string& criteria, const std::string& orDelimiter, const std::string& andDelimiter,
             const std::string& tagDelimiter);

    bool isValid() const noexcept { return _valid; }
    // Why the last set() refused its text; empty when it was accepted.
    const std::string& error() const noexcept { return _error; }
    // The text given to the last set().
    const std::string& text() const noexcept { return _text; }
    const Alternatives& alternatives() const noexcept { return _alternatives; }

    // True when every condition of at least one alternative holds; `getter`
    // is called as getter(const std::string& tag, std::string& value) and
    // returns whether the tag has a value. An invalid expression never matches.
    template <class Getter>
    bool match(Getter&& getter) const
    {
        if (!_valid) return false;
        std::string value;
        for (const CriteriaListPtr& alternative : _alternatives) {
            bool all = true;
            for (const CriteriaPtr& c : *alternative) {
                value.clear();
                if (!getter(c->tag(), value) || !c->holds(value)) {
                    all = false;
                    break;
                }
            }
            if (all) return true;
        }
        return false;
    }

    // One condition with any comparison, `equalDelimiter` standing for
    // Equal. False (criteria unchanged) when the text holds no comparison,
    // no tag or no value. A numeric comparison with a value that is not a
    // number parses (set() refuses it: see TagValueCriteria::isUsable).
    bool parseCriteria(const std::string& criterion, const std::string& equalDelimiter,
                       TagValueCriteria& criteria) const;
    // The condition split at the first `delimiter` into tag and value, with
    // the given comparison; false (criteria unchanged) as parseCriteria.
    bool setCriteria(const std::string& criterion, TagValueCriteria::Enum type, const std::string& delimiter,
                     TagValueCriteria& criteria) const;

    // Makes the expression match nothing, error() giving the reason; for
    // criteria that parse but that their user knows to be unusable.
    // Returns false.
    bool refuse(std::string reason);

private:

    Alternatives _alternatives;
    std::string _text;
    std::string _error;
    bool _valid = false;
};

}
