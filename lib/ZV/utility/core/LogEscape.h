#pragma once
// Bytes of a message as a log line shows them: SOH as ";", other control
// bytes and bytes above 0x7E as "\xHH" (two upper-case hex digits), every
// other byte as it is. At most LogEscapeLimit bytes are shown; a longer
// text ends with "... (" and its total length " bytes)".
#include <cstddef>
#include <string>

namespace kre::utility {

constexpr std::size_t LogEscapeLimit = 2048;

std::string escapeForLog(const char* data, size_t len);

} // namespace kre::utility
