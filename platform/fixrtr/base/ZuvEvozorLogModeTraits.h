#pragma once
// The router's log modes. They follow the application's own (Debug 0,
// LogIncoming 1, LogOutgoing 2) in the one log-mode enumeration.
#include <ZV/utility/core/EnumBase.h>

namespace kre::router::vumo {

struct ZuvEvozorLogModeTraits {
    enum Enum {
        LogIncomingFix = 3,
        LogIncomingFixAfterModify = 4,
        LogOutgoingFixBeforeModify = 5,
        LogOutgoingFix = 6,
        LogUnmatchedOutgoingFix = 7,
        LogOutgoingFixDestinations = 8,
        LogConnectionStatusChange = 9,
        LogUMPMessageStableNotice = 10,
        LogUMPDeliveryConfirmation = 11,
        LogDebuggableIncomingBFix = 12,
        LogDebuggableOutgoingBFix = 13,
        LogUMPResolverRecognized = 14,
        LogUMPFix = 15
    };
    static constexpr int First = LogIncomingFix;
    static constexpr int Last = LogUMPFix;

    // One name per enumerator, spelled as the enumerator; values 3 to 15 only.
    static void getMapping(kre::utility::EnumBase::EnumValueToStringMap& map);
};

} // namespace kre::router::vumo
