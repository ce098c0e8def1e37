#include "MilliTime.h"

#include <toolkit/QVTTime.h>

#include <sys/time.h>

#include <cstdint>

namespace kre::utility {

MilliTime MilliTime::now() noexcept
{
    timeval tv{};
    if (gettimeofday(&tv, nullptr) != 0) return MilliTime();
    return MilliTime(tv.tv_sec, static_cast<unsigned short>(tv.tv_usec / 1000));
}

MilliTime MilliTime::operator+(MilliTime other) const noexcept
{
    if (!*this || !other) return MilliTime();
    const unsigned ms = unsigned(_milliseconds) + other._milliseconds;
    time_t seconds;
    if (__builtin_add_overflow(_seconds, other._seconds, &seconds)
        || __builtin_add_overflow(seconds, time_t(ms / 1000), &seconds))
        return MilliTime();
    return MilliTime(seconds, static_cast<unsigned short>(ms % 1000));
}

MilliTime MilliTime::operator-(MilliTime other) const noexcept
{
    if (!*this || !other) return MilliTime();
    time_t seconds = _seconds - other._seconds;
    int ms = int(_milliseconds) - int(other._milliseconds);
    if (ms < 0) {
        if (seconds <= 0) return MilliTime();
        --seconds;
        ms += 1000;
    }
    return MilliTime(seconds, static_cast<unsigned short>(ms));
}

std::string MilliTime::asString() const
{
    std::string text;
    QVTTime(_seconds).format(text);
    const char digits[] = {'.', char('0' + _milliseconds / 100 % 10), char('0' + _milliseconds / 10 % 10),
                           char('0' + _milliseconds % 10)};
    text.append(digits, sizeof digits);
    return text;
}

BinOMemoryStream<8192>& operator<<(BinOMemoryStream<8192>& out, const MilliTime& time)
{
    char raw[10];
    QVBaseInternal::qvPutBigEndian(raw, static_cast<uint64_t>(time.seconds()), 8);
    QVBaseInternal::qvPutBigEndian(raw + 8, time.milliseconds(), 2);
    out.append(raw, sizeof raw);
    return out;
}

QVMemoryBufferIBinStream& operator>>(QVMemoryBufferIBinStream& in, MilliTime& time)
{
    const size_t width = in.getBinHeader().bitness() == 32 ? 4 : 8;
    char raw[10];
    in.read(raw, width + 2);
    uint64_t seconds = QVBaseInternal::qvGetBigEndian(raw, width);
    if (width == 4) seconds = (seconds ^ 0x80000000u) - 0x80000000u;
    const uint64_t ms = QVBaseInternal::qvGetBigEndian(raw + width, 2);
    time = MilliTime(static_cast<time_t>(static_cast<int64_t>(seconds)), static_cast<unsigned short>(ms));
    return in;
}

}
