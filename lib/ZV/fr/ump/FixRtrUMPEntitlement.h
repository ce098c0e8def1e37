#pragma once
// The alert of a line's entitlement check: Cleared when the topic is
// allowed, Critical when it is refused, issue kind + topic + "~Entitlement".
#include <rw/RWCString.h>

namespace kre::router::vumo {

// `kind` "UMPSrc~" or "UMPRcv~"; `role` "publisher" or "subscriber".
void publishEntitlementAlert(const char* kind, const char* role, const RWCString& topic, const RWCString& contextId,
                             bool allowed);

}
