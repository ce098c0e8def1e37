#pragma once
// Body of an event made from one received bus message. It points into the
// retained bus message instead of copying the payload; pooled bodies are
// built once and refilled for each message.
#include <atomic>

#include <fixrtr/base/FixMsgEvent.h>
#include <lbm/lbm.h>

namespace kre::router::vumo {

class UMPObjectPool;
using ObjPool = UMPObjectPool;

class FixMsgEventUMPImpl : public FixMsgEventImpl {
public:
    // A pooled body: it holds its pool until it is deleted.
    FixMsgEventUMPImpl(ObjPool* pool, const kre::fix::bin::Message& sampleMsg);
    // A heap body for one message; sampleMsg may be null.
    FixMsgEventUMPImpl(lbm_msg_t* lbmMsg, void* clientd, const kre::fix::bin::Message* sampleMsg);
    ~FixMsgEventUMPImpl() override;

    // Releases the retained bus message; a second call finds nothing.
    void ack() override;
    bool isUMPMsg() const override { return true; }
    void returnToPool(FixMsgEventImplPtr& self) override;

    // Refills a pooled body for the next message: the text object of the
    // last use goes, the binary object is reloaded on the first conversion.
    void reset(lbm_msg_t* lbmMsg, void* clientd);

    ObjPool* pool() const noexcept { return _pool; }
    lbm_msg_t* lbmMsg() const noexcept { return _lbmMsg.load(std::memory_order_acquire); }

private:
    friend class UMPObjectPool;

    std::atomic<lbm_msg_t*> _lbmMsg{nullptr};
    ObjPool* const _pool = nullptr;
    // The next free body while this one is in its pool.
    FixMsgEventUMPImpl* _nextFree = nullptr;
};

}
