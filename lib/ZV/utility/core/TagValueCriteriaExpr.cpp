#include <ZV/utility/core/TagValueCriteriaExpr.h>

#include <ZV/utility/core/StringConverter.h>

#include <climits>
#include <cmath>
#include <utility>

namespace kre::utility {

namespace {

// A finite number; NaN would make every comparison false without saying so.
bool readNumber(const std::string& text, double& number)
{
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    double v = 0;
    if (!convertFromString<double>(text.data(), static_cast<int>(text.size()), v) || !std::isfinite(v)) return false;
    number = v;
    return true;
}

struct Operator {
    TagValueCriteria::Enum type;
    size_t at;
    size_t length;
};

// The first comparison in the text; at one position the longest operator
// wins, so ">=" is not read as ">" followed by a value "=...".
bool findOperator(const std::string& text, const std::string& equalDelimiter, Operator& op)
{
    static const std::pair<const char*, TagValueCriteria::Enum> fixed[] = {
        {"!=", TagValueCriteria::NotEqual}, {">=", TagValueCriteria::GreaterEqual},
        {"<=", TagValueCriteria::LessEqual}, {">", TagValueCriteria::Greater},
        {"<", TagValueCriteria::Less}};
    for (size_t i = 0; i < text.size(); ++i) {
        bool found = false;
        if (!equalDelimiter.empty() && text.compare(i, equalDelimiter.size(), equalDelimiter) == 0) {
            op = {TagValueCriteria::Equal, i, equalDelimiter.size()};
            found = true;
        }
        for (const auto& [sym, type] : fixed) {
            const size_t n = std::char_traits<char>::length(sym);
            if (text.compare(i, n, sym) == 0 && (!found || n > op.length)) {
                op = {type, i, n};
                found = true;
            }
        }
        if (found) return true;
    }
    return false;
}

bool split(const std::string& criterion, const Operator& op, TagValueCriteria& criteria, std::string* reason)
{
    const std::string tag = criterion.substr(0, op.at);
    const std::string value = criterion.substr(op.at + op.length);
    if (tag.empty()) {
        if (reason) *reason = "condition [" + criterion + "] names no tag";
        return false;
    }
    if (value.empty()) {
        if (reason) *reason = "condition [" + criterion + "] has no value";
        return false;
    }
    criteria = TagValueCriteria(op.type, tag, value);
    return true;
}

bool parseOne(const std::string& criterion, const std::string& equalDelimiter, TagValueCriteria& criteria,
              std::string* reason)
{
    Operator op{};
    if (!findOperator(criterion, equalDelimiter, op)) {
        if (reason) *reason = "condition [" + criterion + "] has no comparison";
        return false;
    }
    return split(criterion, op, criteria, reason);
}

// Pieces between delimiters, empty ones dropped.
std::vector<std::string> pieces(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find(delimiter, from);
        const size_t end = at == std::string::npos ? text.size() : at;
        if (end > from) out.push_back(text.substr(from, end - from));
        if (at == std::string::npos) break;
        from = at + delimiter.size();
    }
    return out;
}

}

TagValueCriteria::TagValueCriteria(Enum type, const std::string& tag, const std::string& value)
    : _tag(tag), _type(type)
{
    this->value(value);
}

const char* TagValueCriteria::symbol(Enum type) noexcept
{
    switch (type) {
    case Equal: return "=";
    case NotEqual: return "!=";
    case GreaterEqual: return ">=";
    case LessEqual: return "<=";
    case Greater: return ">";
    case Less: return "<";
    default: return "";
    }
}

bool TagValueCriteria::value(const std::string& text)
{
    _value = text;
    _hasNumber = isNumeric(_type) && readNumber(text, _number);
    return !isNumeric(_type) || _hasNumber;
}

bool TagValueCriteria::holds(const std::string& actual) const
{
    switch (_type) {
    case Equal: return actual == _value;
    case NotEqual: return actual != _value;
    default: break;
    }
    double v = 0;
    if (!_hasNumber || !readNumber(actual, v)) return false;
    switch (_type) {
    case GreaterEqual: return v >= _number;
    case LessEqual: return v <= _number;
    case Greater: return v > _number;
    case Less: return v < _number;
    default: return false;
    }
}

bool TagValueCriteriaExpr::refuse(std::string reason)
{
    _alternatives.clear();
    _valid = false;
    _error = std::move(reason);
    return false;
}

bool TagValueCriteriaExpr::set(const std::string& criteria, const std::string& orDelimiter,
                               const std::string& andDelimiter, const std::string& tagDelimiter)
{
    _text = criteria;
    _alternatives.clear();
    _error.clear();
    _valid = false;
    if (orDelimiter.empty() || andDelimiter.empty() || tagDelimiter.empty())
        return refuse("criteria [" + criteria + "]: a delimiter is empty");

    Alternatives alternatives;
    for (const std::string& alternative : pieces(criteria, orDelimiter)) {
        auto list = std::make_shared<CriteriaList>();
        for (const std::string& criterion : pieces(alternative, andDelimiter)) {
            TagValueCriteria c;
            std::string reason;
            if (!parseOne(criterion, tagDelimiter, c, &reason)) return refuse("criteria [" + criteria + "]: " + reason);
            if (!c.isUsable())
                return refuse("criteria [" + criteria + "]: condition [" + criterion + "] compares with [" +
                              c.value() + "], which is not a number");
            list->push_back(std::make_shared<const TagValueCriteria>(std::move(c)));
        }
        // An alternative without conditions would hold for every message.
        if (!list->empty()) alternatives.push_back(std::move(list));
    }
    if (alternatives.empty()) return refuse("criteria [" + criteria + "]: no condition");
    _alternatives = std::move(alternatives);
    _valid = true;
    return true;
}

bool TagValueCriteriaExpr::parseCriteria(const std::string& criterion, const std::string& equalDelimiter,
                                         TagValueCriteria& criteria) const
{
    return parseOne(criterion, equalDelimiter, criteria, nullptr);
}

bool TagValueCriteriaExpr::setCriteria(const std::string& criterion, TagValueCriteria::Enum type,
                                       const std::string& delimiter, TagValueCriteria& criteria) const
{
    if (delimiter.empty() || type == TagValueCriteria::Invalid) return false;
    const size_t at = criterion.find(delimiter);
    if (at == std::string::npos) return false;
    return split(criterion, Operator{type, at, delimiter.size()}, criteria, nullptr);
}

}
