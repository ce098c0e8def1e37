#pragma once
// A UTC timestamp as FIX time fields carry it. Text forms by FIX version:
// "%H:%M:%S" for FIX 3.0, "%Y%m%d-%H:%M:%S" for the others, followed by "."
// and three millisecond digits from FIX 4.2 on. Writing the current time sits
// on the path of every outbound report, so each thread keeps the text of its
// last second and patches only the digits that changed.
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>
#include <ZV/utility/core/MilliTime.h>

#include <fix/ZVFixBuffer.h>

#include <rw/RWDate.h>
#include <rw/RWDateTime.h>
#include <rw/RWTime.h>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

inline constexpr const char FIX30TimeFormat[] = "%H:%M:%S";

struct FIX40TimeFormat {
    static constexpr const char _format[] = "%Y%m%d-%H:%M:%S";
};

// One thread's text of its last formatted second. The digits of _buffer
// always describe the moment _midnightEpoch + _previousSecs.
struct ZVFixTimeThreadLocalCache {
    static constexpr size_t TextLength = 17;

    // Unix seconds of the 00:00:00 UTC the cache is based on.
    int64_t _midnightEpoch = 0;
    // Seconds since _midnightEpoch of the text in _buffer.
    int64_t _previousSecs = 0;
    char _buffer[32] = {};

    // Bases the cache on the day of the Unix seconds and writes their text.
    void rebase(int64_t unixSeconds) noexcept;
};

// Hands each thread its cache through a thread key whose destructor frees it
// when the thread ends; only the creation of the key is locked.
class ZVFixTimeThreadLocalCacheCreatorCMK {
public:
    ZVFixTimeThreadLocalCacheCreatorCMK(const ZVFixTimeThreadLocalCacheCreatorCMK&) = delete;
    ZVFixTimeThreadLocalCacheCreatorCMK& operator=(const ZVFixTimeThreadLocalCacheCreatorCMK&) = delete;

    // The calling thread's cache, created on first use from the clock.
    static ZVFixTimeThreadLocalCache* getCache();
    static void destructThreadLocalCache(void* cache);

private:
    ZVFixTimeThreadLocalCacheCreatorCMK() = default;

    static pthread_key_t _ckey;
    static std::atomic<bool> _keyAssigned;
    // Whether _ckey was created; written under _mutex before _keyAssigned.
    static bool _keyCreated;
    static std::mutex _mutex;
};

class ZVFixTime {
public:
    using Version = ZVFixEnum<ZVFixVersionTraits>;

    enum cacheType {
        CacheCreatedUsingCMK = 0,
        CacheCreatedUsingTLK = 1,
        CacheCreatedUsingRWT = 2,
        CacheCreatedUsingLEG = 3
    };

    // 1 January 1970, and its first second as RWTime seconds: Unix seconds s
    // are the RWTime s + UnixTimeOffset.
    static const RWDate UnixDateOffset;
    static const RWTime UnixTimeOffset;

    // Invalid.
    ZVFixTime() noexcept = default;
    ZVFixTime(const RWDateTime& time) noexcept : _time(time) {}
    // Takes the time as it is, null included (one second before 1970).
    ZVFixTime(const kre::utility::MilliTime& time) noexcept;

    static ZVFixTime now() noexcept;

    // Changes nothing when the time gives no valid date-time.
    void set(const kre::utility::MilliTime& time) noexcept;
    // Null for times before 1970.
    kre::utility::MilliTime milliTime() const noexcept;

    bool isValid() const noexcept { return _time.isValid(); }
    unsigned millisec() const noexcept { return _time.milliSecond(); }
    operator const RWDateTime&() const noexcept { return _time; }

    // The version's text form, without a NUL; 0 (nothing written) when the
    // time is not a moment. The buffer holds at least 32 characters.
    size_t asString(const Version& version, char* buffer) const noexcept;
    std::string asString(const Version& version) const;
    // The 17-character form without milliseconds.
    std::string asString() const;

    static size_t now(const Version& version, char* buffer) noexcept;
    static void now(const Version& version, std::string& text);

    // A FIX time field of the version. Text that cannot be read leaves the
    // time invalid.
    void set(const char* text, size_t length, const Version& version) noexcept;
    void set(const std::string& text, const Version& version) noexcept { set(text.data(), text.size(), version); }
    void set(const ZVFixBuffer& text, const Version& version) noexcept { set(text._data, text._curSize, version); }

    // "HH:MM:SS" or "HH:MM:SS.sss" on the date; the empty text is midnight.
    // Digits past the milliseconds are dropped; any other trailing byte, or
    // other text that cannot be read, changes nothing.
    void set(const char* text, size_t length, const RWDate& date) noexcept;

    // Moves the time of day to the date at the start of the text, dropping
    // the milliseconds; a time that is not a moment becomes the date's
    // midnight. Text that cannot be read changes nothing.
    void setDate(const char* text, size_t length, const Version& version) noexcept;
    void setDate(const std::string& text, const Version& version) noexcept
    {
        setDate(text.data(), text.size(), version);
    }
    void setDate(const ZVFixBuffer& text, const Version& version) noexcept
    {
        setDate(text._data, text._curSize, version);
    }

    friend bool operator==(const ZVFixTime& a, const ZVFixTime& b) noexcept { return a._time == b._time; }
    friend bool operator!=(const ZVFixTime& a, const ZVFixTime& b) noexcept { return !(a == b); }
    friend bool operator<(const ZVFixTime& a, const ZVFixTime& b) noexcept { return a._time < b._time; }
    friend bool operator>=(const ZVFixTime& a, const ZVFixTime& b) noexcept { return !(a < b); }
    friend bool operator<=(const ZVFixTime& a, const ZVFixTime& b) noexcept { return !(b < a); }
    friend bool operator>(const ZVFixTime& a, const ZVFixTime& b) noexcept { return b < a; }

private:
    static size_t write(int64_t unixSeconds, unsigned milliseconds, int version, char* buffer) noexcept;

    RWDateTime _time;
};
