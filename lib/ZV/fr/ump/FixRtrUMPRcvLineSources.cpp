// Per-source status: the records of the remote publishers, their status
// events, and the bus's source-notification and recovery callbacks.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

namespace kre::router::vumo {

FixRtrUMPRcvLineSourceInfo::FixRtrUMPRcvLineSourceInfo(const RWCString& source) : Base(source) {}

FixRtrUMPRcvLineSourceInfo::~FixRtrUMPRcvLineSourceInfo() = default;

bool FixRtrUMPRcvLineSourceInfo::changeStatus(StatusEvent, bool&) { return false; }

void FixRtrUMPRcvLineSourceInfo::setRecoveryInfo(const lbm_ume_rcv_recovery_info_ex_func_info_t&) {}

void FixRtrUMPRcvLineSourceInfo::setTopicName(const RWCString&) {}

void FixRtrUMPRcvLineSourceInfo::raiseAlert(bool) {}

void FixRtrUMPRcvLineSourceInfo::replaceWith(FixRtrUMPRcvLineSourceInfo*) {}

void FixRtrUMPRcvLine::processStatusChange(SourceInfo*, SourceInfo::StatusEvent, const RWCString&) {}

void* FixRtrUMPRcvLine::new_src_notification_callback(const char*, void*) { return nullptr; }

int FixRtrUMPRcvLine::src_delete_notification_callback(const char*, void*, void*) { return 0; }

int FixRtrUMPRcvLine::recovery_info_callback(lbm_ume_rcv_recovery_info_ex_func_info_t*, void*) { return 0; }

}
