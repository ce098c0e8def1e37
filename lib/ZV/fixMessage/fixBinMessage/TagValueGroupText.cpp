// Text FIX input and output of a group.
#include "TagValueGroup.h"

namespace kre::fix::bin {

bool TagValueGroup::parseAsciiWithRepGrp(const char*&, size_t, char, char, const ZVFixGroupMetaDataImpl*,
                                         const ZVFixEntryCollectionInfo*)
{
    return false;
}

void TagValueGroup::writeAscii(OBuffer&, char, char, bool, const ZVFixGroupMetaDataImpl*) const {}

}
