#include <kre/kreApp/core/ThreadTraits.h>

namespace kre::app::core {

void ThreadTypeTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
{
    map[CompatibleThread] = "CompatibleThread";
    map[NewThread] = "NewThread";
    map[LowLatencyThread] = "LowLatencyThread";
}

} // namespace kre::app::core

// Registered at load with this unit.
template class kre::utility::EnumT<kre::app::core::ThreadTypeTraits>;
