#include <fixrtr/base/ZuvEvozorLogModeTraits.h>

namespace kre::router::vumo {

void ZuvEvozorLogModeTraits::getMapping(kre::utility::EnumBase::EnumValueToStringMap& map)
{
    map[LogIncomingFix] = "LogIncomingFix";
    map[LogIncomingFixAfterModify] = "LogIncomingFixAfterModify";
    map[LogOutgoingFixBeforeModify] = "LogOutgoingFixBeforeModify";
    map[LogOutgoingFix] = "LogOutgoingFix";
    map[LogUnmatchedOutgoingFix] = "LogUnmatchedOutgoingFix";
    map[LogOutgoingFixDestinations] = "LogOutgoingFixDestinations";
    map[LogConnectionStatusChange] = "LogConnectionStatusChange";
    map[LogUMPMessageStableNotice] = "LogUMPMessageStableNotice";
    map[LogUMPDeliveryConfirmation] = "LogUMPDeliveryConfirmation";
    map[LogDebuggableIncomingBFix] = "LogDebuggableIncomingBFix";
    map[LogDebuggableOutgoingBFix] = "LogDebuggableOutgoingBFix";
    map[LogUMPResolverRecognized] = "LogUMPResolverRecognized";
    map[LogUMPFix] = "LogUMPFix";
}

} // namespace kre::router::vumo
