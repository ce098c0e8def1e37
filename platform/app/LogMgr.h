#pragma once
// The application's log manager: the form in which a log message is
// written when nothing asks for another. Here that is the message's text as
// it is; the sink adds time, priority and position.
#include <toolkit/QVLogFormatter.h>

namespace kre::app::core {

class LogMgr {
public:
    static const QVLogFormatter defaultFormatter;
};

} // namespace kre::app::core
