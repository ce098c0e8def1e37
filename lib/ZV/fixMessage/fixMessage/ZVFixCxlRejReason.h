#pragma once
// FIX cancel reject reason (tag 102): its codes are the wire digits.
class ZVFixCancelRejectReasonTraits {
public:
    enum Enum {
        Invalid = -1,
        TooLateToCancel = 0,
        UnknownOrder = 1,
        BrokerOption = 2,
        OrderInPendingState = 3,
        UnableToProcessMassCancelRequest = 4,
        OrigOrdModTimeTransactTimeMismatch = 5,
        DuplicateClOrdID = 6
    };
};
