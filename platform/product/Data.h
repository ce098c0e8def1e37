#pragma once
// One product (security listing) of the product service: attribute texts
// named by the product attribute enumeration, plus the consolidated
// market-data ticker and exchange. Records are shared read-only once the
// service has published them; a change is a new record.
//
// Text form of a record (one line of a product file, see Manager.h):
//
//     <mdSymbol> <name>=<value> <name>=<value> ...
//
// <name> is a product attribute in any letter case ("issueID", "lotSize",
// "MarketPrimaryFlag") or one of "consolidatedMdTick", "consolidatedMdExch".
// A value runs to the next blank and may be empty ("fixExchange="). The
// first word is the record's MdSymbol; no name may be given twice.
#include <map>
#include <string>

#include <QVBase/QVManagedPointer.h>
#include <product/AttributeEnumTraits.h>
#include <rw/RWCString.h>
#include <ZV/utility/core/StringConverter.h>

namespace kre::product {

class Data {
public:
    using Ptr = QVManagedPointer<Data, QVDefaultRefCountingTraits>;

    Data() = default;
    explicit Data(const RWCString& mdSymbol);

    // Parses one record; false with `error` set when the text is not one.
    static bool parse(const std::string& text, Data& out, std::string& error);
    static Ptr make(const Data& data) { return Ptr(new Data(data), QVExplicitInit()); }

    bool hasAttribute(const AttributeEnum& attribute) const;
    // Empty when the record has no such attribute.
    const RWCString& attributeValue(const AttributeEnum& attribute) const;
    // False, changing nothing, for an attribute outside the enumeration.
    bool setAttribute(const AttributeEnum& attribute, const RWCString& text);

    // The attribute's text converted to T; false, leaving `value`, when the
    // record has no such attribute or its text is not a T.
    template <class T>
    bool _deserialize(const AttributeEnum& attribute, T& value) const
    {
        if (!hasAttribute(attribute)) return false;
        const std::string& text = attributeValue(attribute).std();
        return kre::utility::convertFromString(text.data(), static_cast<int>(text.size()), value);
    }

    const RWCString& mdSymbol() const { return attributeValue(AttributeEnumTraits::MdSymbol); }
    const RWCString& mdTick() const { return attributeValue(AttributeEnumTraits::MdTick); }
    const RWCString& mdExchange() const { return attributeValue(AttributeEnumTraits::MdExchange); }
    const RWCString& issueID() const { return attributeValue(AttributeEnumTraits::IssueID); }
    const std::string& marketID() const { return attributeValue(AttributeEnumTraits::MarketID).std(); }
    const RWCString& fixExchange() const { return attributeValue(AttributeEnumTraits::FixExchange); }
    // "Y", "1" or "true" in any letter case.
    bool marketPrimaryFlag() const;
    // The trading unit; the record keeps one for every exchange. 0 when the
    // record has none or its text is not a whole number.
    int lotSize(const RWCString& exchange) const;

    const RWCString& consolidatedMdTick() const { return _consolidatedMdTick; }
    const RWCString& consolidatedMdExch() const { return _consolidatedMdExch; }
    // Ticker "." exchange; empty unless both are known.
    RWCString consolidatedMdSymbol() const;
    void setConsolidated(const RWCString& tick, const RWCString& exch);

    // The text form above, attributes in enumeration order.
    std::string toString() const;

    bool operator==(const Data& other) const = default;

private:
    std::map<int, RWCString> _attributes;
    RWCString _consolidatedMdTick;
    RWCString _consolidatedMdExch;
};

using ProductPtr = Data::Ptr;

} // namespace kre::product
