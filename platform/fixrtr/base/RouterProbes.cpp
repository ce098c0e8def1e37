#include <fixrtr/base/RouterProbes.h>

namespace kre::router::vumo {

kre::utility::ProbePoint statAck("FR::Ack");
kre::utility::ProbePoint statBFixConstruction("FR::BFixConstruction");
kre::utility::ProbePoint statSFixConstruction("FR::SFixConstruction");
kre::utility::ProbePoint statSFix2BFix("FR::SFix2BFix");
kre::utility::ProbePoint statBFix2SFix("FR::BFix2SFix");

} // namespace kre::router::vumo
