#pragma once
// Stand-in for the utility library's time-zone service, over the system's
// time-zone database (tzdata). Zones are named as in that database
// ("America/New_York", "Europe/London", "UTC"); names are exact.
#include <string>

namespace kre::utility {

class TimeZone {
public:
    // Whether the database knows the zone.
    static bool localeIsValid(const std::string& name);

    // The seconds to add to a wall-clock time of the zone to get UTC (New
    // York in winter: 18000). `localTime` is the wall-clock moment the
    // offset is wanted for, "YYYYMMDD-HH:MM:SS" with optional ".mmm"; empty,
    // or a text not of that form, means now. With `daylightSaving` the
    // offset in force then, daylight saving included; without it the
    // zone's standard offset. 0 for a zone the database does not know.
    static int getOffset(const std::string& name, const std::string& localTime, bool daylightSaving);
};

} // namespace kre::utility
