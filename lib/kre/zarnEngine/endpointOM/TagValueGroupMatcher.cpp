#include <kre/zarnEngine/endpointOM/TagValueGroupMatcher.h>

#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <toolkit/QVLog.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>

namespace kre::pool::OM {

bool FixDataMatcher::tagNumber(const std::string& text, int& tag)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX) return false;
    }
    if (digits == 0 || negative || v == 0) return false;
    tag = static_cast<int>(v);
    return true;
}

bool FixDataMatcher::getValue(const std::string& tag, std::string& value, const Message* message)
{
    int number = 0;
    if (message == nullptr || !tagNumber(tag, number)) return false;
    if (!message->getPair(number, value)) return false;
    if (admin::isTimeTag(number)) return admin::convertZVFixTime(value);
    return true;
}

const std::string ReplacedEqualDelimiter(7, '\x01');

bool TagValueCriteriaExprHelper::parseCriteria(const std::string& criterion, const std::string& equalDelimiter,
                                               kre::utility::TagValueCriteria& criteria,
                                               const std::string& replaceEqualDelimiter) const
{
    return parseCriteria(criterion, replaceEqualDelimiter, criteria) ||
           setCriteria(criterion, kre::utility::TagValueCriteria::Equal, equalDelimiter, criteria);
}

bool TagValueCriteriaExprHelper::set(const std::string& expression, const std::string& orDelimiter,
                                     const std::string& andDelimiter, const std::string& equalDelimiter,
                                     std::string replaceEqualDelimiter)
{
    const std::string replace = replaceEqualDelimiter.empty() ? equalDelimiter : std::move(replaceEqualDelimiter);
    _stream.str(std::string());
    _refusal.clear();
    const auto note = [this](std::string reason) {
        if (_refusal.empty()) _refusal = std::move(reason);
    };
    size_t offset = 0;
    while (offset < expression.size()) {
        const size_t atOr = orDelimiter.empty() ? std::string::npos : expression.find(orDelimiter, offset);
        const size_t atAnd = andDelimiter.empty() ? std::string::npos : expression.find(andDelimiter, offset);
        const size_t end = std::min(std::min(atOr, atAnd), expression.size());
        const std::string criterion = expression.substr(offset, end - offset);

        kre::utility::TagValueCriteria criteria;
        if (!criterion.empty() && parseCriteria(criterion, equalDelimiter, criteria, replace)) {
            int tag = 0;
            if (!FixDataMatcher::tagNumber(criteria.tag(), tag)) {
                note("condition [" + criterion + "] names no tag number");
            } else if (admin::isTimeTag(tag)) {
                std::string time = criteria.value();
                if (admin::convertZVFixTime(time))
                    criteria.value(time);
                else
                    note("condition [" + criterion + "] holds no time that can be read");
            }
            _stream << criteria.tag()
                    << (criteria.type() == kre::utility::TagValueCriteria::Equal
                            ? replace
                            : std::string(kre::utility::TagValueCriteria::symbol(criteria.type())))
                    << criteria.value();
        } else {
            _stream << criterion;
        }
        if (end == expression.size()) break;
        const std::string& delimiter = end == atOr ? orDelimiter : andDelimiter;
        _stream << delimiter;
        offset = end + delimiter.size();
    }
    return _refusal.empty();
}

}

template <>
bool kre::utility::TagValueMatcher<kre::pool::OM::FixDataMatcher>::registerSubscription(const std::string& name,
                                                                                        const std::string& criteria)
{
    kre::pool::OM::TagValueCriteriaExprHelper helper;
    const bool sound = helper.set(criteria, _criteriaORDelimitor, _criteriaANDDelimitor, _criteriaTAGDelimitor,
                                  kre::pool::OM::ReplacedEqualDelimiter);
    _criteriaTAGDelimitor = kre::pool::OM::ReplacedEqualDelimiter;
    const std::string rewritten = helper;

    TagValueCriteriaExpr expr;
    const bool parsed = expr.set(rewritten, _criteriaORDelimitor, _criteriaANDDelimitor, _criteriaTAGDelimitor);
    std::string error;
    if (!sound) {
        error = "criteria [" + criteria + "]: " + helper.refusal();
        expr.refuse(error);
    } else if (!parsed) {
        // The log shows the separator as the operator typed it.
        error = expr.error();
        for (size_t at = 0; (at = error.find(kre::pool::OM::ReplacedEqualDelimiter, at)) != std::string::npos;)
            error.replace(at, kre::pool::OM::ReplacedEqualDelimiter.size(), "=");
    }
    {
        ReadersWriterLock::WriteLockGuard guard(_lock);
        _map.emplace(name, Subscription{std::string(), std::move(expr)});
    }
    if (error.empty()) return true;
    detail::logRefusedCriteria(name, std::string(), error);
    return false;
}
