#pragma once
// FIX order status (tag 39).
#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>

class ZVFixOrderStatusTraits : public ZVFixEnumTraits {
public:
    enum Enum {
        Invalid = -1,
        New = 0,
        PartiallyFilled = 1,
        Filled = 2,
        DoneForDay = 3,
        Cancelled = 4,
        Replaced = 5,
        PendingCancelReplace = 6,
        Stopped = 7,
        Rejected = 8,
        Suspended = 9,
        PendingNew = 10,
        Calculated = 11,
        Expired = 12,
        Restated = 13,
        PendingCancel = 14,
        PendingReplace = 15,
        Trade = 16,
        TradeCorrect = 17,
        TradeCancel = 18,
        OrderStatus = 19,
        Unknown = 20
    };

    // Rows from the FIX library: the wire value is the code of tag 39.
    static void getMapping(EnumValueToStringPairMap& map);

    static bool isPendingReplace(const ZVFixEnum<ZVFixOrderStatusTraits>& status) noexcept;

protected:
    using ZVFixEnumTraits::ZVFixEnumTraits;
};

extern template class ZVFixEnum<ZVFixOrderStatusTraits>;
