#pragma once
// Stand-in for the class library's time zones: the process's local zone (as
// the C library sees it through TZ) and UTC.
#include <cstdint>
#include <ctime>

// Wall-clock fields of one moment.
struct RWClockFields {
    int64_t year = 0;
    unsigned month = 0;   // 1 to 12
    unsigned day = 0;     // 1 to 31
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
};

class RWZone {
public:
    static const RWZone& local() noexcept;
    static const RWZone& utc() noexcept;

    RWZone(const RWZone&) = delete;
    RWZone& operator=(const RWZone&) = delete;

    bool isUtc() const noexcept { return _utc; }

    // The wall-clock fields of Unix seconds in this zone; false when the C
    // library cannot break the moment down.
    bool breakDown(int64_t unixSeconds, RWClockFields& out) const noexcept;

    // The Unix seconds of wall-clock fields in this zone; false for fields
    // that name no valid date and time of day. A local time skipped by a
    // daylight-saving change is taken as the C library's mktime takes it.
    bool build(const RWClockFields& fields, int64_t& unixSeconds) const noexcept;

    // Seconds east of UTC at the moment.
    long offsetAt(int64_t unixSeconds) const noexcept;

private:
    explicit constexpr RWZone(bool utc) noexcept : _utc(utc) {}

    bool _utc;
};
