#include <kre/kreApp/core/PlugInTraits.h>

namespace kre::app::core {

void PlugInEnumTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap&) {}

} // namespace kre::app::core

// Registered at load with this unit.
template class kre::utility::EnumT<kre::app::core::PlugInEnumTraits>;
