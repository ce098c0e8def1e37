#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <ZV/fixMessage/fixMessage/ZVFixTime.h>
#include <ZV/fixMessage/fixMessage/ZVFixVersion.h>
#include <ZV/utility/core/MilliTime.h>

#include <toolkit/QVLog.h>

#include <cinttypes>
#include <cstdio>
#include <set>

namespace kre::pool::OM::admin {

namespace {

bool isBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}

bool convertZVFixTime(std::string& strFixTime_)
{
    size_t begin = 0;
    size_t end = strFixTime_.size();
    while (begin < end && isBlank(strFixTime_[begin])) ++begin;
    while (end > begin && isBlank(strFixTime_[end - 1])) --end;

    // Only the full date and time: a date alone would read as its midnight.
    const size_t length = end - begin;
    if (length == 17 || length == 21) {
        ZVFixTime time;
        time.set(strFixTime_.data() + begin, length, ZVFixTime::Version(ZVFixVersionTraits::FIX4_2));
        const kre::utility::MilliTime mt = time.isValid() ? time.milliTime() : kre::utility::MilliTime();
        if (!!mt) {
            char buffer[40];
            const int n = std::snprintf(buffer, sizeof buffer, "%" PRId64 ".%03u", static_cast<int64_t>(mt.seconds()),
                                        static_cast<unsigned>(mt.milliseconds()));
            strFixTime_.assign(buffer, static_cast<size_t>(n));
            return true;
        }
    }
    QV_LOG(QVLog::Warning) << "convertZVFixTime fail to convert ZVFixTime [" << strFixTime_ << ", " << strFixTime_
                           << "], inconsistency detected!" << QVLog::send;
    return false;
}

bool isTimeTag(const int& tag_)
{
    static const std::set<int> timeTags{60, 7509};
    return timeTags.count(tag_) != 0;
}

}
