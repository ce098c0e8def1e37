#pragma once
// Received bytes as they may go into a log line: one line, printable, and
// bounded, whatever a sender put on the wire.
#include <cstddef>
#include <string>

namespace kre::utility {

// The first `limit` bytes of data with SOH shown as ";", every other control
// byte and every byte above 0x7E as "\xHH" (two upper-case hex digits), then
// " (" the total length " bytes)". A null data with a length is taken as no
// bytes.
std::string escapeForLog(const char* data, std::size_t length, std::size_t limit = 2048);

} // namespace kre::utility
