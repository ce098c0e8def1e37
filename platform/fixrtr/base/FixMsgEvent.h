#pragma once
// The event that carries one received FIX message to a handler, and its body,
// shared by every copy of the event and by the binary handles taken on it.
//
// The body holds the message in the form it came in (a text message, a binary
// message, or the received bytes, not owned) and makes the other forms on
// first request, once. The bytes stay the creator's until the body is
// acknowledged: the last event sharing the body acknowledges it, after its
// handling; handles (BFixProxyPtr) keep the body, not the bytes.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <QVBase/QVAtomicCounter.h>
#include <QVBase/QVManagedPointer.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/utility/core/GivenBackList.h>
#include <fix/ZVFixMessage.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>
#include <rw/RWCString.h>
#include <rw/RWFunctor.h>

namespace kre::router::vumo {

using nanotime_t = std::uint64_t;

class FixMsgEventImpl;
// The count lives in the body: a pooled body is used again without a new
// count cell for each message.
using FixMsgEventImplPtr = QVManagedPointer<FixMsgEventImpl, QVIntrusiveCountingTraits>;

class FixMsgEventImpl {
public:
    using Encoding = kre::fix::bin::TagValueGroup::Encoding;
    using AckFunctor = RWTFunctor1<unsigned int>;
    using FixMessagePtr = QVManagedPointer<ZVFixMessage>;
    using BFixMessagePtr = QVManagedPointer<kre::fix::bin::Message>;
    // The encoding of a body that has no message yet.
    static constexpr std::int32_t NoEncoding = -1;

    // Empty: no message, encoding -1 (what deserialize fills).
    FixMsgEventImpl() = default;
    // Received bytes, not copied; the encoding is read from them.
    FixMsgEventImpl(const RWCString& source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo,
                    const AckFunctor& ackFunctor, void* clientd);
    FixMsgEventImpl(const RWCString& source, const FixMessagePtr& message, std::uint32_t seqNo,
                    const AckFunctor& ackFunctor, void* clientd);
    FixMsgEventImpl(const RWCString& source, const BFixMessagePtr& message, std::uint32_t seqNo,
                    const AckFunctor& ackFunctor, void* clientd);
    FixMsgEventImpl(const FixMsgEventImpl&) = delete;
    FixMsgEventImpl& operator=(const FixMsgEventImpl&) = delete;

    // Once per body: the last event sharing it calls it after handling. The
    // acknowledgement is taken by one exchange, so a second call finds
    // nothing; the received bytes are not read afterwards.
    virtual void ack();
    virtual ~FixMsgEventImpl();
    // The persistence record: encoding, source, and the message in the form
    // of its encoding (lengths as wide as the stream's compatibility says).
    virtual void serialize(kre::app::core::PersistentEvent::OutputStream& out);
    // Reads such a record (lengths as wide as the stream's header says);
    // throws QVBufferUnderflowException when the record is short.
    virtual bool deserialize(kre::app::core::PersistentEvent::InputStream& in);
    virtual bool isUMPMsg() const { return false; }
    // Offered the body by each dying event or handle (with its own
    // reference); a pooled body takes itself back when that is the last one.
    virtual void returnToPool(FixMsgEventImplPtr& self);

    // The wire format: ASCII, Binary, or NoEncoding.
    std::int32_t encoding() const noexcept { return _type; }
    // Made on demand, once; null when the bytes are not a valid message.
    const FixMessagePtr& fixMessage();
    const BFixMessagePtr& bFixMessage();

    const RWCString& source() const noexcept { return _source; }
    std::uint32_t seqNo() const noexcept { return _seqNo; }
    void* clientd() const noexcept { return _clientd; }
    const char* msgStr() const noexcept { return _msgStr; }
    std::size_t msgLen() const noexcept { return _msgLen; }
    bool parsed() const noexcept { return _parsed; }
    nanotime_t timeOfReceiving() const noexcept { return _timeOfReceiving; }
    void setTimeOfReceiving(nanotime_t t) noexcept { _timeOfReceiving = t; }

    // The managed pointers' count (FixMsgEventImplPtr).
    void addReference() const noexcept { _references.increment(); }
    std::int32_t removeReference() const noexcept { return _references.decrement(); }
    std::int32_t references() const noexcept { return _references.getValue(); }

protected:
    friend class FixMsgEvent;

    // For a pooled body that is filled again: the message objects of the
    // previous use must not be served for the new bytes. The text object
    // goes; the binary object stays to be reloaded in place, and is not
    // served until it has been.
    void refill(const char* source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo, void* clientd);
    // A binary object to reload later (a pooled body's copy of its sample).
    void keepBinaryObject(kre::fix::bin::Message* message);
    // The received bytes are the creator's again.
    void forgetRawBytes() noexcept
    {
        _msgStr = nullptr;
        _msgLen = 0;
    }

    RWCString _source;
    bool _parsed = false;
    FixMessagePtr _fixMessagePtr;
    BFixMessagePtr _bfixMessagePtr;
    std::uint32_t _seqNo = 0;
    AckFunctor _ackFunctor;
    void* _clientd = nullptr;
    const char* _msgStr = nullptr;
    std::size_t _msgLen = 0;
    nanotime_t _timeOfReceiving = 0;
    std::int32_t _type = NoEncoding;
    // The binary object holds an earlier message (kept for reuse).
    bool _binStale = false;
    // Set by the one acknowledgement.
    std::atomic<bool> _acked{false};
    // Events (not other handles) sharing the body: the last one to go acks.
    std::atomic<std::uint32_t> _events{0};

private:
    mutable QVAtomicCounter _references{0};

    // Reloads the kept binary object from the bytes, or builds one; null
    // (and the object dropped) when the bytes are not a binary message.
    void parseBinaryBytes();
};

// A handle on the binary message of a received event. It keeps the whole
// body alive, so that a pooled body goes back to its pool only when the last
// handle or event on it goes.
class BFixProxyPtr {
public:
    using EventImplPtr = FixMsgEventImplPtr;
    using Raw_binary_msg_ptr = kre::fix::bin::Message*;

    BFixProxyPtr() noexcept = default;
    BFixProxyPtr(const EventImplPtr& body, kre::fix::bin::Message* message) : _eventImpl(body), _fixMsg(message) {}
    BFixProxyPtr(const BFixProxyPtr& other) : _eventImpl(other._eventImpl), _fixMsg(other._fixMsg) {}
    BFixProxyPtr& operator=(const BFixProxyPtr& other);
    // Most handles hold no body: those go without a call.
    ~BFixProxyPtr()
    {
        if (_eventImpl.get() != nullptr) release();
    }

    void swap(BFixProxyPtr& other) noexcept
    {
        _eventImpl.swap(other._eventImpl);
        std::swap(_fixMsg, other._fixMsg);
    }

    void dummy_func_for_safe_bool_idiom() const {}
    using SafeBool = void (BFixProxyPtr::*)() const;
    operator SafeBool() const noexcept { return _fixMsg ? &BFixProxyPtr::dummy_func_for_safe_bool_idiom : nullptr; }

    kre::fix::bin::Message* get() const noexcept { return _fixMsg; }
    kre::fix::bin::Message* operator->() const noexcept { return _fixMsg; }
    kre::fix::bin::Message& operator*() const noexcept { return *_fixMsg; }
    const EventImplPtr& eventImpl() const noexcept { return _eventImpl; }

private:
    // The pooled body goes back to its pool when this was the last
    // reference; any other body is deleted with its last reference.
    void release();

    EventImplPtr _eventImpl;
    Raw_binary_msg_ptr _fixMsg = nullptr;
};

// Storage for the events that one receiving line makes. The line's thread
// takes the storage of each new event; whichever thread deletes an event
// gives its storage back once the destructor has run. Once warm, a line
// makes its events without the heap. The store goes when its owner has
// closed it and the last of its events is deleted.
class FixMsgEventStore {
public:
    static FixMsgEventStore* create() { return new FixMsgEventStore; }
    FixMsgEventStore(const FixMsgEventStore&) = delete;
    FixMsgEventStore& operator=(const FixMsgEventStore&) = delete;

    // Adds storage for n events at once (from any thread): a line sizes it
    // with its pool, so that a backlog does not grow it message by message.
    void reserve(std::size_t n);
    // By the owner, once, instead of deleting: the storage at hand is freed
    // now, that of events still out when they are deleted.
    void close() noexcept;

private:
    friend class FixMsgEvent;
    // In front of every event's storage: its store (null for the heap), and
    // the next free storage while it is free.
    struct alignas(alignof(std::max_align_t)) Slot {
        FixMsgEventStore* store;
        Slot* next;
    };

    FixMsgEventStore() = default;
    ~FixMsgEventStore() = default;
    static Slot* makeSlot(FixMsgEventStore* store);
    // On the owner's thread only.
    Slot* take();
    // On any thread.
    static void give(Slot* slot) noexcept;
    void drop(std::size_t holds) noexcept;

    // Given back by any thread, taken by the owner.
    kre::utility::GivenBackList<Slot, &Slot::next> _slots;
    // The owner, and each storage that exists.
    std::atomic<std::size_t> _holds{1};
};

class FixMsgEvent : public kre::app::core::EventT<FixMsgEvent, kre::app::core::PersistentEvent> {
public:
    using AckFunctor = FixMsgEventImpl::AckFunctor;

    // Every event's storage knows where it goes back: the heap, or the store
    // of the line that made it (new (store) FixMsgEvent(...)).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, FixMsgEventStore& store);
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, FixMsgEventStore& store) noexcept;

    // A new event with a new, empty body of its own.
    FixMsgEvent();
    FixMsgEvent(const RWCString& source, const FixMsgEventImpl::FixMessagePtr& message, std::uint32_t seqNo,
                const AckFunctor& ackFunctor, void* clientd);
    FixMsgEvent(const RWCString& source, const FixMsgEventImpl::BFixMessagePtr& message, std::uint32_t seqNo,
                const AckFunctor& ackFunctor, void* clientd);
    // The received bytes are not copied: they must stay until the ack.
    FixMsgEvent(const RWCString& source, const char* msgStr, std::uint64_t msgLen, std::uint32_t seqNo,
                const AckFunctor& ackFunctor, void* clientd);
    // Takes the body, which holds no other reference yet.
    explicit FixMsgEvent(FixMsgEventImpl* body);
    // Shares the body of a handle the caller keeps.
    explicit FixMsgEvent(const FixMsgEventImplPtr& body);
    // Shares the body; neither converts nor acknowledges.
    FixMsgEvent(const FixMsgEvent& other);
    ~FixMsgEvent() override;

    // Exchanges bodies with the copy; the old body goes with it.
    FixMsgEvent& operator=(FixMsgEvent other);

    FixMsgEventImpl* body() const noexcept { return _impl.get(); }
    const FixMsgEventImplPtr& impl() const noexcept { return _impl; }

    const RWCString& source() const noexcept { return _impl->source(); }
    std::uint32_t seqNo() const noexcept { return _impl->seqNo(); }
    const char* msgStr() const noexcept { return _impl->msgStr(); }
    std::uint32_t msgLen() const noexcept { return static_cast<std::uint32_t>(_impl->msgLen()); }
    std::int32_t encoding() const noexcept { return _impl->encoding(); }
    void* clientData() const noexcept { return _impl->clientd(); }
    nanotime_t getReceivedTime() const noexcept { return _impl->timeOfReceiving(); }
    void setReceivedTime(unsigned long t) noexcept { _impl->setTimeOfReceiving(t); }
    bool isUMPMsg() const { return _impl->isUMPMsg(); }

    const FixMsgEventImpl::FixMessagePtr& fixMessage() const { return _impl->fixMessage(); }
    const FixMsgEventImpl::BFixMessagePtr& bFixMessage() const { return _impl->bFixMessage(); }
    // The binary message with a handle that keeps the body; an empty handle
    // (no body reference) when there is no binary message.
    BFixProxyPtr bFixMessageUsingPool() const;

    void serialize(OutputStream& out) const override;
    bool deserialize(InputStream& in) override;

private:
    FixMsgEventImplPtr _impl;
};

}
