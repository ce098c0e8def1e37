// The bus's notices to a receiving line: session begin and end, loss,
// missing sources, store registration and unknown types.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

namespace kre::router::vumo {

void FixRtrUMPRcvLine::processReceiverEvent(lbm_msg_t*) {}

}
