#pragma once
// The report kinds that select an execution report's default fields.
namespace kre::pool::OM {

struct ReportTypes {
    enum Enum { Ack = 0, NewReject = 1, ReplaceAck = 2, CancelAck = 3, CancelReject = 4 };
};

}
