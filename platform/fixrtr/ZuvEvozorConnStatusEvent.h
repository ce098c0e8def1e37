#pragma once
// A router connection, or one publisher behind a bus line, went up or down.
#include <app/ConnStatusEvent.h>
#include <kre/kreApp/core/EventT.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {
class ZuvEvozorConnStatusEvent;
}

template <>
struct kre::app::core::EventClassName<kre::router::vumo::ZuvEvozorConnStatusEvent> {
    static constexpr const char* text = "ZuvEvozorConnStatusEvent";
};

namespace kre::router::vumo {

class ZuvEvozorConnStatusEvent
    : public kre::app::core::EventT<ZuvEvozorConnStatusEvent, kre::app::proc::ConnStatusEvent> {
    using Base = kre::app::core::EventT<ZuvEvozorConnStatusEvent, kre::app::proc::ConnStatusEvent>;

public:
    ZuvEvozorConnStatusEvent(const RWCString& connection, bool isTransient, bool isUp, const RWCString& lineType,
                             const RWCString& address, const RWCString& reason, const RWCString& topic,
                             const RWCString& senderLocation, bool isLogical, const RWCString& secMsgMode)
        : Base(connection, isUp), _isTransient(isTransient), _lineType(lineType), _address(address),
          _reason(reason), _topic(topic), _senderLocation(senderLocation), _isLogical(isLogical),
          _secMsgMode(secMsgMode)
    {
    }

    bool isTransient() const noexcept { return _isTransient; }
    const RWCString& lineType() const noexcept { return _lineType; }
    const RWCString& address() const noexcept { return _address; }
    const RWCString& reason() const noexcept { return _reason; }
    const RWCString& topic() const noexcept { return _topic; }
    const RWCString& senderLocation() const noexcept { return _senderLocation; }
    bool isLogical() const noexcept { return _isLogical; }
    const RWCString& secMsgMode() const noexcept { return _secMsgMode; }

private:
    bool _isTransient;
    RWCString _lineType;
    RWCString _address;
    RWCString _reason;
    RWCString _topic;
    RWCString _senderLocation;
    bool _isLogical;
    RWCString _secMsgMode;
};

} // namespace kre::router::vumo
