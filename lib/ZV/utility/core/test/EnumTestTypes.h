#pragma once
// Enumerations and classes shared by the two units of the enumeration tests.
#include <string>

#include <rw/RWCString.h>
#include <ZV/utility/core/Enum.h>

namespace enumtest {

using kre::utility::EnumBase;

struct SharedTraits {
    enum Enum { First = 0 };
    static void getMapping(EnumBase::EnumValueToStringMap& map) { map[First] = "First"; }
};
using SharedEnum = kre::utility::EnumT<SharedTraits>;

// Carried by both units; its name must be appended once.
struct SharedClass {
    static const std::string& className()
    {
        static const std::string name("SharedClass");
        return name;
    }
};
using SharedTyped = kre::utility::TypedEnum<SharedClass, SharedEnum>;

// Defined in the second unit.
kre::utility::EnumValue sharedValueSeenBySecondUnit();

} // namespace enumtest
