#pragma once
// Pools of pre-built event bodies, one per receiving line: the line's
// context thread takes bodies (the one consumer), whichever thread drops an
// event's last reference gives its body back (the producers). The line's
// events themselves are made in its event store, sized with the pool.
//
// What a receiving line does with it: it owns a UMPLinePool and names it
// under its topic (AddLine) when it is built, so that RegisterObjectPool
// finds it; its createEvent takes its bodies through UMPLinePool::createEvent
// and then applies its modification rule; its destructor, once the bus
// receiver is gone, calls RemoveLine and lets the UMPLinePool go (which
// destroys the pool).
#include <atomic>
#include <cstddef>
#include <memory>

#include <ZV/fr/ump/FixMsgEventUMPImpl.h>
#include <ZV/utility/core/GivenBackList.h>
#include <lbm/lbm.h>
#include <rw/RWCString.h>

namespace kre::router::vumo {

class UMPObjectPoolUtil;

// The free bodies of a line. The line's context thread takes them (the one
// taker), the body given back last first: it is still in the cache, where
// a ring would hand out the one that has waited longest, cold once a pool
// holds thousands. Whichever thread drops a body's last reference gives it
// back. The pool lives while its owner or any of its bodies does, so a body
// that comes back late finds it (and is deleted).
class UMPObjectPool {
public:
    std::size_t capacity() const noexcept { return _capacity; }

    // On the taking thread: a free body; false when none is free.
    bool take(FixMsgEventUMPImpl*& body) noexcept
    {
        body = _bodies.take();
        return body != nullptr;
    }
    // On any thread; false once the pool is closed: the body stays the caller's.
    bool give(FixMsgEventUMPImpl* body) noexcept { return _bodies.give(body); }
    // On the taking thread, once: nothing is given back from now on; the
    // free bodies (and spares) stay to be taken.
    void close() noexcept
    {
        _bodies.close();
        _spares.close();
    }
    // The free bodies, counted on the taking thread.
    std::size_t size() const noexcept { return _bodies.size(); }

    // Spares: bodies made beyond the capacity while every pooled one is
    // out. Up to the capacity of them are kept for the next overflow
    // instead of freed, so that a lasting backlog neither builds a body
    // (and its message) per message nor frees one on the handler's thread.
    // On the taking thread; false when none is free.
    bool takeSpare(FixMsgEventUMPImpl*& body) noexcept
    {
        body = _spares.take();
        if (body == nullptr) return false;
        _freeSpares.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }
    // On any thread; false when enough are kept or the pool is closed: the
    // body stays the caller's.
    bool giveSpare(FixMsgEventUMPImpl* body) noexcept
    {
        if (_freeSpares.fetch_add(1, std::memory_order_relaxed) >= _capacity || !_spares.give(body)) {
            _freeSpares.fetch_sub(1, std::memory_order_relaxed);
            return false;
        }
        return true;
    }
    // The free spares, counted on the taking thread.
    std::size_t spares() const noexcept { return _spares.size(); }

    void hold() noexcept { _holders.fetch_add(1, std::memory_order_relaxed); }
    void drop() noexcept
    {
        if (_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    friend class UMPObjectPoolUtil;
    explicit UMPObjectPool(std::size_t capacity) : _capacity(capacity) {}
    ~UMPObjectPool() = default;

    kre::utility::GivenBackList<FixMsgEventUMPImpl, &FixMsgEventUMPImpl::_nextFree> _bodies;
    kre::utility::GivenBackList<FixMsgEventUMPImpl, &FixMsgEventUMPImpl::_nextFree> _spares;
    // Counted before a spare is given, after one is taken: never below the
    // spares in the list.
    std::atomic<std::size_t> _freeSpares{0};
    const std::size_t _capacity;
    std::atomic<std::size_t> _holders{1}; // the owner, then one per body
};

// A receiving line's pool, sample message and overflow warning time.
class UMPLinePool {
public:
    UMPLinePool() : _eventStore(FixMsgEventStore::create()) {}
    ~UMPLinePool();
    UMPLinePool(const UMPLinePool&) = delete;
    UMPLinePool& operator=(const UMPLinePool&) = delete;

    ObjPool* pool() const noexcept { return _objPool.load(std::memory_order_acquire); }
    const kre::fix::bin::Message* sample() const noexcept { return _sampleMsgPtr.get(); }

    // On the line's context thread only: a new event whose body points into
    // lbmMsg, which the caller has retained for the event to release. Once
    // warm, neither the event nor its body comes from the heap.
    FixMsgEvent* createEvent(lbm_msg_t* lbmMsg, void* clientd, nanotime_t recvTS);
    // The same in two steps, for a line that logs the message in between:
    // the event (beyond the pooled bodies when `overflow` is set), then
    // the overflow warning, at most once an interval.
    FixMsgEvent* takeEvent(lbm_msg_t* lbmMsg, void* clientd, bool& overflow);
    void warnOverflow(nanotime_t recvTS);

    // Destroys the pool (DestroyObjectPool), once the receiver is gone.
    void destroy();

private:
    friend class UMPObjectPoolUtil;

    std::unique_ptr<kre::fix::bin::Message> _sampleMsgPtr;
    std::atomic<ObjPool*> _objPool{nullptr};
    nanotime_t _lastLoggedTime = ~nanotime_t(0);
    // The line's events are made in it; closed with the line.
    FixMsgEventStore* const _eventStore;
};

class UMPObjectPoolUtil {
public:
    // Names a line's pool slot under its topic; false when the topic has one.
    static bool AddLine(const RWCString& rcvTopic_, UMPLinePool& line_);
    static void RemoveLine(const RWCString& rcvTopic_, const UMPLinePool& line_);

    static bool RegisterObjectPool(const RWCString& rcvTopic_, std::size_t capacity_,
                                   const kre::fix::bin::Message& sampleMsg_);
    static bool GetFromPool(ObjPool* pool_, FixMsgEventImpl*& event_);
    // Drops event_'s reference; the last reference to a pooled body (or a
    // spare) puts the body back (or deletes it when its pool is gone or
    // keeps enough spares). event_ is left empty for a body of a pool,
    // untouched otherwise.
    static void ReturnToPool(FixMsgEventImplPtr& event_);
    // The same for a pooled body of pool_, and for a spare of pool_.
    static void ReturnPooled(FixMsgEventImplPtr& event_, ObjPool* pool_);
    static void ReturnSpare(FixMsgEventImplPtr& event_, ObjPool* pool_);
    // Closes the pool, frees the bodies in it and reports missing pooled
    // ones (spares are not counted). The pool itself goes with the last
    // body still out: the owner gives it up.
    static void DestroyObjectPool(ObjPool* pool_);
};

}
