// Inbound messages: the receive callback, the consumers of the processing
// modes, event building and the receive log.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

namespace kre::router::vumo {

int FixRtrUMPRcvLine::rcv_event_callback(lbm_rcv_t*, lbm_msg_t*, void*) { return 0; }

}
