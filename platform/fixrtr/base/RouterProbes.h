#pragma once
// Probe points of the router library: the acknowledgement of a received
// message and the conversions of its body between the FIX forms.
#include <ZV/utility/core/ProbePoint.h>

namespace kre::router::vumo {

// From the start of a received message's acknowledgement to its end.
extern kre::utility::ProbePoint statAck;
// A binary message built or reloaded from binary bytes.
extern kre::utility::ProbePoint statBFixConstruction;
// A text message parsed from text bytes.
extern kre::utility::ProbePoint statSFixConstruction;
// A binary message made from text (bytes or a text message).
extern kre::utility::ProbePoint statSFix2BFix;
// A text message made from a binary one.
extern kre::utility::ProbePoint statBFix2SFix;

} // namespace kre::router::vumo
