#pragma once
// The FIX side of the tag-value matcher: tag values read from binary FIX
// messages, and operator criteria rewritten so that both sides of a
// condition on a time tag meet in the same form.
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/utility/core/TagValueCriteriaExpr.h>
#include <ZV/utility/core/TagValueMatcher.h>

#include <sstream>
#include <string>

namespace kre::pool::OM {

struct FixDataMatcher {
    using SubscriberID = std::string;
    // Messages are groups with a message type; any group will do here.
    using Message = kre::fix::bin::TagValueGroup;

    // The tag number is read as atol reads it (leading blanks, a sign, the
    // digits up to the first other character); a text without digits, or
    // outside the tag range, names no tag and has no value. A time tag's
    // value is normalised (admin::convertZVFixTime); one that does not
    // normalise counts as no value. Reading a group may change it, so one
    // message is matched by one thread at a time.
    static bool getValue(const std::string& tag, std::string& value, const Message* message);

    // The tag number of a criteria tag text, read as getValue reads it.
    static bool tagNumber(const std::string& text, int& tag);
};

// What the rewritten criteria carry between the tag and the value of an
// equality: seven SOH characters, which no operator types, so that a value
// holding "=", ">" or "<" stays one value.
extern const std::string ReplacedEqualDelimiter;

// Rewrites criteria condition by condition: the equality delimiter becomes
// the replacement (when one is given), the values of time tags their
// normalised form; a condition that does not parse is kept as it is (the
// matcher then refuses the whole text).
class TagValueCriteriaExprHelper : public kre::utility::TagValueCriteriaExpr {
public:
    using kre::utility::TagValueCriteriaExpr::parseCriteria;

    // False when some condition names no tag number or holds a time that
    // does not normalise, the first of them in refusal(); the rewrite is
    // complete all the same.
    bool set(const std::string& expression, const std::string& orDelimiter, const std::string& andDelimiter,
             const std::string& equalDelimiter, std::string replaceEqualDelimiter = std::string());

    // One condition: any comparison, the replacement standing for
    // equality; failing that, an equality split at equalDelimiter.
    bool parseCriteria(const std::string& criterion, const std::string& equalDelimiter,
                       kre::utility::TagValueCriteria& criteria, const std::string& replaceEqualDelimiter) const;

    // The rewritten text.
    operator const std::string() const { return _stream.str(); }
    const std::string& refusal() const noexcept { return _refusal; }

private:
    std::ostringstream _stream;
    std::string _refusal;
};

}

// The FIX filter's registration: the criteria rewritten, the matcher's tag
// delimiter then the seven SOH characters, and the rewrite registered under
// the name with an empty identifier. One registration per matcher: a later
// one is read with the replaced delimiter. Criteria that name something
// that is not a tag number, hold a time that does not normalise, or do not
// parse are registered all the same but match nothing (a filter the
// operator gave must not let every order through); the result is then
// false, with a Warning line.
template <>
bool kre::utility::TagValueMatcher<kre::pool::OM::FixDataMatcher>::registerSubscription(const std::string& name,
                                                                                        const std::string& criteria);
