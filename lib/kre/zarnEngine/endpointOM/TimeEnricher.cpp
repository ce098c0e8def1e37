#include <kre/zarnEngine/endpointOM/TimeEnricher.h>

#include <ZV/fixMessage/fixMessage/ZVFixTime.h>

#include <string>

namespace kre::pool::OM {

namespace {

constexpr time_t SecondsPerDay = 86400;

int systemClock(timeval* tv, void*) { return ::gettimeofday(tv, nullptr); }

void twoDigits(char* at, unsigned v) noexcept
{
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
}

// "HH", "MM" and "SS" of a count of seconds; hours past 23 wrap.
void timeOfDay(char* hh, char* mm, char* ss, time_t seconds) noexcept
{
    twoDigits(ss, static_cast<unsigned>(seconds % 60));
    twoDigits(mm, static_cast<unsigned>((seconds / 60) % 60));
    time_t hour = seconds / 3600;
    if (hour > 23) hour %= 24;
    twoDigits(hh, static_cast<unsigned>(hour));
}

}

DateTimeEnricher::Clock DateTimeEnricher::defaultClock() noexcept { return &systemClock; }

DateTimeEnricher::DateTimeEnricher(Clock clock) : _clock(clock) { init(); }

void DateTimeEnricher::init()
{
    timeval tv{};
    _clock(&tv, nullptr);
    init(tv);
}

void DateTimeEnricher::init(const timeval& tv)
{
    const ZVFixTime now(kre::utility::MilliTime(tv.tv_sec, static_cast<unsigned short>(tv.tv_usec / 1000)));
    now.asString(ZVFixTime::Version(ZVFixVersionTraits::FIX4_2), _buffer);
    _length = std::char_traits<char>::length(_buffer);
    _midnightEpoch = tv.tv_sec - tv.tv_sec % SecondsPerDay;
    _previousSecs = tv.tv_sec - _midnightEpoch;
}

void DateTimeEnricher::computeDateTime()
{
    timeval tv{};
    _clock(&tv, nullptr);
    const unsigned ms = static_cast<unsigned>(tv.tv_usec / 1000);
    _buffer[18] = static_cast<char>('0' + ms / 100);
    _buffer[19] = static_cast<char>('0' + (ms / 10) % 10);
    _buffer[20] = static_cast<char>('0' + ms % 10);
    time_t secs = tv.tv_sec - _midnightEpoch;
    if (secs > SecondsPerDay - 1) {
        // The whole text from the same reading: one clock read per event.
        init(tv);
        secs = tv.tv_sec - _midnightEpoch;
    }
    if (secs == _previousSecs) return;
    _previousSecs = secs;
    timeOfDay(_buffer + 9, _buffer + 12, _buffer + 15, secs);
}

void MDEntryTimeEnricher::update(uint64_t nanos) noexcept
{
    _previousNanos = nanos;
    const auto secs = static_cast<time_t>(nanos / 1000000000ULL);
    if (secs != _previousSecs) {
        _previousSecs = secs;
        timeOfDay(_buffer, _buffer + 3, _buffer + 6, secs);
    }
}

}
