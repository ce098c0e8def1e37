#include "TypeInitializer.h"

#include <toolkit/QVXml.h>

namespace qorv {

namespace QorvInternal {

std::string fieldText(const QVHDOMElement& element)
{
    std::string text;
    std::string named;
    // Read as an attribute name, never as a path: the element cannot point
    // the read anywhere but at its own attributes.
    if (element.getAttribute("valueAttribute", named) && !named.empty()) {
        element.getAttribute(named, text);
        return text;
    }
    element.getValue(text, "");
    if (text.empty()) element.getAttribute("value", text);
    return text;
}

}

namespace ContainerInternal {

bool ContainerInitializer<std::vector<std::string>>::initialize(const QVHDOMElement& element,
                                                               std::vector<std::string>& value)
{
    const std::vector<QVHDOMElementPtr> children = element.getChildElements();
    if (children.empty()) return TypeCategoryInitializer<std::vector<std::string>, TextLikeCategory>::initialize(element, value);
    for (const QVHDOMElementPtr& child : children) value.push_back(QorvInternal::fieldText(*child));
    return true;
}

}

} // namespace qorv
