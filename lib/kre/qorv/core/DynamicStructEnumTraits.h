#pragma once
// The enumeration of dynamic-structure types. No structure type registers
// itself in it, so it holds no names.
#include <ZV/utility/core/EnumT.h>

namespace qorv {

struct DynamicStructEnumTraits {
    enum Enum { Invalid = -1 };
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap&) {}
};

using DynamicStructType = kre::utility::EnumT<DynamicStructEnumTraits>;

namespace QorvInternal {

// The type value every record answers: -1, the same object for the process.
const DynamicStructType& unregisteredStructType();

}

} // namespace qorv
