#pragma once
// The root element of an XML text, or null when it does not parse.
#include <toolkit/QVXml.h>

#include <string>

namespace kre::pool::OM::test {

inline QVHDOMElementPtr rootOf(const std::string& xml)
{
    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
    return doc ? doc->getRootElement() : QVHDOMElementPtr();
}

} // namespace kre::pool::OM::test
