#include <ZV/fixTag/ZVFixTag.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

inline bool digit(char c) noexcept { return static_cast<unsigned char>(c - '0') <= 9; }
inline int digitValue(char c) noexcept { return c - '0'; }

}

bool ZVFixTag::convert(const char* p, size_t length, int& tag) noexcept
{
    switch (length) {
    case 1:
        if (!digit(p[0])) return false;
        tag = digitValue(p[0]);
        return true;
    case 2:
        if (!digit(p[0]) || !digit(p[1])) return false;
        tag = digitValue(p[0]) * 10 + digitValue(p[1]);
        return true;
    case 3:
        if (!digit(p[0]) || !digit(p[1]) || !digit(p[2])) return false;
        tag = digitValue(p[0]) * 100 + digitValue(p[1]) * 10 + digitValue(p[2]);
        return true;
    case 4:
        if (!digit(p[0]) || !digit(p[1]) || !digit(p[2]) || !digit(p[3])) return false;
        tag = digitValue(p[0]) * 1000 + digitValue(p[1]) * 100 + digitValue(p[2]) * 10 + digitValue(p[3]);
        return true;
    case 5:
        if (!digit(p[0]) || !digit(p[1]) || !digit(p[2]) || !digit(p[3]) || !digit(p[4])) return false;
        tag = digitValue(p[0]) * 10000 + digitValue(p[1]) * 1000 + digitValue(p[2]) * 100 + digitValue(p[3]) * 10 + digitValue(p[4]);
        return true;
    default:
        break;
    }
    // Refuse a value beyond int rather than let it wrap onto another tag.
    uint64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!digit(p[i])) return false;
        v = v * 10 + static_cast<uint64_t>(digitValue(p[i]));
        if (v > static_cast<uint64_t>(INT_MAX)) return false;
    }
    tag = static_cast<int>(v);
    return true;
}

size_t ZVFixTag::convert(int tag, char* out) noexcept
{
    if (tag < 10) {
        out[0] = static_cast<char>('0' + tag);
        return 1;
    }
    if (tag < 100) {
        out[0] = static_cast<char>('0' + tag / 10);
        out[1] = static_cast<char>('0' + tag % 10);
        return 2;
    }
    if (tag < 1000) {
        out[0] = static_cast<char>('0' + tag / 100);
        out[1] = static_cast<char>('0' + tag / 10 % 10);
        out[2] = static_cast<char>('0' + tag % 10);
        return 3;
    }
    if (tag < 10000) {
        out[0] = static_cast<char>('0' + tag / 1000);
        out[1] = static_cast<char>('0' + tag / 100 % 10);
        out[2] = static_cast<char>('0' + tag / 10 % 10);
        out[3] = static_cast<char>('0' + tag % 10);
        return 4;
    }
    if (tag < 100000) {
        out[0] = static_cast<char>('0' + tag / 10000);
        out[1] = static_cast<char>('0' + tag / 1000 % 10);
        out[2] = static_cast<char>('0' + tag / 100 % 10);
        out[3] = static_cast<char>('0' + tag / 10 % 10);
        out[4] = static_cast<char>('0' + tag % 10);
        return 5;
    }
    size_t n = 0;
    for (int v = tag; v != 0; v /= 10) out[n++] = static_cast<char>('0' + v % 10);
    out[n] = '\0';
    std::reverse(out, out + n);
    return n;
}
