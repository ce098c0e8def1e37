#pragma once
// Probe points of the router library.
#include <ZV/utility/core/ProbePoint.h>

namespace kre::router::vumo {

// From the start of a received message's acknowledgement to its end.
extern kre::utility::ProbePoint statAck;

} // namespace kre::router::vumo
