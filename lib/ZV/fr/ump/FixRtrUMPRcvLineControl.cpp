// Control messages on the receiving side: status reports, handshakes and
// requests for statuses, and the line's connectivity notices.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

namespace kre::router::vumo {

void FixRtrUMPRcvLine::processInternalMsg(lbm_msg_t*) {}

void FixRtrUMPRcvLine::raiseConnectionStatusEvent(kre::fix::bin::Message*, lbm_msg_t*) {}

void FixRtrUMPRcvLine::sendConnectivityMessage(const RWCString&, const RWCString&, const std::string&,
                                               const std::string&)
{
}

}
