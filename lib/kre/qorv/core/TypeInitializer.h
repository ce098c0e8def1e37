#pragma once
// Filling a field value from the XML element that configures it.
//
// The field's text is the attribute named by the element's "valueAttribute"
// when that is given (even if the named attribute is absent), else the
// element's text content, else its "value" attribute. A list field also takes
// one item per child element, each by the same text rule.
#include <string>
#include <type_traits>

#include <kre/qorv/core/TypeConverterSpecializations.h>

class QVHDOMElement;

namespace qorv {

namespace QorvInternal {

std::string fieldText(const QVHDOMElement& element);

}

// Sets the value from the field text by the rule of its type: a text takes
// it as it is, a flag reads its first character, a record is rebuilt from it.
template <class T, int Category = TypeCategory<T>::value>
struct TypeCategoryInitializer {
    static bool fromText(const std::string& text, T& value) noexcept { return convertType(text, value); }
    static bool initialize(const QVHDOMElement& element, T& value) { return fromText(QorvInternal::fieldText(element), value); }
};

// One element of a list, addressed in place; false when there is none.
template <>
struct TypeCategoryInitializer<std::string*, TextLikeCategory> {
    static bool fromText(const std::string& text, std::string* value) noexcept
    {
        return value != nullptr && convertType(text, *value);
    }
    static bool initialize(const QVHDOMElement& element, std::string* value)
    {
        return value != nullptr && fromText(QorvInternal::fieldText(element), value);
    }
};

// An empty text leaves a number as it was; a text that is not a number is
// refused (false) and leaves it too. A flag follows the text rule of flags.
template <class T>
struct TypeCategoryInitializer<T, ScalarCategory> {
    static bool fromText(const std::string& text, T& value) noexcept
    {
        if constexpr (!std::is_same_v<T, bool>) {
            if (text.empty()) return true;
        }
        return convertType(text, value);
    }
    static bool initialize(const QVHDOMElement& element, T& value) { return fromText(QorvInternal::fieldText(element), value); }
};

namespace ContainerInternal {

template <class Container>
struct ContainerInitializer;

// Child elements append their items after those already in the list; an
// element without children is read as list text, which replaces the list.
template <>
struct ContainerInitializer<std::vector<std::string>> {
    static bool initialize(const QVHDOMElement& element, std::vector<std::string>& value);
};

}

template <class T>
struct TypeCategoryInitializer<T, ContainerCategory> {
    static bool fromText(const std::string& text, T& value) noexcept
    {
        return TypeCategoryInitializer<T, TextLikeCategory>::fromText(text, value);
    }
    static bool initialize(const QVHDOMElement& element, T& value)
    {
        return ContainerInternal::ContainerInitializer<T>::initialize(element, value);
    }
};

} // namespace qorv
