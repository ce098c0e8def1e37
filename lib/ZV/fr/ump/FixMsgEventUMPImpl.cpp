#include <ZV/fr/ump/FixMsgEventUMPImpl.h>

#include <ZV/fr/ump/UMPObjectPoolUtil.h>
#include <fixrtr/base/RouterProbes.h>

namespace kre::router::vumo {

using kre::fix::bin::TagValueGroup;

FixMsgEventUMPImpl::FixMsgEventUMPImpl(ObjPool* pool, const kre::fix::bin::Message& sampleMsg) : _pool(pool)
{
    _type = TagValueGroup::Binary;
    keepBinaryObject(sampleMsg.clone());
    _pool->hold();
}

FixMsgEventUMPImpl::FixMsgEventUMPImpl(lbm_msg_t* lbmMsg, void* clientd, const kre::fix::bin::Message* sampleMsg,
                                       ObjPool* spareOf)
    : FixMsgEventImpl(RWCString(lbmMsg->topic_name), lbmMsg->data, lbmMsg->len, lbmMsg->sequence_number,
                      RWTFunctor1<unsigned int>(), clientd),
      _lbmMsg(lbmMsg), _spareOf(spareOf)
{
    if (sampleMsg) keepBinaryObject(sampleMsg->clone());
    if (_spareOf) _spareOf->hold();
}

// The bus message is the last event's to release, never the destructor's.
FixMsgEventUMPImpl::~FixMsgEventUMPImpl()
{
    if (_pool)
        _pool->drop();
    if (_spareOf)
        _spareOf->drop();
}

void FixMsgEventUMPImpl::ack()
{
    kre::utility::StopProbe probe(statAck);
    if (lbm_msg_t* m = _lbmMsg.exchange(nullptr, std::memory_order_acq_rel)) {
        forgetRawBytes();
        lbm_msg_delete(m);
    }
    probe.stop();
}

// No type check: the body is ours.
void FixMsgEventUMPImpl::returnToPool(FixMsgEventImplPtr& self)
{
    if (_pool != nullptr)
        UMPObjectPoolUtil::ReturnPooled(self, _pool);
    else if (_spareOf != nullptr)
        UMPObjectPoolUtil::ReturnSpare(self, _spareOf);
}

bool FixMsgEventUMPImpl::parseAhead(const kre::fix::bin::Message*& message)
{
    message = nullptr;
    if (_parsed || !_bfixMessagePtr || _msgStr == nullptr || _type != TagValueGroup::Binary) return false;
    // The handler's parse of a kept object (FixMsgEventImpl::bFixMessage).
    kre::utility::StopProbe probe(statBFixConstruction);
    const bool ok = _bfixMessagePtr->setBinBuffer(_msgStr, _msgLen, true, true);
    probe.stop();
    if (!ok) return true;
    _binStale = false;
    _parsed = true;
    message = _bfixMessagePtr.get();
    return true;
}

void FixMsgEventUMPImpl::reset(lbm_msg_t* lbmMsg, void* clientd)
{
    refill(lbmMsg->topic_name, lbmMsg->data, lbmMsg->len, lbmMsg->sequence_number, clientd);
    _lbmMsg.store(lbmMsg, std::memory_order_release);
}

}
