#include <ZV/utility/core/TagValueMatcher.h>

#include <toolkit/QVLog.h>

namespace kre::utility::detail {

void logRefusedCriteria(const std::string& name, const std::string& subscriptionId, const std::string& error)
{
    QV_LOG(QVLog::Warning) << "TagValueMatcher::registerSubscription - subscription [" << name << "] id ["
                           << subscriptionId << "] matches nothing: " << error << QVLog::send;
}

}
