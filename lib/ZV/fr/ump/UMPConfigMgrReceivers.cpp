// The registry's receiving lines by topic.
#include <ZV/fr/ump/UMPConfigMgr.h>

#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

namespace kre::router::vumo {

FixRtrUMPRcvLine* UMPConfigMgr::getReceiver(const RWCString& topic) const
{
    QVLiteRWLock::ReadLockGuard g(_topic2RcvMapLck);
    auto it = _topic2RcvMap.find(topic);
    return it == _topic2RcvMap.end() ? nullptr : it->second;
}

bool UMPConfigMgr::addReceiver(FixRtrUMPRcvLine* line)
{
    if (line == nullptr) return false;
    QVLiteRWLock::WriteLockGuard g(_topic2RcvMapLck);
    return _topic2RcvMap.insert({line->getTopicPattern(), line}).second;
}

}
