#ifndef KRE_ZARNRULES_UTIL_TYPENAMES_H
#define KRE_ZARNRULES_UTIL_TYPENAMES_H

#include <kre/zarnRules/types/Types.h>

#include <string>

namespace kre {
namespace pool {
namespace OM {

// Short names for the book and context print-outs; "?" for an unknown value.
std::string pegToString(peg_t peg);
std::string restrictionToString(restriction_t restriction);
// The one-letter CrossCategory (10827) text of a category: "0", "C", "R",
// "A", "F", "S", "T", "P" for 0 to 7; "0" for a value off the table.
const char* categoryLetter(category_t category) noexcept;

} // namespace OM
} // namespace pool
} // namespace kre

#endif
