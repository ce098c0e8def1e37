#pragma once
// A log message's own formatter: a function that writes the message's text
// out in a form of its own. `stream << sendSetFormatter(formatter)` ends the
// message being written into a log stream, and the text the sink receives
// is what the formatter made of it.
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

class QVLogFormatter;

// One message as its formatter sees it: its text (which the formatter may
// rewrite in place) and the formatter it carries.
struct QVLogMessage {
    mutable std::string text;
    mutable std::shared_ptr<QVLogFormatter> formatter;
};

class QVLogFormatter {
public:
    using Function = std::function<void(const QVLogMessage&, std::ostream&)>;

    // The flag is kept and not otherwise looked at.
    explicit QVLogFormatter(Function function, bool flag = false) : _function(std::move(function)), _flag(flag) {}

    // Without a function the text is written as it is.
    void format(const QVLogMessage& message, std::ostream& out) const;
    bool flag() const noexcept { return _flag; }

private:
    Function _function;
    bool _flag;
};

// Manipulator: formats the message written so far with _fmtPtr and sends
// it (QVLog::send). On a stream that is no log stream it does nothing.
class sendSetFormatter {
public:
    explicit sendSetFormatter(std::shared_ptr<QVLogFormatter> fmtPtr) : _fmtPtr(std::move(fmtPtr)) {}

    std::shared_ptr<QVLogFormatter> _fmtPtr;
};

std::ostream& operator<<(std::ostream& os, const sendSetFormatter& manipulator);
