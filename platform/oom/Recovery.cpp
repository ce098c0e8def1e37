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

OrderState::OrderState() = default;

namespace {

bool fill(kre::fix::bin::TagValueGroup& group, const Fields& fields)
{
    for (const auto& [tag, value] : fields)
        if (!group.setPair(tag, value)) return false;
    return true;
}

}

kre::fix::bin::TagValueGroup& OrderState::CurrentSet::group() const
{
    std::call_once(once, [this] {
        tvg = std::make_unique<kre::fix::bin::TagValueGroup>();
        fill(*tvg, fields);
    });
    return *tvg;
}

const OrderState::CurrentSet& OrderState::current() const
{
    static const CurrentSet none;
    return _current ? *_current : none;
}

OrderState::CurrentSet& OrderState::current()
{
    if (!_current) _current = std::make_shared<CurrentSet>();
    return *_current;
}

void OrderState::setCurrent(Fields fields)
{
    auto set = std::make_shared<CurrentSet>();
    set->fields = std::move(fields);
    _current = std::move(set);
}

bool OrderData::asFix(kre::fix::bin::TagValueGroup& group, TradingDataType kind) const
{
    const Fields& set = fields(kind);
    return !set.empty() && fill(group, set);
}

void OrderData::setFields(TradingDataType kind, Fields fields)
{
    if (kind == Current)
        _state.setCurrent(std::move(fields));
    else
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
