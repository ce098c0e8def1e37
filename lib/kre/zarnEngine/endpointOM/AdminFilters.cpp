#include <kre/zarnEngine/endpointOM/AdminFilters.h>

#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>
#include <toolkit/QVLog.h>

#include <exception>

namespace kre::pool::OM::admin {

namespace {

bool textOption(const AdminArgs& args, const std::string& name, std::string& text)
{
    return args.getValue(RWCString(name), text);
}

// A pattern the regular-expression class accepts; false when it throws.
bool compile(const std::string& pattern, std::optional<RWTRegex<char>>& regex)
{
    try {
        regex.emplace(RWCString(pattern));
        return true;
    } catch (const std::exception&) {
        regex.reset();
        return false;
    }
}

void addColumn(Header& header, UniqueCols& uniqueCols, const std::string& key, const std::string& name,
               ColumnType::Enum type)
{
    if (uniqueCols.insert(key).second) header.emplace_back(name, type);
}

}

bool parseProductField(const std::string& text, ProductAttributeEnum& attr, std::string& value, std::string& error)
{
    if (text.empty()) {
        error = "Null product field.";
        return false;
    }
    const size_t equal = text.find('=');
    if (equal == std::string::npos) {
        error = "Incorrect format, should be ProductAttr=Value.";
        return false;
    }
    const std::string name = text.substr(0, equal);
    attr = kre::product::AttributeEnumTraits::caseInsensitiveEnumLookup(name);
    if (!attr.isValid()) {
        error = "Invalid product attribute : " + name;
        return false;
    }
    value = text.substr(equal + 1);
    if (value.empty()) {
        error = "Attribute " + name + " has empty value.";
        return false;
    }
    return true;
}

void PatternLimitNotice::reached(const char* filter, const std::string& pattern) const
{
    if (_logged) return;
    _logged = true;
    QV_LOG(QVLog::Warning) << "Pattern {" << pattern << "} of the " << filter
                           << " filter ran past the match limit; orders it could not decide are not selected"
                           << QVLog::send;
}

bool patternFound(const RWTRegex<char>& regex, const std::string& text, const char* filter,
                  const PatternLimitNotice& notice)
{
    bool limit = false;
    if (regex.index(RWCString(text), nullptr, 0, &limit) != RWTRegex<char>::npos) return true;
    if (limit) notice.reached(filter, regex.pattern().std());
    return false;
}

bool ProductFilter::parse(AdminArgs& args, std::string& error)
{
    std::string text;
    if (textOption(args, ProdAttr, text)) {
        std::string reason;
        if (!parseProductField(text, _prodAttr, _prodAttrVal, reason)) {
            error = "Error parsing product attribute: " + reason;
            return false;
        }
    }
    if (textOption(args, ProdRegex, text)) {
        std::string reason;
        std::string pattern;
        if (!parseProductField(text, _prodRegexAttr, pattern, reason)) {
            error = "Error parsing product regex: " + reason;
            return false;
        }
        if (!compile(pattern, _prodRegex)) {
            // Without its pattern the attribute alone must not make a filter.
            _prodRegexAttr = ProductAttributeEnum();
            error = "Error parsing product regex: invalid regex " + pattern;
            return false;
        }
    }
    if (_prodAttr.isValid() && _prodRegexAttr.isValid()) {
        error = "Error: use either -p(product) or -r(product-regex), not both.";
        return false;
    }
    return true;
}

bool ProductFilter::getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string&) const
{
    const ProductAttributeEnum& attr = _prodAttr.isValid() ? _prodAttr : _prodRegexAttr;
    if (attr.isValid()) addColumn(header, uniqueCols, attr.asString(), attr.asString(), ColumnType::ProductAttr);
    return true;
}

bool StatusFilter::parse(AdminArgs& args, std::string&)
{
    const std::pair<const std::string*, ZVFixOrderStatusTraits::Enum> flags[] = {
        {&New, ZVFixOrderStatusTraits::New},
        {&PartiallyFilled, ZVFixOrderStatusTraits::PartiallyFilled},
        {&PendingNew, ZVFixOrderStatusTraits::PendingNew},
        {&PendingReplace, ZVFixOrderStatusTraits::PendingReplace},
        {&PendingCancel, ZVFixOrderStatusTraits::PendingCancel},
    };
    for (const auto& [name, status] : flags)
        if (args.getFlag(RWCString(*name))) _statusFlags.emplace_back(status);
    _open = args.getFlag(RWCString(Open));
    return true;
}

FixFilter::FixFilter() : _subscription("|", ";", "=") {}

bool FixFilter::parse(AdminArgs& args, std::string&)
{
    if (!textOption(args, Subscription, _subStr)) return true;
    // Refused criteria stay registered and match nothing.
    _subscription.registerSubscription("admin", _subStr);
    return true;
}

bool FixFilter::getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string&) const
{
    size_t from = 0;
    while (from < _subStr.size()) {
        const size_t end = std::min(_subStr.find_first_of(";|", from), _subStr.size());
        const std::string criterion = _subStr.substr(from, end - from);
        const size_t tagBegin = criterion.find_first_not_of("><=!");
        if (tagBegin != std::string::npos) {
            const size_t tagEnd = std::min(criterion.find_first_of("><=!", tagBegin), criterion.size());
            const std::string tag = criterion.substr(tagBegin, tagEnd - tagBegin);
            addColumn(header, uniqueCols, tag, tag, ColumnType::FixTag);
        }
        from = end + 1;
    }
    return true;
}

bool TopicFilter::parse(AdminArgs& args, std::string& error)
{
    textOption(args, Topic, _topic);
    textOption(args, TopicRegex, _topicRegexStr);
    if (!_topicRegexStr.empty() && !compile(_topicRegexStr, _topicRegex)) {
        const std::string pattern = _topicRegexStr;
        _topicRegexStr.clear();
        error = "Error parsing topic regex: invalid regex " + pattern;
        return false;
    }
    if (!_topic.empty() && !_topicRegexStr.empty()) {
        error = "Use either --topic or --topic-regex, not both.";
        return false;
    }
    return true;
}

bool TopicFilter::getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string&) const
{
    if (isValid()) addColumn(header, uniqueCols, "topic", "Topic", ColumnType::Topic);
    return true;
}

bool BucketFilter::parse(AdminArgs& args, std::string&)
{
    textOption(args, Bucket, _bucket);
    return true;
}

bool BucketFilter::getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string&) const
{
    if (isValid()) addColumn(header, uniqueCols, "bucket", "Bucket", ColumnType::Bucket);
    return true;
}

bool SourceFilter::parse(AdminArgs& args, std::string&)
{
    textOption(args, From, _from);
    return true;
}

bool SourceFilter::getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string&) const
{
    if (isValid()) addColumn(header, uniqueCols, "OMOwnerId", "OMOwnerId", ColumnType::OMOwnerId);
    return true;
}

}
