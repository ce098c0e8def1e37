#include <fixrtr/base/FixMsgEvent.h>

#include <QVTools/QVMemoryStream.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>
#include <ZV/utility/core/LogEscape.h>
#include <fix/ZVFixMessageFactory.h>
#include <fixrtr/base/RouterProbes.h>
#include <toolkit/QVLog.h>

#include <string>

namespace kre::router::vumo {

using kre::fix::bin::MessageFactory;
using kre::fix::bin::TagValueGroup;

namespace {

constexpr char SOH = '\x01';

// What conversions return while the kept binary object holds an earlier
// message.
const FixMsgEventImpl::BFixMessagePtr noBinaryMessage;

// Whatever is read back must be there: a bogus length must not make the
// reader reserve it.
std::string readBytes(kre::app::core::PersistentEvent::InputStream& in, unsigned long length)
{
    if (length > in.currentSize()) throw QVBufferUnderflowException();
    std::string bytes;
    in.readString(bytes, length);
    return bytes;
}

} // namespace

FixMsgEventImpl::FixMsgEventImpl(const RWCString& source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo,
                                 const AckFunctor& ackFunctor, void* clientd)
    : _source(source), _seqNo(seqNo), _ackFunctor(ackFunctor), _clientd(clientd), _msgStr(msgStr), _msgLen(msgLen),
      _type(msgStr && msgLen >= 4 ? TagValueGroup::getEncoding(msgStr, msgLen) : TagValueGroup::ASCII)
{
}

FixMsgEventImpl::FixMsgEventImpl(const RWCString& source, const FixMessagePtr& message, std::uint32_t seqNo,
                                 const AckFunctor& ackFunctor, void* clientd)
    : _source(source), _parsed(true), _fixMessagePtr(message), _seqNo(seqNo), _ackFunctor(ackFunctor),
      _clientd(clientd), _type(TagValueGroup::ASCII)
{
}

FixMsgEventImpl::FixMsgEventImpl(const RWCString& source, const BFixMessagePtr& message, std::uint32_t seqNo,
                                 const AckFunctor& ackFunctor, void* clientd)
    : _source(source), _parsed(true), _bfixMessagePtr(message), _seqNo(seqNo), _ackFunctor(ackFunctor),
      _clientd(clientd), _type(TagValueGroup::Binary)
{
}

// The functor, the binary message, the text message, the source.
FixMsgEventImpl::~FixMsgEventImpl()
{
    _ackFunctor = AckFunctor();
    _bfixMessagePtr.unset();
    _fixMessagePtr.unset();
}

void FixMsgEventImpl::ack()
{
    kre::utility::StopProbe probe(statAck);
    if (!_acked.exchange(true, std::memory_order_acq_rel)) {
        forgetRawBytes();
        if (_ackFunctor.isValid()) _ackFunctor(_seqNo);
    }
    probe.stop();
}

void FixMsgEventImpl::returnToPool(FixMsgEventImplPtr&) {}

void FixMsgEventImpl::refill(const char* source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo,
                             void* clientd)
{
    _type = msgStr && msgLen >= 4 ? TagValueGroup::getEncoding(msgStr, msgLen) : TagValueGroup::ASCII;
    _source.std().assign(source ? source : "");
    _clientd = clientd;
    _parsed = false;
    _seqNo = seqNo;
    _msgStr = msgStr;
    _msgLen = msgLen;
    _fixMessagePtr.unset();
    _binStale = static_cast<bool>(_bfixMessagePtr);
}

void FixMsgEventImpl::keepBinaryObject(kre::fix::bin::Message* message)
{
    _bfixMessagePtr = BFixMessagePtr(message, QVExplicitInit{});
    _binStale = static_cast<bool>(_bfixMessagePtr);
}

void FixMsgEventImpl::parseBinaryBytes()
{
    kre::utility::StopProbe probe(statBFixConstruction);
    if (_bfixMessagePtr) {
        if (_bfixMessagePtr->setBinBuffer(_msgStr, _msgLen, true, true))
            _binStale = false;
        else
            _bfixMessagePtr.unset();
    } else {
        _bfixMessagePtr = BFixMessagePtr(MessageFactory::allocate(_msgStr, _msgLen), QVExplicitInit{});
        _binStale = false;
    }
    probe.stop();
}

const FixMsgEventImpl::BFixMessagePtr& FixMsgEventImpl::bFixMessage()
{
    if (!_parsed) {
        if (_msgStr) {
            if (_type == TagValueGroup::Binary) {
                parseBinaryBytes();
            } else {
                kre::utility::StopProbe probe(statSFix2BFix);
                _bfixMessagePtr = BFixMessagePtr(MessageFactory::allocateFromAscii(_msgStr, _msgLen, '=', SOH),
                                                 QVExplicitInit{});
                _binStale = false;
                probe.stop();
            }
            if (!_bfixMessagePtr) {
                QV_LOG(QVLog::Critical) << "Received an Invalid Message. Wire format was "
                                        << (_type == TagValueGroup::Binary ? "BFIX" : "SFIX")
                                        << ", user was requiring BFIX object. Raw Buffer : "
                                        << kre::utility::escapeForLog(_msgStr, _msgLen) << QVLog::send;
            }
        }
        _parsed = true;
    } else if ((!_bfixMessagePtr || _binStale) && _fixMessagePtr) {
        kre::utility::StopProbe probe(statSFix2BFix);
        const std::string buffer = _fixMessagePtr->asBinBuffer(false);
        if (_bfixMessagePtr && _bfixMessagePtr->setBinBuffer(buffer, true, true)) {
            _binStale = false;
        } else {
            _bfixMessagePtr = BFixMessagePtr(MessageFactory::allocate(buffer.data(), buffer.size()), QVExplicitInit{});
            _binStale = false;
        }
        probe.stop();
    }
    return _binStale ? noBinaryMessage : _bfixMessagePtr;
}

const FixMsgEventImpl::FixMessagePtr& FixMsgEventImpl::fixMessage()
{
    if (!_parsed) {
        if (_msgStr && _type != TagValueGroup::ASCII) {
            // A kept object is reloaded and kept; otherwise the binary form
            // is only a step on the way.
            BFixMessagePtr binary;
            if (_bfixMessagePtr) {
                parseBinaryBytes();
                binary = _bfixMessagePtr;
            } else {
                kre::utility::StopProbe probe(statBFixConstruction);
                binary = BFixMessagePtr(MessageFactory::allocate(_msgStr, _msgLen), QVExplicitInit{});
                probe.stop();
            }
            if (binary) {
                kre::utility::StopProbe probe(statBFix2SFix);
                const std::string text = binary->asAsciiBuffer(SOH, true);
                _fixMessagePtr = ZVFixMessageFactory::allocate(text.data(), text.size());
                probe.stop();
            } else {
                QV_LOG(QVLog::Critical) << "received an invalid message, wire format was BFIX, user was requiring "
                                           "SFIX object. the raw buffer was : "
                                        << kre::utility::escapeForLog(_msgStr, _msgLen) << QVLog::send;
            }
        } else if (_msgStr) {
            kre::utility::StopProbe probe(statSFixConstruction);
            _fixMessagePtr = ZVFixMessageFactory::allocate(_msgStr, _msgLen);
            if (!_fixMessagePtr) {
                QV_LOG(QVLog::Critical) << "received an invalid message, wire format was SFIX, user was requiring "
                                           "SFIX object. the raw buffer was : "
                                        << kre::utility::escapeForLog(_msgStr, _msgLen) << QVLog::send;
            }
            probe.stop();
        }
        _parsed = true;
    } else if (!_fixMessagePtr && _bfixMessagePtr && !_binStale) {
        kre::utility::StopProbe probe(statBFix2SFix);
        const std::string text = _bfixMessagePtr->asAsciiBuffer(SOH, true);
        _fixMessagePtr = ZVFixMessageFactory::allocate(text.data(), text.size());
        probe.stop();
    }
    return _fixMessagePtr;
}

void FixMsgEventImpl::serialize(kre::app::core::PersistentEvent::OutputStream& out)
{
    out << static_cast<std::uint32_t>(_type);
    out << static_cast<unsigned long>(_source.length());
    out.append(_source.data(), _source.length());
    if (_type != TagValueGroup::ASCII) {
        const BFixMessagePtr& binary = bFixMessage();
        const std::string buffer = binary ? binary->asBinBuffer() : std::string();
        out << static_cast<unsigned long>(buffer.size());
        out.append(buffer.data(), buffer.size());
    } else if (const FixMessagePtr& text = fixMessage()) {
        ZVFixMessageFactory::serialize(*text, out);
    } else {
        out << static_cast<unsigned long>(0);
    }
}

bool FixMsgEventImpl::deserialize(kre::app::core::PersistentEvent::InputStream& in)
{
    std::uint32_t encoding = 0;
    in >> encoding;
    _type = static_cast<std::int32_t>(encoding);
    unsigned long length = 0;
    in >> length;
    _source = RWCString(readBytes(in, length));
    if (_type != TagValueGroup::ASCII) {
        in >> length;
        const std::string buffer = readBytes(in, length);
        _bfixMessagePtr = BFixMessagePtr(length ? MessageFactory::allocate(buffer.data(), buffer.size()) : nullptr,
                                         QVExplicitInit{});
    } else {
        _fixMessagePtr = ZVFixMessageFactory::deserialize(in);
    }
    _binStale = false;
    _parsed = true;
    return true;
}

BFixProxyPtr& BFixProxyPtr::operator=(const BFixProxyPtr& other)
{
    if (this == &other) return *this;
    BFixProxyPtr taken(other);
    swap(taken);
    return *this;
}

void BFixProxyPtr::release()
{
    _fixMsg = nullptr;
    if (FixMsgEventImpl* body = _eventImpl.get()) body->returnToPool(_eventImpl);
    _eventImpl.unset();
}

FixMsgEventStore::Slot* FixMsgEventStore::take()
{
    if (Slot* slot = _slots.take()) return slot;
    return makeSlot(this);
}

FixMsgEventStore::Slot* FixMsgEventStore::makeSlot(FixMsgEventStore* store)
{
    auto* slot = static_cast<Slot*>(::operator new(sizeof(Slot) + sizeof(FixMsgEvent)));
    slot->store = store;
    slot->next = nullptr;
    store->_holds.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

void FixMsgEventStore::reserve(std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) give(makeSlot(this));
}

void FixMsgEventStore::give(Slot* slot) noexcept
{
    FixMsgEventStore* store = slot->store;
    if (store->_slots.give(slot)) return;
    // From the close on, a returning event frees its own storage.
    ::operator delete(slot);
    store->drop(1);
}

void FixMsgEventStore::close() noexcept
{
    _slots.close();
    std::size_t freed = 0;
    while (Slot* slot = _slots.take()) {
        ::operator delete(slot);
        ++freed;
    }
    drop(freed + 1);
}

void FixMsgEventStore::drop(std::size_t holds) noexcept
{
    if (_holds.fetch_sub(holds, std::memory_order_acq_rel) == holds) delete this;
}

void* FixMsgEvent::operator new(std::size_t size)
{
    static_assert(alignof(FixMsgEvent) <= alignof(FixMsgEventStore::Slot), "the event sits right after its slot");
    auto* slot = static_cast<FixMsgEventStore::Slot*>(::operator new(sizeof(FixMsgEventStore::Slot) + size));
    slot->store = nullptr;
    return slot + 1;
}

void* FixMsgEvent::operator new(std::size_t size, FixMsgEventStore& store)
{
    // A class derived from the event does not fit the store's storage.
    if (size != sizeof(FixMsgEvent)) return operator new(size);
    return store.take() + 1;
}

void FixMsgEvent::operator delete(void* p) noexcept
{
    if (p == nullptr) return;
    auto* slot = static_cast<FixMsgEventStore::Slot*>(p) - 1;
    if (slot->store != nullptr)
        FixMsgEventStore::give(slot);
    else
        ::operator delete(slot);
}

void FixMsgEvent::operator delete(void* p, FixMsgEventStore&) noexcept { operator delete(p); }

FixMsgEvent::FixMsgEvent() : FixMsgEvent(new FixMsgEventImpl) {}

FixMsgEvent::FixMsgEvent(const RWCString& source, const FixMsgEventImpl::FixMessagePtr& message, std::uint32_t seqNo,
                         const AckFunctor& ackFunctor, void* clientd)
    : FixMsgEvent(new FixMsgEventImpl(source, message, seqNo, ackFunctor, clientd))
{
}

FixMsgEvent::FixMsgEvent(const RWCString& source, const FixMsgEventImpl::BFixMessagePtr& message, std::uint32_t seqNo,
                         const AckFunctor& ackFunctor, void* clientd)
    : FixMsgEvent(new FixMsgEventImpl(source, message, seqNo, ackFunctor, clientd))
{
}

FixMsgEvent::FixMsgEvent(const RWCString& source, const char* msgStr, std::uint64_t msgLen, std::uint32_t seqNo,
                         const AckFunctor& ackFunctor, void* clientd)
    : FixMsgEvent(new FixMsgEventImpl(source, msgStr, msgLen, seqNo, ackFunctor, clientd))
{
}

FixMsgEvent::FixMsgEvent(FixMsgEventImpl* body) : _impl(body, QVExplicitInit{})
{
    if (_impl) _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

FixMsgEvent::FixMsgEvent(const FixMsgEventImplPtr& body) : _impl(body)
{
    if (_impl) _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

FixMsgEvent::FixMsgEvent(const FixMsgEvent& other) : EventT(other), _impl(other._impl)
{
    if (_impl) _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

FixMsgEvent& FixMsgEvent::operator=(FixMsgEvent other)
{
    _impl.swap(other._impl);
    return *this;
}

// A copy that dies first must not release what the others still read: only
// the last event acks. The body is then offered back with this reference.
FixMsgEvent::~FixMsgEvent()
{
    if (!_impl) return;
    if (_impl->_events.fetch_sub(1, std::memory_order_acq_rel) == 1) _impl->ack();
    FixMsgEventImpl* body = _impl.get();
    body->returnToPool(_impl);
}

BFixProxyPtr FixMsgEvent::bFixMessageUsingPool() const
{
    const FixMsgEventImpl::BFixMessagePtr& message = _impl->bFixMessage();
    if (!message) return BFixProxyPtr();
    return BFixProxyPtr(_impl, message.get());
}

void FixMsgEvent::serialize(OutputStream& out) const { _impl->serialize(out); }

bool FixMsgEvent::deserialize(InputStream& in) { return _impl->deserialize(in); }

}
