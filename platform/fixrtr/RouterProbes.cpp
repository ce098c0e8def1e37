#include <fixrtr/RouterProbes.h>

namespace kre::router::vumo {

kre::utility::ProbePoint statAck("FR::Ack");

} // namespace kre::router::vumo
