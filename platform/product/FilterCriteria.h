#pragma once
// Product search criteria: each criterion tests one attribute of a product
// record; a criteria list matches a product that meets all of them.
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include <QVBase/QVManagedPointer.h>
#include <product/AttributeEnumTraits.h>
#include <product/Data.h>
#include <product/SecurityIdType.h>
#include <rw/RWCString.h>

namespace kre::product {

// The product service's remote search request: one entry per criterion.
struct ProductRequest {
    struct Criterion {
        std::string attribute;
        std::string op;
        std::string value;
    };
    std::vector<Criterion> criteria;
};

class FilterCriterion {
public:
    using Ptr = QVManagedPointer<FilterCriterion, QVDefaultRefCountingTraits>;

    virtual ~FilterCriterion() = default;

    virtual bool isValid() const = 0;
    virtual bool match(const Data& product) const = 0;
    virtual void print(std::ostream& out) const = 0;
    // Parameters of the service's stored-procedure search.
    virtual void prepareSPParamString(std::ostream&) const {}
    virtual const AttributeEnum& attribute() const = 0;
    virtual void toXML(std::ostream&) const {}
    // A criterion that names one product identifier gives it here.
    virtual bool extractIdTypeAndIdValue(SecurityIdType&, RWCString&) const { return false; }
    virtual void populateProtoBufCriteria(ProductRequest& request) const = 0;
};

// The attribute's text equals the value, byte for byte.
class StringCriterion : public FilterCriterion {
public:
    StringCriterion(const AttributeEnum& attribute, const std::string& value);

    static Ptr make(const AttributeEnum& attribute, const std::string& value)
    {
        return Ptr(new StringCriterion(attribute, value), QVExplicitInit());
    }

    bool isValid() const override { return _attribute.isValid(); }
    bool match(const Data& product) const override;
    // "<attribute> = <value>"
    void print(std::ostream& out) const override;
    // "@<attribute>='<value>'"
    void prepareSPParamString(std::ostream& out) const override;
    const AttributeEnum& attribute() const override { return _attribute; }
    // <Criterion attribute="<attribute>" op="=" value="<value>"/>
    void toXML(std::ostream& out) const override;
    void populateProtoBufCriteria(ProductRequest& request) const override;

    const std::string& value() const noexcept { return _value; }

private:
    AttributeEnum _attribute;
    std::string _value;
};

// The names the book commands use: the attributes by value (MdExchange is
// 3) and the text criterion.
using Attributes = AttributeEnumTraits::Enum;
using StringFilterCriterion = StringCriterion;

class FilterCriteria {
public:
    using Criteria = std::vector<FilterCriterion::Ptr>;
    using ProductList = std::list<Data::Ptr>;

    void add(const FilterCriterion::Ptr& criterion) { _criteria.push_back(criterion); }
    void add(const FilterCriteria& criteria);
    void clear() { _criteria.clear(); }
    bool empty() const noexcept { return _criteria.empty(); }
    const Criteria& criteria() const noexcept { return _criteria; }

    // Every criterion is valid (an empty list is not).
    bool isValid() const;
    // The product meets every criterion; true for an empty list.
    bool match(const Data& product) const;
    // Removes the products that do not match.
    void filterProducts(ProductList& products) const;
    // Moves the criteria on that attribute behind the others, keeping their order.
    void moveToBackOfCriteria(const AttributeEnum& attribute);
    // The first criterion that names a product identifier.
    bool extractIdTypeAndIdValue(SecurityIdType& type, RWCString& value) const;
    // The criteria's own texts, joined by "," (parameters) or " AND " (print).
    void prepareSPParamString(std::ostream& out) const;
    void print(std::ostream& out) const;
    // <Criteria>...</Criteria>
    void toXML(std::ostream& out) const;
    void populateProtoBufCriteria(ProductRequest& request) const;

private:
    Criteria _criteria;
};

} // namespace kre::product
