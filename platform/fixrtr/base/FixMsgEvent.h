#pragma once
// The event that carries one received FIX message to a handler, and its body,
// shared by every copy of the event.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <QVBase/QVManagedPointer.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <fix/ZVFixMessage.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::router::vumo {

using nanotime_t = std::uint64_t;

class FixMsgEventImpl;
using FixMsgEventImplPtr = QVManagedPointer<FixMsgEventImpl, QVDefaultRefCountingTraits>;

class FixMsgEventImpl {
public:
    using Encoding = kre::fix::bin::TagValueGroup::Encoding;

    FixMsgEventImpl() = default;
    FixMsgEventImpl(const RWCString& source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo,
                    const RWTFunctor1<unsigned int>& ackFunctor, void* clientd);
    FixMsgEventImpl(const FixMsgEventImpl&) = delete;
    FixMsgEventImpl& operator=(const FixMsgEventImpl&) = delete;

    // Once per body: the last event sharing it calls it after handling.
    virtual void ack();
    virtual ~FixMsgEventImpl();
    virtual void serialize(kre::app::core::PersistentEvent::OutputStream& out) const;
    virtual bool deserialize(kre::app::core::PersistentEvent::InputStream& in);
    virtual bool isUMPMsg() const { return false; }
    // Offered the body by each dying event (with the event's own reference);
    // a pooled body takes itself back when that is the last reference.
    virtual void returnToPool(FixMsgEventImplPtr& self);

    Encoding encoding() const noexcept { return _type; }
    // Parsed on demand; empty when the payload does not parse.
    const QVManagedPointer<ZVFixMessage>& fixMessage();
    const QVManagedPointer<kre::fix::bin::Message>& bFixMessage();

    const RWCString& source() const noexcept { return _source; }
    std::uint32_t seqNo() const noexcept { return _seqNo; }
    void* clientd() const noexcept { return _clientd; }
    const char* msgStr() const noexcept { return _msgStr; }
    std::size_t msgLen() const noexcept { return _msgLen; }
    nanotime_t timeOfReceiving() const noexcept { return _timeOfReceiving; }
    void setTimeOfReceiving(nanotime_t t) noexcept { _timeOfReceiving = t; }

protected:
    friend class FixMsgEvent;

    RWCString _source;
    bool _parsed = false;
    QVManagedPointer<ZVFixMessage> _fixMessagePtr;
    QVManagedPointer<kre::fix::bin::Message> _bfixMessagePtr;
    std::uint32_t _seqNo = 0;
    RWTFunctor1<unsigned int> _ackFunctor;
    void* _clientd = nullptr;
    const char* _msgStr = nullptr;
    std::size_t _msgLen = 0;
    nanotime_t _timeOfReceiving = 0;
    Encoding _type = kre::fix::bin::TagValueGroup::ASCII;
    // Events (not other handles) sharing the body: the last one to go acks.
    std::atomic<std::uint32_t> _events{0};
};

class FixMsgEvent : public kre::app::core::EventT<FixMsgEvent, kre::app::core::PersistentEvent> {
public:
    // A new event with a new body of its own.
    FixMsgEvent();
    // Takes the body, which holds no other reference yet.
    explicit FixMsgEvent(FixMsgEventImpl* body);
    // Shares the body of a handle the caller keeps.
    explicit FixMsgEvent(const FixMsgEventImplPtr& body);
    FixMsgEvent(const FixMsgEvent& other);
    ~FixMsgEvent() override;

    FixMsgEvent& operator=(const FixMsgEvent&) = delete;

    FixMsgEventImpl* body() const noexcept { return _impl.get(); }
    const FixMsgEventImplPtr& impl() const noexcept { return _impl; }

    FixMsgEventImpl::Encoding encoding() const noexcept { return _impl->encoding(); }
    const QVManagedPointer<ZVFixMessage>& fixMessage() const { return _impl->fixMessage(); }
    const QVManagedPointer<kre::fix::bin::Message>& bFixMessage() const { return _impl->bFixMessage(); }

    void serialize(OutputStream& out) const override;
    bool deserialize(InputStream& in) override;

private:
    FixMsgEventImplPtr _impl;
};

}
