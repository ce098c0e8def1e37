#ifndef KRE_ZARNRULES_ENTRY_ENTRY_H
#define KRE_ZARNRULES_ENTRY_ENTRY_H

#include <kre/zarnRules/entry/EntryDataUS.h>

namespace kre {
namespace pool {
namespace OM {

// What the validations fill from a request before it is booked or replaced.
template <typename EntryDataT>
class Entry : public EntryDataT
{
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
