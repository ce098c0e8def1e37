#pragma once
// A payload of unknown content made fit for one log line: the FIX pair
// separator (SOH) as ";", every other control or non-ASCII byte as "\xHH",
// at most `limit` bytes shown, then the whole length: " (" n " bytes)".
#include <cstddef>
#include <string>

namespace kre::utility {

std::string printableText(const char* data, std::size_t length, std::size_t limit = 2048);

}
