#include "QVTTime.h"

QVTTime::QVTTime() : _time(std::time(nullptr)) {}

std::string& QVTTime::format(std::string& text, const char* strftimeFormat) const
{
    text.clear();
    std::tm tm{};
    if (!strftimeFormat || !gmtime_r(&_time, &tm)) return text;
    char buf[256];
    const size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &tm);
    text.assign(buf, n);
    return text;
}

std::string QVTTime::asString() const
{
    std::string text;
    format(text);
    return text;
}
