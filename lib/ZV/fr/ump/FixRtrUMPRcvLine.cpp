#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPEntitlement.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/UMPContext.h>
#include <toolkit/QVLog.h>

namespace kre::router::vumo {

bool FixRtrUMPRcvLine::checkEntitlements() const
{
    const bool allowed = QVSingleton<UMPConfigMgr>::instance().checkSubscriptionAllowed(_topicPattern, _isWildcard);
    if (!allowed) QV_LOG(QVLog::Error) << "subscription not allowed for topic " << _topicPattern << QVLog::send;
    publishEntitlementAlert("UMPRcv~", "subscriber", _topicPattern, _ctx == nullptr ? RWCString() : _ctx->getId(),
                            allowed);
    return allowed;
}

}
