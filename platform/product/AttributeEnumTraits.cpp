#include <product/AttributeEnumTraits.h>

namespace kre::product {

const char* const AttributeEnumTraits::rootElement = "Product";

const std::string& AttributeEnumTraits::xmlRootElementName()
{
    static const std::string name(rootElement);
    return name;
}

void AttributeEnumTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
{
#define KRE_PRODUCT_ATTRIBUTE_NAME(name) map[name] = #name;
    KRE_PRODUCT_ATTRIBUTES(KRE_PRODUCT_ATTRIBUTE_NAME)
#undef KRE_PRODUCT_ATTRIBUTE_NAME
    kre::utility::EnumBase::ignoreCase(map);
}

AttributeEnum AttributeEnumTraits::caseInsensitiveEnumLookup(const std::string& name)
{
    return AttributeEnum(name);
}

} // namespace kre::product

// Registered at load with this unit.
template class kre::utility::EnumT<kre::product::AttributeEnumTraits>;
