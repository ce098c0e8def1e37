#pragma once
// Stand-in for the toolkit's time of day: whole seconds since the epoch.
#include <ctime>
#include <string>

class QVTTime {
public:
    static constexpr const char* DefaultFormat = "%Y-%m-%d %H:%M:%S";

    // The current time.
    QVTTime();
    explicit QVTTime(std::time_t seconds) noexcept : _time(seconds) {}
    virtual ~QVTTime() = default;
    QVTTime(const QVTTime&) = default;
    QVTTime& operator=(const QVTTime&) = default;

    std::time_t seconds() const noexcept { return _time; }

    // Writes the time in UTC into `text` (replacing its content) and returns it.
    std::string& format(std::string& text) const { return format(text, DefaultFormat); }
    std::string& format(std::string& text, const char* strftimeFormat) const;

    virtual std::string asString() const;

private:
    std::time_t _time;
};
