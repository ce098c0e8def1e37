#pragma once
// The event itself lives with the router's shared types, below the bus
// lines that build it.
#include <fixrtr/base/FixMsgEvent.h>

namespace kre::router::vumo {

// Result of registering "FixMsgEvent" in the event factory at load time.
// Referring to it keeps the registration in a link.
extern const bool registration;

}
