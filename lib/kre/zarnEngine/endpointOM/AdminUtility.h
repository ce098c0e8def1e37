#pragma once
// Field utilities of the administration commands.
#include <string>

namespace kre::pool::OM::admin {

// Rewrites a FIX UTC time ("YYYYMMDD-HH:MM:SS" or "YYYYMMDD-HH:MM:SS.mmm",
// blanks around it allowed) into the form that compares: the seconds since
// the Unix epoch in decimal, ".", the milliseconds in three digits, e.g.
// "20240102-10:30:00.5" is refused but "20240102-10:30:00.050" gives
// "1704191400.050". Equal moments give equal texts and the texts order as
// numbers. A text that is not such a time is left as it was, logged, and
// the result is false.
bool convertZVFixTime(std::string& strFixTime_);

// Whether the tag's values are FIX times: TransactTime (60) and
// InitEntryTime (7509).
bool isTimeTag(const int& tag_);

}
