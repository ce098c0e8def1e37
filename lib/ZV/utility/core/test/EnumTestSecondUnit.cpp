// Second unit carrying the load-time registration of SharedTyped.
#include "EnumTestTypes.h"

namespace enumtest {

kre::utility::EnumValue sharedValueSeenBySecondUnit()
{
    return SharedTyped::enumValue();
}

} // namespace enumtest
