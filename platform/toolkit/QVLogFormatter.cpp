#include "QVLogFormatter.h"

#include "QVLog.h"

void QVLogFormatter::format(const QVLogMessage& message, std::ostream& out) const
{
    if (_function)
        _function(message, out);
    else
        out << message.text;
}

std::ostream& operator<<(std::ostream& os, const sendSetFormatter& manipulator)
{
    auto* stream = dynamic_cast<QVLogStream*>(&os);
    auto* buffer = stream ? dynamic_cast<std::stringbuf*>(stream->rdbuf()) : nullptr;
    if (!buffer || !stream->isOpen()) return os;
    QVLogMessage message{buffer->str(), manipulator._fmtPtr};
    std::ostringstream out;
    if (message.formatter)
        message.formatter->format(message, out);
    else
        out << message.text;
    buffer->str(std::string());
    os << out.str();
    return os << QVLog::send;
}
