#include <kre/kreApp/core/LogModeTraits.h>

namespace kre::app::core {

void LogModeTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
{
    map[Debug] = "Debug";
    map[LogIncoming] = "LogIncoming";
    map[LogOutgoing] = "LogOutgoing";
}

} // namespace kre::app::core

// Registered at load with this unit.
template class kre::utility::EnumT<kre::app::core::LogModeTraits>;
