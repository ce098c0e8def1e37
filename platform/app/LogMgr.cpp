#include <app/LogMgr.h>

#include <app/base/App.h>

namespace kre::app::core {

const QVLogFormatter LogMgr::defaultFormatter(
    [](const QVLogMessage& message, std::ostream& out) { out << message.text; }, false);

std::shared_ptr<LogMgr> App::logMgrPtr()
{
    // Never destroyed: messages logged during static destruction still
    // find it.
    static const auto* mgr = new std::shared_ptr<LogMgr>(std::make_shared<LogMgr>());
    return *mgr;
}

} // namespace kre::app::core
