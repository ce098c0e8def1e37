#include "UMPConfigMgr.h"

#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/utility/core/EnvironmentVariable.h>

namespace kre::router::vumo {

namespace {

bool readDebugSwitch()
{
    kre::utility::BoolEnvironmentVariable var("FR_UMP_DEBUG", false);
    var.doLookup();
    return var;
}

}

UMPConfigMgr::UMPConfigMgr() : _isInitialized(false), _frUMPDebug(readDebugSwitch()) {}

UMPConfigMgr::~UMPConfigMgr() = default;

FixRtrUMPSrcLine* UMPConfigMgr::getSource(const RWCString& topic) const
{
    QVLiteRWLock::ReadLockGuard g(_topic2SrcMapLck);
    auto it = _topic2SrcMap.find(topic);
    return it == _topic2SrcMap.end() ? nullptr : it->second;
}

UMPSender* UMPConfigMgr::getTopicSender(const RWCString& topic,
                                        const boost::function<void(UMPSender*)>& deleterCallback) const
{
    FixRtrUMPSrcLine* line = getSource(topic);
    if (line == nullptr) return nullptr;
    if (!deleterCallback.empty() && !line->setDeleterCB(deleterCallback)) return nullptr;
    return line;
}

bool UMPConfigMgr::addSource(FixRtrUMPSrcLine* line)
{
    if (line == nullptr) return false;
    QVLiteRWLock::WriteLockGuard g(_topic2SrcMapLck);
    return _topic2SrcMap.insert({line->topic(), line}).second;
}

}
