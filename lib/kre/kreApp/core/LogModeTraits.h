#pragma once
// Log modes: the framework's own three; components append theirs after them.
#include <ZV/utility/core/Enum.h>

namespace kre::app::core {

struct LogModeTraits {
    enum Enum { Debug = 0, LogIncoming = 1, LogOutgoing = 2 };
    // First identifier of the modes that components append.
    static constexpr int ExtendedEnumOffSet = LogOutgoing + 1;
    // One name per enumerator, spelled as the enumerator.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

using LogMode = kre::utility::EnumT<LogModeTraits>;

} // namespace kre::app::core
