#include "TimeZone.h"

#include <date/tz.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace kre::utility {

namespace {

const date::time_zone* find(const std::string& name)
{
    if (name.empty()) return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// "YYYYMMDD-HH:MM:SS[.mmm]" as a wall-clock time; false for another text.
bool readLocal(const std::string& text, date::local_seconds& out)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d%2d%2d-%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || used != 17)
        return false;
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                   date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return false;
    out = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s};
    return true;
}

}

bool TimeZone::localeIsValid(const std::string& name)
{
    return find(name) != nullptr;
}

int TimeZone::getOffset(const std::string& name, const std::string& localTime, bool daylightSaving)
{
    const date::time_zone* zone = find(name);
    if (!zone) return 0;
    date::sys_info info;
    date::local_seconds local;
    if (!localTime.empty() && readLocal(localTime, local)) {
        // A time skipped or repeated by a clock change reads as the earlier
        // of its two offsets.
        const date::local_info li = zone->get_info(local);
        info = li.first;
    } else {
        info = zone->get_info(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()));
    }
    // The system database tells only whether daylight saving is on, not by
    // how much: the standard offset is that of the period before.
    for (int step = 0; !daylightSaving && info.save != std::chrono::minutes(0) && step < 4; ++step)
        info = zone->get_info(info.begin - std::chrono::seconds(1));
    return static_cast<int>(-info.offset.count());
}

} // namespace kre::utility
