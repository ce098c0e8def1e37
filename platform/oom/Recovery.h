#pragma once
// Client of the order-state service: what the service knows of a recovery
// topic's orders when the engine restarts. `recover` is one request on the
// bus; how it travels belongs to the transport that the process (or a test)
// installs with `setTransport`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <product/Data.h>
#include <rw/RWCString.h>

namespace kre::oom {

// Which of an order's stored field sets to read.
enum TradingDataType { Current = 0, Target = 1, Cancel = 2 };

// Stored FIX fields of one set, in the order they were stored.
using Fields = std::vector<std::pair<int, std::string>>;

class ReturnCode {
public:
    enum Value {
        Success = 0,
        InvalidTopic = 1,
        RequestSendingFailure = 2,
        WaitForResponseTimeout = 3,
        InvalidResponseData = 4,
        InvalidProtocol = 5,
        NoServerResponse = 6,
        TimerRegisteringFailure = 7,
        UnknownError = 8,
    };

    ReturnCode(Value value = Success) noexcept : _value(value) {}
    static ReturnCode fromInt(int value) noexcept { return ReturnCode(static_cast<Value>(value)); }

    explicit operator bool() const noexcept { return _value == Success; }
    Value value() const noexcept { return _value; }
    const char* asString() const noexcept;
    bool operator==(const ReturnCode& other) const noexcept { return _value == other._value; }

private:
    Value _value;
};

class OrderState {
public:
    enum Status {
        PendingNew = 0,
        PendingCancel = 1,
        PendingReplace = 2,
        Suspended = 3,
        Expired = 4,
        DoneForDay = 5,
        Canceled = 6,
        Rejected = 7,
        Replaced = 8,
        New = 9,
    };
    static const char* asString(Status status) noexcept;

    OrderState();

    // The current FIX fields, built from the stored Current set when first
    // read: most orders are never read this way, and a group is large.
    const kre::fix::bin::TagValueGroup& currentTradingData() const { return current().group(); }
    kre::fix::bin::TagValueGroup& currentTradingData() { return current().group(); }
    // The stored Current set.
    const Fields& currentFields() const { return current().fields; }
    // Empty when the order's market id names no known product.
    const kre::product::Data::Ptr& productPtr() const noexcept { return _product; }

    bool isPendingNew() const noexcept { return _pendingNew; }
    bool isPendingReplace() const noexcept { return _pendingReplace; }
    bool isPendingCancel() const noexcept { return _pendingCancel; }
    bool isPartiallyFilled() const noexcept { return _partiallyFilled; }
    bool isReplaced() const noexcept { return _replaced; }
    Status orderStatus() const noexcept { return _status; }

    // For the client that builds the state.
    void setCurrent(Fields fields);
    void setProduct(const kre::product::Data::Ptr& product) { _product = product; }
    void setPendingNew(bool on) noexcept { _pendingNew = on; }
    void setPendingReplace(bool on) noexcept { _pendingReplace = on; }
    void setPendingCancel(bool on) noexcept { _pendingCancel = on; }
    void setPartiallyFilled(bool on) noexcept { _partiallyFilled = on; }
    void setReplaced(bool on) noexcept { _replaced = on; }
    void setOrderStatus(Status status) noexcept { _status = status; }

private:
    // The Current set and its group, built once whichever copy reads it
    // first (copies of an order may be read on other threads).
    struct CurrentSet {
        Fields fields;
        mutable std::once_flag once;
        mutable std::unique_ptr<kre::fix::bin::TagValueGroup> tvg;
        kre::fix::bin::TagValueGroup& group() const;
    };
    // Without a Current set: an empty one, shared by all such states.
    const CurrentSet& current() const;
    CurrentSet& current();

    // Shared so that a copied order reads the same current fields.
    std::shared_ptr<CurrentSet> _current;
    kre::product::Data::Ptr _product;
    bool _pendingNew = false;
    bool _pendingReplace = false;
    bool _pendingCancel = false;
    bool _partiallyFilled = false;
    bool _replaced = false;
    Status _status = New;
};

class OrderData {
public:
    OrderData() = default;
    OrderData(std::string orderUUId, std::string requestTopic)
        : _orderUUId(std::move(orderUUId)), _requestTopic(std::move(requestTopic))
    {
    }

    const OrderState& state() const noexcept { return _state; }
    OrderState& state() noexcept { return _state; }
    const std::string& orderUUId() const noexcept { return _orderUUId; }
    const std::string& requestTopic() const noexcept { return _requestTopic; }

    // Fills an empty group with the stored fields of one set; false when the
    // set is empty or a field does not fit the group.
    bool asFix(kre::fix::bin::TagValueGroup& group, TradingDataType kind) const;

    const Fields& fields(TradingDataType kind) const { return kind == Current ? _state.currentFields() : _fields[kind]; }
    // Current is the state's current set.
    void setFields(TradingDataType kind, Fields fields);

private:
    std::string _orderUUId;
    std::string _requestTopic;
    OrderState _state;
    Fields _fields[3]; // Target and Cancel
};

using OrderContainer = std::vector<OrderData>;
// A closed order's UUID text to its OrderVId and execution ids.
using OrderIDMap = std::map<std::string, std::pair<uint32_t, std::set<std::string>>>;
using ExecIDSet = std::set<std::string>;

// Narrows a query; the engine asks for everything.
struct RecoveryCriteria {};

struct RecoveryResult {
    ReturnCode code;
    OrderContainer orders;
    OrderIDMap evictedOrderIds;
    ExecIDSet evictedExecIds;
};

namespace recovery {

using Transport = std::function<RecoveryResult(const RWCString& topic, const RecoveryCriteria* criteria,
                                               unsigned long timeoutMs)>;

// One query on a recovery topic; blocks until the answer or the time-out
// (milliseconds). Without a transport: RequestSendingFailure.
RecoveryResult recover(const RWCString& topic, const RecoveryCriteria* criteria, unsigned long timeoutMs);

// Installs the way queries travel (the bus client, or a test's script);
// an empty function removes it.
void setTransport(Transport transport);

}

}
