#include "RWLocale.h"

#include "RWCalendar.h"
#include "RWClockUtil.h"

#include <cstdio>
#include <ctime>

namespace {

struct Cursor {
    const char* p;
    const char* end;

    bool atEnd() const noexcept { return p == end; }
    bool isDigit() const noexcept { return p != end && *p >= '0' && *p <= '9'; }
    bool isSpace() const noexcept { return p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r')); }
    void skipSpace() noexcept
    {
        while (isSpace()) ++p;
    }
};

// Between minCount and maxCount digits; a further digit fails.
bool readNumber(Cursor& c, unsigned minCount, unsigned maxCount, unsigned& value, unsigned& count)
{
    value = 0;
    count = 0;
    while (c.isDigit() && count < maxCount) {
        value = value * 10 + static_cast<unsigned>(*c.p - '0');
        ++c.p;
        ++count;
    }
    return count >= minCount && !c.isDigit();
}

bool readDatePart(Cursor& c, RWClockFields& out)
{
    unsigned month, day, year, n;
    if (!readNumber(c, 1, 2, month, n)) return false;
    if (c.atEnd() || (*c.p != '/' && *c.p != '-' && *c.p != '.')) return false;
    const char sep = *c.p++;
    if (!readNumber(c, 1, 2, day, n)) return false;
    if (c.atEnd() || *c.p != sep) return false;
    ++c.p;
    if (!readNumber(c, 2, 4, year, n) || n == 3) return false;
    int64_t y = year;
    if (n == 2) y += year < 69 ? 2000 : 1900;
    if (!RWCalendar::isValidDate(y, month, day)) return false;
    out.year = y;
    out.month = month;
    out.day = day;
    return true;
}

bool readTimePart(Cursor& c, RWClockFields& out)
{
    unsigned hour, n;
    unsigned parts[2] = {0, 0};
    unsigned groups = 0;
    if (!readNumber(c, 1, 2, hour, n)) return false;
    while (groups < 2 && c.p != c.end && *c.p == ':') {
        ++c.p;
        if (!readNumber(c, 2, 2, parts[groups], n) || parts[groups] > 59) return false;
        ++groups;
    }
    const Cursor beforeSuffix = c;
    c.skipSpace();
    bool meridian = false;
    bool pm = false;
    if (c.end - c.p >= 2 && (c.p[1] == 'm' || c.p[1] == 'M')) {
        const char a = c.p[0];
        if (a == 'a' || a == 'A' || a == 'p' || a == 'P') {
            meridian = true;
            pm = a == 'p' || a == 'P';
            c.p += 2;
        }
    }
    if (meridian) {
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (pm ? 12 : 0);
    } else {
        c = beforeSuffix;
        if (groups == 0 || hour > 23) return false;
    }
    out.hour = hour;
    out.minute = parts[0];
    out.second = parts[1];
    return true;
}

template <class Part>
bool readWhole(std::string_view text, RWClockFields& out, Part part)
{
    Cursor c{text.data(), text.data() + text.size()};
    RWClockFields f = out;
    c.skipSpace();
    if (!part(c, f)) return false;
    c.skipSpace();
    if (!c.atEnd()) return false;
    out = f;
    return true;
}

}

const RWLocale& RWLocale::global() noexcept
{
    static const RWLocale locale;
    return locale;
}

bool RWLocale::readDate(std::string_view text, RWClockFields& out) const
{
    return readWhole(text, out, readDatePart);
}

bool RWLocale::readTime(std::string_view text, RWClockFields& out) const
{
    return readWhole(text, out, readTimePart);
}

bool RWLocale::readDateTime(std::string_view text, RWClockFields& out) const
{
    return readWhole(text, out, [](Cursor& c, RWClockFields& f) {
        if (!readDatePart(c, f)) return false;
        const char* sepStart = c.p;
        c.skipSpace();
        if (c.p != c.end && *c.p == ';') {
            ++c.p;
            c.skipSpace();
        }
        return c.p != sepStart && readTimePart(c, f);
    });
}

std::string RWLocale::format(const RWClockFields& f, const char* fmt) const
{
    if (!fmt || !RWClockUtil::isValid(f)) return std::string();
    const int64_t days = RWCalendar::daysFromCivil(f.year, f.month, f.day);
    std::tm tm = RWClockUtil::toTm(f);
    tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - RWCalendar::daysFromCivil(f.year, 1, 1));
    // The year always has four digits, which strftime does not give below 1000.
    std::string expanded;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 'Y') {
            char year[8];
            std::snprintf(year, sizeof year, "%04d", static_cast<int>(f.year));
            expanded += year;
            ++p;
        } else if (p[0] == '%' && p[1] != '\0') {
            expanded.append(p, 2);
            ++p;
        } else {
            expanded += *p;
        }
    }
    char buf[256];
    const size_t n = expanded.empty() ? 0 : std::strftime(buf, sizeof buf, expanded.c_str(), &tm);
    return std::string(buf, n);
}
