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
    // A body beyond the pool's capacity; sampleMsg may be null. A spare of
    // a pool (spareOf) holds it and goes back to it instead of the heap.
    FixMsgEventUMPImpl(lbm_msg_t* lbmMsg, void* clientd, const kre::fix::bin::Message* sampleMsg,
                       ObjPool* spareOf = nullptr);
    ~FixMsgEventUMPImpl() override;

    // Releases the retained bus message; a second call finds nothing.
    void ack() override;
    bool isUMPMsg() const override { return true; }
    void returnToPool(FixMsgEventImplPtr& self) override;

    // Refills a pooled body for the next message: the text object of the
    // last use goes, the binary object is reloaded on the first conversion.
    void reset(lbm_msg_t* lbmMsg, void* clientd);

    // Parses binary bytes into the kept object ahead of the handler, so that
    // the receive log and the handler share one parse. False when the body
    // cannot (no kept object, not binary, already converted): the caller
    // parses for itself. True with `message` null when the bytes are
    // refused: the body stays unparsed and the handler's conversion reports
    // them as ever.
    bool parseAhead(const kre::fix::bin::Message*& message);

    // The pool of a pooled body; null for any other, spares included.
    ObjPool* pool() const noexcept { return _pool; }
    ObjPool* spareOf() const noexcept { return _spareOf; }
    lbm_msg_t* lbmMsg() const noexcept { return _lbmMsg.load(std::memory_order_acquire); }

private:
    friend class UMPObjectPool;

    std::atomic<lbm_msg_t*> _lbmMsg{nullptr};
    ObjPool* const _pool = nullptr;
    ObjPool* const _spareOf = nullptr;
    // The next free body while this one is in its pool.
    FixMsgEventUMPImpl* _nextFree = nullptr;
};

}
