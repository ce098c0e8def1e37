#pragma once
// Kinds of sensor under which the process alert service files an alert.
#include <ZV/utility/core/Enum.h>

namespace kre::app::proc {

struct SensorTypeTraits {
    enum Enum {
        Invalid = -1,
        Generic = 0,
        Business = 1,
        Heartbeat = 2,
        ProcUnavailable = 3,
        ConnStatus = 4,
        ZuvEvozorConnStatus = 5,
        NumOfPredefinedEnums = 6
    };

    // The registry refuses the negative "Invalid"; only its value is used.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
    {
        map[Invalid] = "Invalid";
        map[Generic] = "Generic";
        map[Business] = "Business";
        map[Heartbeat] = "Heartbeat";
        map[ProcUnavailable] = "ProcUnavailable";
        map[ConnStatus] = "ConnStatus";
        map[ZuvEvozorConnStatus] = "ZuvEvozorConnStatus";
        map[NumOfPredefinedEnums] = "** Invalid **";
    }
};

using SensorType = kre::utility::EnumT<SensorTypeTraits>;

} // namespace kre::app::proc
