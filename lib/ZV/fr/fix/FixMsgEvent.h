#pragma once
// The event that carries one received FIX message to a handler.
#include <memory>

#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>

namespace kre::router::vumo {

// What a received message leaves with the event; filled by the receiving line.
struct FixMsgEventBody {
};

class FixMsgEvent : public kre::app::core::EventT<FixMsgEvent, kre::app::core::PersistentEvent> {
public:
    // A new event with a new body of its own.
    FixMsgEvent();
    ~FixMsgEvent() override;

    FixMsgEvent(const FixMsgEvent&) = delete;
    FixMsgEvent& operator=(const FixMsgEvent&) = delete;

    FixMsgEventBody* body() const noexcept { return _body.get(); }

    // The body carries nothing yet; the image is a version word.
    void serialize(OutputStream& out) const override;
    bool deserialize(InputStream& in) override;

private:
    std::unique_ptr<FixMsgEventBody> _body;
};

// Result of registering "FixMsgEvent" in the event factory at load time.
// Referring to it keeps the registration in a link.
extern const bool registration;

}
