#include <fixrtr/base/FixMsgEvent.h>

#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>

#include <cstdlib>
#include <string_view>

namespace kre::router::vumo {

FixMsgEventImpl::FixMsgEventImpl(const RWCString& source, const char* msgStr, std::size_t msgLen, std::uint32_t seqNo,
                                 const RWTFunctor1<unsigned int>& ackFunctor, void* clientd)
    : _source(source), _seqNo(seqNo), _ackFunctor(ackFunctor), _clientd(clientd), _msgStr(msgStr), _msgLen(msgLen),
      _type(kre::fix::bin::TagValueGroup::getEncoding(msgStr, msgLen))
{
}

FixMsgEventImpl::~FixMsgEventImpl() = default;

void FixMsgEventImpl::ack()
{
    if (_ackFunctor.isValid())
        _ackFunctor(_seqNo);
}

void FixMsgEventImpl::returnToPool(FixMsgEventImplPtr&) {}

namespace {
constexpr std::uint32_t ImageVersion = 1;
}

void FixMsgEventImpl::serialize(kre::app::core::PersistentEvent::OutputStream& out) const { out << ImageVersion; }

bool FixMsgEventImpl::deserialize(kre::app::core::PersistentEvent::InputStream& in)
{
    std::uint32_t version = 0;
    in >> version;
    return version == ImageVersion;
}

const QVManagedPointer<kre::fix::bin::Message>& FixMsgEventImpl::bFixMessage()
{
    if (_parsed || !_msgStr)
        return _bfixMessagePtr;
    _parsed = true;
    kre::fix::bin::Message* m = _type == kre::fix::bin::TagValueGroup::Binary
                                    ? kre::fix::bin::MessageFactory::allocate(_msgStr, _msgLen)
                                    : kre::fix::bin::MessageFactory::allocateFromAscii(_msgStr, _msgLen, '=', '\x01');
    _bfixMessagePtr = QVManagedPointer<kre::fix::bin::Message>(m, QVExplicitInit{});
    return _bfixMessagePtr;
}

const QVManagedPointer<ZVFixMessage>& FixMsgEventImpl::fixMessage()
{
    if (_fixMessagePtr || !_msgStr || _type != kre::fix::bin::TagValueGroup::ASCII)
        return _fixMessagePtr;
    auto* m = new ZVFixMessage;
    std::string_view text(_msgStr, _msgLen);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\x01'), text.size());
        const std::string_view pair = text.substr(0, end);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && eq > 0)
            m->setField(std::atoi(std::string(pair.substr(0, eq)).c_str()), std::string(pair.substr(eq + 1)));
        text.remove_prefix(end == text.size() ? end : end + 1);
    }
    _fixMessagePtr = QVManagedPointer<ZVFixMessage>(m, QVExplicitInit{});
    return _fixMessagePtr;
}

FixMsgEvent::FixMsgEvent() : FixMsgEvent(new FixMsgEventImpl) {}

FixMsgEvent::FixMsgEvent(FixMsgEventImpl* body) : _impl(body, QVExplicitInit{})
{
    if (_impl)
        _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

FixMsgEvent::FixMsgEvent(const FixMsgEventImplPtr& body) : _impl(body)
{
    if (_impl)
        _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

FixMsgEvent::FixMsgEvent(const FixMsgEvent& other) : EventT(other), _impl(other._impl)
{
    if (_impl)
        _impl->_events.fetch_add(1, std::memory_order_relaxed);
}

// A copy that dies first must not release what the others still read: only
// the last event acks. The body is then offered back with this reference.
FixMsgEvent::~FixMsgEvent()
{
    if (!_impl)
        return;
    if (_impl->_events.fetch_sub(1, std::memory_order_acq_rel) == 1)
        _impl->ack();
    FixMsgEventImpl* body = _impl.get();
    body->returnToPool(_impl);
}

void FixMsgEvent::serialize(OutputStream& out) const { _impl->serialize(out); }

bool FixMsgEvent::deserialize(InputStream& in) { return _impl->deserialize(in); }

}
