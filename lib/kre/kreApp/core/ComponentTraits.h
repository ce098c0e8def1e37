#pragma once
// Component (resource) types: one name per component class, appended at load;
// a type's name is the name of the component's configuration block.
#include <ZV/utility/core/Enum.h>

namespace kre::app::core {

struct ComponentEnumTraits {
    enum Enum { Invalid = -1 };
    // No names of its own: every component class appends its name.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

using ComponentType = kre::utility::EnumT<ComponentEnumTraits>;
using ResourceType = ComponentType;

} // namespace kre::app::core
