#include "UMPConfigMgr.h"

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

}
