#pragma once
// Types that both kinds of bus line share.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>

#include <boost/function.hpp>
#include <lbm/lbm.h>

#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::router::vumo::UMPCommon {

// A remote publisher as a receiver knows it: the source string the bus gives
// for it. Only the receiving line's per-source records are made of it.
class SourceIdentifier {
public:
    RWCString getSourceId() const { return _source; }

protected:
    explicit SourceIdentifier(const RWCString& source) : _source(source) {}
    ~SourceIdentifier() = default;
    SourceIdentifier(const SourceIdentifier&) = default;
    SourceIdentifier& operator=(const SourceIdentifier&) = default;

    RWCString _source;
};

// The value of the message property "msg_t" that marks a control message.
enum MessageType : std::int32_t { Invalid = -1, US = 0, HandShake = 1, USR = 2, Other = 3 };

// The way a source's messages in flight crossed its flight size.
enum FlightSizeDirection : std::int32_t { OVER_FLIFHT_SIZE = 1, UNDER_FLIGHT_SIZE = 2 };

struct FlightSizeInfo {
    RWCString topic;
    FlightSizeDirection direction;
};

struct MessageStableInfo {
    RWCString topic;
    std::uint32_t seqNo;
    void* clientd;  // the client data the message was sent with
};

// Delivery confirmations carry the same fields, and take the same functors.
using DeliveryConfirmationInfo = MessageStableInfo;

struct ForceReclaimInfo {
    RWCString topic;
    std::uint32_t seqNo;
};

using FlightSizeFunctor = RWTFunctor1<const FlightSizeInfo&>;
using MessageStableFunctor = RWTFunctor1<const MessageStableInfo&>;
using DeliveryConfirmationFunctor = RWTFunctor1<const DeliveryConfirmationInfo&>;
using ForceReclaimFunctor = RWTFunctor1<const ForceReclaimInfo&>;

} // namespace kre::router::vumo::UMPCommon

namespace kre::router::vumo::UMPCommon {

// Which one consumer gets a receiving line's data messages.
enum ProcessingMode : std::int32_t {
    mDefault = 0,
    mRawMsgFunctor = 1,
    mRawMsgDelegate = 2,
    mLbmMsgFunctor = 3,
    mLbmMsgDelegate = 4,
    mFixMsgEventFunctor = 5,
    mFixMsgEventDelegate = 6
};

// Unrecoverable loss on a receiving line: its topic or pattern, the source
// string, the topic the message came on.
using MessageLossInfo = std::tuple<RWCString, RWCString, RWCString>;

// A payload that is text FIX: it begins "8=FIX.", read only when it is that
// long.
inline bool isTextFix(const char* data, std::size_t length) noexcept
{
    return data != nullptr && length >= 6 && std::memcmp(data, "8=FIX.", 6) == 0;
}

// A control message a receiving line got, with the "msg_t" it carried.
struct InternalMsg {
    lbm_msg_t& lbmMsg;
    MessageType type;
};
using InternalMsgCb = boost::function<void(const InternalMsg&)>;

} // namespace kre::router::vumo::UMPCommon
