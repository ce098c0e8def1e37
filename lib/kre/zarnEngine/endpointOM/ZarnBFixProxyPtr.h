#pragma once
// The handle on one binary FIX request: the message, a counted reference on
// it, and the received event it came in (which keeps the bus body out of its
// pool while the handle lives). Copies share all three.
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <kre/kreApp/core/Event.h>

namespace kre::pool::OM {

struct ZarnBFixProxyPtr {
    ZarnBFixProxyPtr() = default;
    explicit ZarnBFixProxyPtr(const kre::fix::bin::MessagePtr& message,
                              const kre::app::core::EventPtr& event = kre::app::core::EventPtr())
        : _msgPtr(message.get()), _bFixPtr(message), _bFixProxyPtr(event)
    {
    }

    bool empty() const noexcept { return _msgPtr == nullptr; }

    kre::fix::bin::Message* _msgPtr = nullptr;
    kre::fix::bin::MessagePtr _bFixPtr;
    kre::app::core::EventPtr _bFixProxyPtr;
};

}
