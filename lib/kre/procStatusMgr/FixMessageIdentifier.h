#pragma once
// The alert identifier of one FIX message: its secondary key is a tag of the
// message (an order's id), and the alert's user data gets the chosen tags of
// the message under their FIX names, with a reference message's differing
// values beside them.
//
// The identifier refers to the message, the tag set and the reference
// message; they must outlive it (build, publish and drop it in one block).
// Header-only: users link the alert service (platform_app_base) and the FIX
// library's tag table (platform_fix).
#include <app/base/ProcAlert.h>
#include <fix/ZVFixTagTable.h>

#include <boost/optional.hpp>

#include <string>

namespace kre::app::proc::alert {

template <class Fix>
class FixMessageIdentifier : public Identifier {
public:
    FixMessageIdentifier(const std::string& componentName, const std::string& issueName, const std::string& monDesc,
                         const std::string& docLink, const Fix& fix,
                         boost::optional<const FixMessageTagSet&> tagSet = boost::none,
                         boost::optional<const Fix&> refFix = boost::none, int tagForSecondaryKey = OrderUUId)
        : Identifier(componentName, issueName, monDesc, docLink, NULL_DATA),
          _fix(fix),
          _tagSet(tagSet),
          _refFix(refFix),
          _tagForSecondaryKey(tagForSecondaryKey)
    {
        setSecondaryKey(secondaryKeyOf(fix, tagForSecondaryKey));
    }

    int tagForSecondaryKey() const noexcept { return _tagForSecondaryKey; }

    void enrichAlertInfo(Message& message) const override
    {
        if (_tagSet)
            for (int tag : *_tagSet) setUserData(message, tag);
        Identifier::enrichAlertInfo(message);
    }

    // The message's text of the tag (NULL_DATA when absent) under the tag's
    // FIX name; a reference message holding another text adds "(<text>)".
    void setUserData(Message& message, int tag) const
    {
        std::string fixValue;
        if (!_fix.getPair(tag, fixValue)) fixValue = NULL_DATA;
        std::string refValue;
        if (_refFix && _refFix->getPair(tag, refValue) && refValue != fixValue) fixValue += "(" + refValue + ")";
        message.userData(tagName(tag), fixValue);
    }

    // The order's id: the tag's text; for ClOrdID or OrderUUId missing, the
    // first of OrderUUId and ClOrdID the message holds, else NULL_DATA; for
    // another tag missing, the empty text.
    static std::string secondaryKeyOf(const Fix& fix, int tag)
    {
        std::string key;
        if (fix.getPair(tag, key)) return key;
        if (tag != ClOrdID && tag != OrderUUId) return std::string();
        if (fix.getPair(OrderUUId, key) || fix.getPair(ClOrdID, key)) return key;
        return NULL_DATA;
    }

    // The FIX library's name of the tag; its number when the library has none.
    static std::string tagName(int tag)
    {
        const char* name = ZVFixTagBase::lookupEntry(tag)._stringValue;
        return name && *name ? std::string(name) : std::to_string(tag);
    }

private:
    static constexpr int ClOrdID = 11;
    static constexpr int OrderUUId = 10914;

    const Fix& _fix;
    boost::optional<const FixMessageTagSet&> _tagSet;
    boost::optional<const Fix&> _refFix;
    int _tagForSecondaryKey;
};

} // namespace kre::app::proc::alert
