// Status and statistics of a receiving line, and the queries on a received
// message's publisher.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <ZV/fr/ump/FixRtrUMPUtil.h>

namespace kre::router::vumo {

RWCString FixRtrUMPRcvLine::getStats() const { return RWCString(); }

void FixRtrUMPRcvLine::dump(std::ostream&) const {}

bool FixRtrUMPRcvLine::option(const RWCString&, RWCString&) const { return false; }

RWCString FixRtrUMPRcvLine::printStatus(const RWCString&) const { return RWCString(); }

UMPCommon::SourceIdentifier* FixRtrUMPUtil::getSourceIdentifier(lbm_msg_t*) { return nullptr; }

UMPCommon::SourceIdentifier* FixRtrUMPUtil::getSourceIdentifier(const lbm_msg_t&) { return nullptr; }

bool FixRtrUMPUtil::hasQueuedMessages(const UMPCommon::SourceIdentifier&) { return false; }

bool FixRtrUMPUtil::isRecoveryComplete(const lbm_msg_t&) { return true; }

}
