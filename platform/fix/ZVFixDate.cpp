#include "ZVFixDate.h"

bool ZVFixDate::read(const char* text, size_t length) noexcept
{
    _date = RWDate();
    if (text == nullptr || length < 8 || (length > 8 && text[8] != '-')) return false;
    unsigned v[8];
    for (size_t i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v[i] = static_cast<unsigned>(text[i] - '0');
    }
    const int year = static_cast<int>(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3]);
    _date = RWDate(v[6] * 10 + v[7], v[4] * 10 + v[5], year);
    return _date.isValid();
}
