#include <kre/kreApp/core/ComponentTraits.h>

namespace kre::app::core {

void ComponentEnumTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap&) {}

} // namespace kre::app::core

// Registered at load with this unit.
template class kre::utility::EnumT<kre::app::core::ComponentEnumTraits>;
