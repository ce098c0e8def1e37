#pragma once
// Wall-clock time to the millisecond: whole seconds since 1970-01-01 00:00:00
// UTC and milliseconds 0 to 999. Anything else is the null time (-1, 0),
// which every operation propagates.
#include <ZV/utility/core/BinOMemoryStream.h>

#include <QVTools/QVMemoryStream.h>

#include <compare>
#include <ctime>
#include <string>

namespace kre::utility {

class MilliTime {
public:
    // The null time.
    constexpr MilliTime() noexcept = default;
    // Null for negative seconds or milliseconds of 1000 or more.
    constexpr MilliTime(time_t seconds, unsigned short milliseconds) noexcept
        : _seconds(seconds), _milliseconds(milliseconds)
    {
        if (seconds < 0 || milliseconds >= 1000) makeNull();
    }

    // The clock's time; null when the clock cannot be read.
    static MilliTime now() noexcept;
    static MilliTime null() noexcept;

    time_t seconds() const noexcept { return _seconds; }
    unsigned short milliseconds() const noexcept { return _milliseconds; }

    bool operator!() const noexcept { return _seconds == -1; }

    // Null when either operand is null or the sum does not fit.
    MilliTime operator+(MilliTime other) const noexcept;
    // A duration: null when either operand is null or `other` is later.
    MilliTime operator-(MilliTime other) const noexcept;

    // The toolkit's text of the seconds, ".", three digits of milliseconds.
    std::string asString() const;

    friend bool operator==(const MilliTime&, const MilliTime&) noexcept = default;
    friend auto operator<=>(const MilliTime&, const MilliTime&) noexcept = default;

private:
    constexpr void makeNull() noexcept
    {
        _seconds = -1;
        _milliseconds = 0;
    }

    time_t _seconds = -1;
    unsigned short _milliseconds = 0;
};

static_assert(sizeof(MilliTime) == 16);

inline constexpr MilliTime null_{};

inline MilliTime MilliTime::null() noexcept { return null_; }

// Ten bytes, big-endian: the seconds in 8 (whatever the stream's
// compatibility), then the milliseconds in 2.
BinOMemoryStream<8192>& operator<<(BinOMemoryStream<8192>& out, const MilliTime& time);
// The seconds in 4 bytes when the stream's header says a 32-bit writer, in 8
// otherwise. A short input throws QVBufferUnderflowException and consumes
// nothing; values out of range read as the null time.
QVMemoryBufferIBinStream& operator>>(QVMemoryBufferIBinStream& in, MilliTime& time);

}
