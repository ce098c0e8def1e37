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

} // namespace OM
} // namespace pool
} // namespace kre

#endif
