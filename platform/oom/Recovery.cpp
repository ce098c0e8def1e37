#include <oom/Recovery.h>

#include <mutex>

namespace kre::oom {

const char* ReturnCode::asString() const noexcept
{
    switch (_value) {
    case Success: return "Success";
    case InvalidTopic: return "Recover topic is not created and started correctly";
    case RequestSendingFailure: return "Failed to send recover request";
    case WaitForResponseTimeout: return "Timeout when waiting for recover response";
    case InvalidResponseData: return "Invalid/corrupted response data received";
    case InvalidProtocol: return "The protocol mismatch with QUELM";
    case NoServerResponse: return "Timeout when waiting for poll response";
    case TimerRegisteringFailure: return "Failed to register timer in 29r context thread";
    case UnknownError: return "Unknown Error";
    }
    return "*** Invalid ReturnCode ***";
}

const char* OrderState::asString(Status status) noexcept
{
    switch (status) {
    case PendingNew: return "PendingNew";
    case PendingCancel: return "PendingCancel";
    case PendingReplace: return "PendingReplace";
    case Suspended: return "Suspended";
    case Expired: return "Expired";
    case DoneForDay: return "DoneForDay";
    case Canceled: return "Canceled";
    case Rejected: return "Rejected";
    case Replaced: return "Replaced";
    case New: return "New";
    }
    return "Unknown";
}

OrderState::OrderState() : _current(std::make_shared<kre::fix::bin::TagValueGroup>()) {}

namespace {

bool fill(kre::fix::bin::TagValueGroup& group, const Fields& fields)
{
    for (const auto& [tag, value] : fields)
        if (!group.setPair(tag, value)) return false;
    return true;
}

}

void OrderState::setCurrent(const Fields& fields)
{
    auto group = std::make_shared<kre::fix::bin::TagValueGroup>();
    fill(*group, fields);
    _current = std::move(group);
}

bool OrderData::asFix(kre::fix::bin::TagValueGroup& group, TradingDataType kind) const
{
    const Fields& fields = _fields[kind];
    return !fields.empty() && fill(group, fields);
}

void OrderData::setFields(TradingDataType kind, Fields fields)
{
    if (kind == Current) _state.setCurrent(fields);
    _fields[kind] = std::move(fields);
}

namespace recovery {

namespace {

std::mutex transportMutex;
Transport& installed()
{
    static Transport transport;
    return transport;
}

}

RecoveryResult recover(const RWCString& topic, const RecoveryCriteria* criteria, unsigned long timeoutMs)
{
    Transport transport;
    {
        const std::lock_guard<std::mutex> lock(transportMutex);
        transport = installed();
    }
    if (!transport) {
        RecoveryResult result;
        result.code = ReturnCode::RequestSendingFailure;
        return result;
    }
    return transport(topic, criteria, timeoutMs);
}

void setTransport(Transport transport)
{
    const std::lock_guard<std::mutex> lock(transportMutex);
    installed() = std::move(transport);
}

}

}
