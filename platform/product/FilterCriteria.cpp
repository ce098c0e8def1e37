#include <product/FilterCriteria.h>

#include <ZV/utility/core/XmlEscape.h>

#include <algorithm>

namespace kre::product {

namespace {

template <class Write>
void joined(const FilterCriteria::Criteria& criteria, std::ostream& out, const char* separator, Write write)
{
    bool first = true;
    for (const auto& criterion : criteria) {
        if (!first) out << separator;
        first = false;
        write(*criterion);
    }
}

} // namespace

StringCriterion::StringCriterion(const AttributeEnum& attribute, const std::string& value)
    : _attribute(attribute), _value(value)
{
}

bool StringCriterion::match(const Data& product) const
{
    return isValid() && product.hasAttribute(_attribute) && product.attributeValue(_attribute).std() == _value;
}

void StringCriterion::print(std::ostream& out) const
{
    out << _attribute.asString() << " = " << _value;
}

void StringCriterion::prepareSPParamString(std::ostream& out) const
{
    // Quotes inside the value are doubled, as the stored procedure reads them.
    out << '@' << _attribute.asString() << "='";
    for (char c : _value) {
        if (c == '\'') out << '\'';
        out << c;
    }
    out << '\'';
}

void StringCriterion::toXML(std::ostream& out) const
{
    out << "<Criterion attribute=\"" << kre::utility::xmlEscaped(_attribute.asString()) << "\" op=\"=\" value=\""
        << kre::utility::xmlEscaped(_value) << "\"/>";
}

void StringCriterion::populateProtoBufCriteria(ProductRequest& request) const
{
    request.criteria.push_back({_attribute.asString(), "=", _value});
}

void FilterCriteria::add(const FilterCriteria& criteria)
{
    _criteria.insert(_criteria.end(), criteria._criteria.begin(), criteria._criteria.end());
}

bool FilterCriteria::isValid() const
{
    if (_criteria.empty()) return false;
    return std::all_of(_criteria.begin(), _criteria.end(), [](const auto& c) { return c && c->isValid(); });
}

bool FilterCriteria::match(const Data& product) const
{
    return std::all_of(_criteria.begin(), _criteria.end(), [&](const auto& c) { return c->match(product); });
}

void FilterCriteria::filterProducts(ProductList& products) const
{
    products.remove_if([this](const Data::Ptr& p) { return !p || !match(*p); });
}

void FilterCriteria::moveToBackOfCriteria(const AttributeEnum& attribute)
{
    std::stable_partition(_criteria.begin(), _criteria.end(),
                          [&](const auto& c) { return !(c->attribute() == attribute); });
}

bool FilterCriteria::extractIdTypeAndIdValue(SecurityIdType& type, RWCString& value) const
{
    for (const auto& criterion : _criteria) {
        if (criterion->extractIdTypeAndIdValue(type, value)) return true;
    }
    return false;
}

void FilterCriteria::prepareSPParamString(std::ostream& out) const
{
    joined(_criteria, out, ",", [&](const FilterCriterion& c) { c.prepareSPParamString(out); });
}

void FilterCriteria::print(std::ostream& out) const
{
    joined(_criteria, out, " AND ", [&](const FilterCriterion& c) { c.print(out); });
}

void FilterCriteria::toXML(std::ostream& out) const
{
    out << "<Criteria>";
    for (const auto& criterion : _criteria) criterion->toXML(out);
    out << "</Criteria>";
}

void FilterCriteria::populateProtoBufCriteria(ProductRequest& request) const
{
    for (const auto& criterion : _criteria) criterion->populateProtoBufCriteria(request);
}

} // namespace kre::product
