#include "ZVFixTime.h"

#include <fix/ZVFixDate.h>

#include <rw/RWZone.h>
#include <toolkit/QVLog.h>

#include <ctime>

namespace {

constexpr int64_t SecondsPerDay = 86400;
constexpr int FIX3_0 = 0;
constexpr int FIX4_2 = 3;

// The fast path's handle on this thread's cache.
thread_local ZVFixTimeThreadLocalCache* fix40CacheCMKPtr = nullptr;

int64_t floorDiv(int64_t a, int64_t b) noexcept
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline void put2(char* out, int value) noexcept
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// "%Y%m%d-%H:%M:%S" with a year of four digits always; false when the C
// library cannot break the moment down.
bool writeFull(int64_t unixSeconds, char* out) noexcept
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return false;
    const int year = tm.tm_year + 1900;
    put2(out, year / 100);
    put2(out + 2, year % 100);
    put2(out + 4, tm.tm_mon + 1);
    put2(out + 6, tm.tm_mday);
    out[8] = '-';
    put2(out + 9, tm.tm_hour);
    out[11] = ':';
    put2(out + 12, tm.tm_min);
    out[14] = ':';
    put2(out + 15, tm.tm_sec > 59 ? 59 : tm.tm_sec);
    return true;
}

int64_t clockSeconds() noexcept
{
    const kre::utility::MilliTime now = kre::utility::MilliTime::now();
    return !now ? static_cast<int64_t>(std::time(nullptr)) : static_cast<int64_t>(now.seconds());
}

inline bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

inline unsigned digits2(const char* p) noexcept
{
    return static_cast<unsigned>(p[0] - '0') * 10 + static_cast<unsigned>(p[1] - '0');
}

}

// ---------------------------------------------------------------------------
// Per-thread cache

void ZVFixTimeThreadLocalCache::rebase(int64_t unixSeconds) noexcept
{
    _midnightEpoch = floorDiv(unixSeconds, SecondsPerDay) * SecondsPerDay;
    _previousSecs = unixSeconds - _midnightEpoch;
    writeFull(unixSeconds, _buffer);
}

pthread_key_t ZVFixTimeThreadLocalCacheCreatorCMK::_ckey;
std::atomic<bool> ZVFixTimeThreadLocalCacheCreatorCMK::_keyAssigned{false};
bool ZVFixTimeThreadLocalCacheCreatorCMK::_keyCreated = false;
std::mutex ZVFixTimeThreadLocalCacheCreatorCMK::_mutex;

ZVFixTimeThreadLocalCache* ZVFixTimeThreadLocalCacheCreatorCMK::getCache()
{
    if (!_keyAssigned.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_keyAssigned.load(std::memory_order_relaxed)) {
            const int rc = pthread_key_create(&_ckey, &destructThreadLocalCache);
            if (rc != 0) {
                QV_LOG(QVLog::Error) << "pthread_key_create failed with error: " << rc << QVLog::send;
            }
            _keyCreated = rc == 0;
            _keyAssigned.store(true, std::memory_order_release);
        }
    }
    // Without a key the thread-local pointer alone holds the cache.
    ZVFixTimeThreadLocalCache* cache = _keyCreated ? static_cast<ZVFixTimeThreadLocalCache*>(pthread_getspecific(_ckey))
                                                   : fix40CacheCMKPtr;
    if (cache == nullptr) {
        cache = new ZVFixTimeThreadLocalCache;
        cache->rebase(clockSeconds());
        if (_keyCreated) {
            const int rc = pthread_setspecific(_ckey, cache);
            if (rc != 0) {
                QV_LOG(QVLog::Error) << "pthread_setspecific failed with error: " << rc << QVLog::send;
            }
        }
    }
    fix40CacheCMKPtr = cache;
    return cache;
}

void ZVFixTimeThreadLocalCacheCreatorCMK::destructThreadLocalCache(void* cache)
{
    if (cache == nullptr) return;
    // Runs on the ending thread: drop its pointer too, so a time formatted by
    // a later thread-exit routine builds a fresh cache instead of using this one.
    if (fix40CacheCMKPtr == cache) fix40CacheCMKPtr = nullptr;
    delete static_cast<ZVFixTimeThreadLocalCache*>(cache);
    if (_keyCreated) pthread_setspecific(_ckey, nullptr);
}

// ---------------------------------------------------------------------------
// Conversions

const RWDate ZVFixTime::UnixDateOffset(1, 1, 1970);
const RWTime ZVFixTime::UnixTimeOffset = RWTime::buildFrom(ZVFixTime::UnixDateOffset, 0, 0, 0, RWZone::utc());

ZVFixTime::ZVFixTime(const kre::utility::MilliTime& time) noexcept
    // Unsigned arithmetic: a huge count wraps into a time the date-time refuses.
    : _time(RWTime(static_cast<unsigned long>(time.seconds()) + UnixTimeOffset.seconds()), time.milliseconds())
{
}

ZVFixTime ZVFixTime::now() noexcept { return ZVFixTime(kre::utility::MilliTime::now()); }

void ZVFixTime::set(const kre::utility::MilliTime& time) noexcept
{
    const ZVFixTime t(time);
    if (t.isValid()) _time = t._time;
}

kre::utility::MilliTime ZVFixTime::milliTime() const noexcept
{
    const int64_t seconds =
        static_cast<int64_t>(_time.toRWTime().seconds()) - static_cast<int64_t>(UnixTimeOffset.seconds());
    const unsigned ms = _time.milliSecond();
    if (seconds < 0 || ms >= 1000) return kre::utility::MilliTime();
    return kre::utility::MilliTime(static_cast<time_t>(seconds), static_cast<unsigned short>(ms));
}

// ---------------------------------------------------------------------------
// Writing

size_t ZVFixTime::write(int64_t t, unsigned m, int v, char* buffer) noexcept
{
    if (v == FIX3_0) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        if (!gmtime_r(&tt, &tm)) return 0;
        return std::strftime(buffer, 32, FIX30TimeFormat, &tm);
    }

    ZVFixTimeThreadLocalCache* cache = fix40CacheCMKPtr;
    if (cache == nullptr) cache = ZVFixTimeThreadLocalCacheCreatorCMK::getCache();

    constexpr size_t n = ZVFixTimeThreadLocalCache::TextLength;
    int64_t d = t - cache->_midnightEpoch;
    bool full = d < 0;
    if (!full && d >= SecondsPerDay) {
        cache->rebase(clockSeconds());
        d = t - cache->_midnightEpoch;
        full = d < 0 || d >= SecondsPerDay;
    }
    if (full) {
        if (!writeFull(t, buffer)) return 0;
    } else {
        const int64_t p = cache->_previousSecs;
        if (d != p) {
            char* b = cache->_buffer;
            b[16] = static_cast<char>('0' + d % 10);
            if (d / 10 != p / 10) {
                b[15] = static_cast<char>('0' + d / 10 % 6);
                if (d / 60 != p / 60) {
                    b[13] = static_cast<char>('0' + d / 60 % 10);
                    if (d / 600 != p / 600) {
                        b[12] = static_cast<char>('0' + d / 600 % 6);
                        const int64_t h = d / 3600 % 24;
                        const int64_t ph = p / 3600 % 24;
                        if (h != ph) {
                            b[10] = static_cast<char>('0' + h % 10);
                            if (h / 10 != ph / 10) b[9] = static_cast<char>('0' + h / 10);
                        }
                    }
                }
            }
            cache->_previousSecs = d;
        }
        for (size_t i = 0; i < n; ++i) buffer[i] = cache->_buffer[i];
    }
    if (v < FIX4_2) return n;
    buffer[n] = '.';
    buffer[n + 1] = static_cast<char>('0' + m / 100);
    buffer[n + 2] = static_cast<char>('0' + m / 10 % 10);
    buffer[n + 3] = static_cast<char>('0' + m % 10);
    return n + 4;
}

size_t ZVFixTime::asString(const Version& version, char* buffer) const noexcept
{
    // The special states are valid but name no moment to write.
    if (!_time.isMoment()) return 0;
    const int64_t ms = _time.milliSeconds();
    const int64_t seconds = floorDiv(ms, 1000);
    return write(seconds, static_cast<unsigned>(ms - seconds * 1000), version.value(), buffer);
}

std::string ZVFixTime::asString(const Version& version) const
{
    char buffer[32];
    return std::string(buffer, asString(version, buffer));
}

std::string ZVFixTime::asString() const
{
    if (!_time.isMoment()) return std::string();
    const int64_t ms = _time.milliSeconds();
    const int64_t seconds = floorDiv(ms, 1000);
    char buffer[32];
    return std::string(buffer, write(seconds, static_cast<unsigned>(ms - seconds * 1000), -1, buffer));
}

size_t ZVFixTime::now(const Version& version, char* buffer) noexcept
{
    const kre::utility::MilliTime now = kre::utility::MilliTime::now();
    return write(static_cast<int64_t>(now.seconds()), now.milliseconds(), version.value(), buffer);
}

void ZVFixTime::now(const Version& version, std::string& text)
{
    char buffer[32];
    text.assign(buffer, now(version, buffer));
}

// ---------------------------------------------------------------------------
// Parsing

void ZVFixTime::set(const char* text, size_t length, const Version& version) noexcept
{
    _time = RWDateTime();
    if (length == 0) return;
    if (version.value() == FIX3_0) {
        set(text, length, RWDate::currentDate());
        return;
    }
    ZVFixDate date;
    date.set(text, length, version);
    if (!date._date.isValid()) return;
    if (length < 9)
        set(text, 0, date._date);
    else
        set(text + 9, length - 9, date._date);
}

void ZVFixTime::set(const char* text, size_t length, const RWDate& date) noexcept
{
    unsigned hours = 0, minutes = 0, seconds = 0, ms = 0;
    if (length != 0) {
        if (length < 8 || text[2] != ':' || text[5] != ':') return;
        // Every digit is checked, so no stray byte turns into a plausible time.
        for (size_t i : {0, 1, 3, 4, 6, 7})
            if (!isDigit(text[i])) return;
        if (length > 8) {
            // A fraction is a dot and three digits; further digits are finer
            // than the time keeps, anything else is no time.
            if (length < 12 || text[8] != '.') return;
            for (size_t i = 9; i < length; ++i)
                if (!isDigit(text[i])) return;
            ms = static_cast<unsigned>(text[9] - '0') * 100 + digits2(text + 10);
        }
        hours = digits2(text);
        minutes = digits2(text + 3);
        seconds = digits2(text + 6);
    }
    // Refuses hours past 23, minutes or seconds past 59.
    const RWTime t = RWTime::buildFrom(date, hours, minutes, seconds, RWZone::utc());
    if (!t.isValid()) return;
    const RWDateTime result(t, ms);
    if (result.isValid()) _time = result;
}

void ZVFixTime::setDate(const char* text, size_t length, const Version& version) noexcept
{
    if (length == 0) return;
    ZVFixDate date;
    date.set(text, length, version);
    if (!date._date.isValid()) return;
    unsigned hours = 0, minutes = 0, seconds = 0;
    if (_time.isMoment()) {
        const int64_t ofDay = floorDiv(_time.milliSeconds(), 1000) - floorDiv(_time.milliSeconds(), 86400000) * SecondsPerDay;
        hours = static_cast<unsigned>(ofDay / 3600);
        minutes = static_cast<unsigned>(ofDay / 60 % 60);
        seconds = static_cast<unsigned>(ofDay % 60);
    }
    const RWDateTime result(date._date, hours, minutes, seconds, 0, RWZone::utc());
    if (result.isValid()) _time = result;
}
