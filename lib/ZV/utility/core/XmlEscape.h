#pragma once
// Text made safe inside XML element content and attribute values: the five
// markup characters as entities, tab, line feed and carriage return as
// character references (so attribute values keep them), other control bytes,
// which XML 1.0 cannot carry, as U+FFFD.
#include <string>

namespace kre::utility {

void appendXmlEscaped(std::string& out, const std::string& text);
std::string xmlEscaped(const std::string& text);

}
