#pragma once
// FIX order reject reason (tag 103).
#include <ZV/fixMessage/fixMessage/ZVFixEnum.h>

class ZVFixOrderRejectReasonTraits : public ZVFixEnumTraits {
public:
    enum Enum {
        Invalid = -1,
        BrokerOption = 0,
        UnknownSymbol = 1,
        ExchangeClosed = 2,
        OrderExceedsLimit = 3,
        TooLateToEnter = 4,
        UnknownOrder = 5,
        DuplicateOrder = 6,
        Other = 7,
        DuplicateVerbalOrder = 8,
        StaleOrder = 9
    };

    // Rows from the FIX library: the wire value is the code of tag 103.
    static void getMapping(EnumValueToStringPairMap& map);

protected:
    using ZVFixEnumTraits::ZVFixEnumTraits;
};

extern template class ZVFixEnum<ZVFixOrderRejectReasonTraits>;
