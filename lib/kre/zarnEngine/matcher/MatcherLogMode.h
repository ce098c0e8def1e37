#pragma once
// How much of its crossing rounds a matcher writes to the process log.
#include <ZV/utility/core/EnumT.h>

namespace kre::pool::OM {

struct MatcherLogModeTrait {
    enum Enum { LogNoEvents = 0, LogAllEventsExceptMD = 1, LogAllEvents = 2 };

    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
    {
        map[LogNoEvents] = "LogNoEvents";
        map[LogAllEventsExceptMD] = "LogAllEventsExceptMD";
        map[LogAllEvents] = "LogAllEvents";
    }
};

using MatcherLogMode = kre::utility::EnumT<MatcherLogModeTrait>;

}
