#include <kre/kreApp/core/EventTraits.h>

namespace kre::app::core {

void EventEnumTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap&) {}

void EventPriorityTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
{
    map[Lowest] = "Lowest";
    map[Low] = "Low";
    map[Medium] = "Medium";
    map[High] = "High";
    map[Highest] = "Highest";
}

} // namespace kre::app::core

// Registered at load with this unit.
template class kre::utility::EnumT<kre::app::core::EventEnumTraits>;
template class kre::utility::EnumT<kre::app::core::EventPriorityTraits>;
