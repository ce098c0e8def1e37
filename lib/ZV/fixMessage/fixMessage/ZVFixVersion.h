#pragma once
// FIX version (tag 8, BeginString). Versions order by value.
#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>

class ZVFixVersionTraits : public ZVFixEnumTraits {
public:
    enum Enum { Invalid = -1, FIX3_0 = 0, FIX4_0 = 1, FIX4_1 = 2, FIX4_2 = 3, FIX4_3 = 4, FIX4_4 = 5, FIX5_0 = 6 };

    // Rows from the FIX library: the wire value is the text of tag 8.
    static void getMapping(EnumValueToStringPairMap& map);

    bool operator<(const ZVFixVersionTraits& o) const noexcept { return _value < o._value; }
    bool operator<=(const ZVFixVersionTraits& o) const noexcept { return _value <= o._value; }
    bool operator>(const ZVFixVersionTraits& o) const noexcept { return _value > o._value; }
    bool operator>=(const ZVFixVersionTraits& o) const noexcept { return _value >= o._value; }
    bool operator<(int v) const noexcept { return _value < v; }
    bool operator<=(int v) const noexcept { return _value <= v; }
    bool operator>(int v) const noexcept { return _value > v; }
    bool operator>=(int v) const noexcept { return _value >= v; }

protected:
    using ZVFixEnumTraits::ZVFixEnumTraits;
};

extern template class ZVFixEnum<ZVFixVersionTraits>;
