#include <ZV/fr/ump/UMPObjectPoolUtil.h>

#include <ZV/utility/core/EnvironmentVariable.h>
#include <ZV/utility/core/ProbePoint.h>
#include <toolkit/QVLog.h>

#include <map>
#include <mutex>
#include <string>

namespace kre::router::vumo {

namespace {

kre::utility::ProbePoint constructionProbe("UMP::FixMsgEventConstruction");

std::int64_t overflowLogIntervalSec()
{
    static const kre::utility::LongEnvironmentVariable interval("FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL", 60);
    return interval.value();
}

// The receiving lines' pool slots by topic.
struct Lines {
    std::mutex lock;
    std::map<std::string, UMPLinePool*> byTopic;
};

Lines& lines()
{
    static Lines l;
    return l;
}

} // namespace

UMPLinePool::~UMPLinePool()
{
    destroy();
    _eventStore->close();
}

void UMPLinePool::destroy()
{
    if (ObjPool* p = _objPool.exchange(nullptr, std::memory_order_acq_rel))
        UMPObjectPoolUtil::DestroyObjectPool(p);
}

FixMsgEvent* UMPLinePool::createEvent(lbm_msg_t* lbmMsg, void* clientd, nanotime_t recvTS)
{
    bool overflow = false;
    FixMsgEvent* event = takeEvent(lbmMsg, clientd, overflow);
    if (overflow) warnOverflow(recvTS);
    return event;
}

FixMsgEvent* UMPLinePool::takeEvent(lbm_msg_t* lbmMsg, void* clientd, bool& overflow)
{
    kre::utility::StopProbe probe(constructionProbe);
    ObjPool* pool = this->pool();
    FixMsgEventUMPImpl* body = nullptr;
    overflow = pool == nullptr || !pool->take(body);
    if (!overflow || (pool && pool->takeSpare(body)))
        body->reset(lbmMsg, clientd);
    else
        body = new FixMsgEventUMPImpl(lbmMsg, clientd, _sampleMsgPtr.get(), pool);
    auto* event = new (*_eventStore) FixMsgEvent(body);
    probe.stop();
    return event;
}

void UMPLinePool::warnOverflow(nanotime_t recvTS)
{
    const nanotime_t interval = static_cast<nanotime_t>(overflowLogIntervalSec());
    if (pool() && recvTS - _lastLoggedTime > interval * 1000000000ULL) {
        QV_LOG(QVLog::Warning)
            << "Cannot get a free FixMsgEvent from the object pool, this may be because 1) There are lots of "
               "FixMsgEvent waiting for handling, 2) Your object pool is too small for your business flow. 3) An "
               "ASCII fix Message was received on wire. frUMP will allocate memory from heap for FixMsgEvent. This "
               "message will be printed once for every "
            << interval << " seconds" << QVLog::send;
        _lastLoggedTime = recvTS;
    }
}

bool UMPObjectPoolUtil::AddLine(const RWCString& rcvTopic_, UMPLinePool& line_)
{
    Lines& l = lines();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.byTopic.emplace(rcvTopic_.std(), &line_).second;
}

void UMPObjectPoolUtil::RemoveLine(const RWCString& rcvTopic_, const UMPLinePool& line_)
{
    Lines& l = lines();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.byTopic.find(rcvTopic_.std());
    if (it != l.byTopic.end() && it->second == &line_)
        l.byTopic.erase(it);
}

bool UMPObjectPoolUtil::RegisterObjectPool(const RWCString& rcvTopic_, std::size_t capacity_,
                                           const kre::fix::bin::Message& sampleMsg_)
{
    Lines& l = lines();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.byTopic.find(rcvTopic_.std());
    if (it == l.byTopic.end()) {
        QV_LOG(QVLog::Error) << "Failed to find a matching context for topic " << rcvTopic_.std() << QVLog::send;
        return false;
    }
    UMPLinePool& line = *it->second;
    if ((capacity_ & (capacity_ - 1)) != 0) {
        QV_LOG(QVLog::Error) << "Object Pool capacity has to be a power of two. capacity passed: " << capacity_
                             << QVLog::send;
        return false;
    }
    // The pool takes the capacities the ring it replaced took.
    if (capacity_ < 8) {
        QV_LOG(QVLog::Error) << "Object Pool capacity has to be at least 8. capacity passed: " << capacity_
                             << QVLog::send;
        return false;
    }
    // Replacing a pool would strand the bodies of the old one.
    if (line.pool()) {
        QV_LOG(QVLog::Error) << "Object pool already registered for line " << rcvTopic_.std() << QVLog::send;
        return false;
    }
    auto* pool = new UMPObjectPool(capacity_);
    for (std::size_t i = 0; i < capacity_; ++i) {
        pool->give(new FixMsgEventUMPImpl(pool, sampleMsg_));
    }
    QV_LOG(QVLog::Info) << "Registered Objectpool to line " << rcvTopic_.std() << " of capacity: " << pool->capacity()
                        << QVLog::send;
    line._eventStore->reserve(capacity_);
    line._sampleMsgPtr.reset(sampleMsg_.clone());
    line._objPool.store(pool, std::memory_order_release);
    return true;
}

bool UMPObjectPoolUtil::GetFromPool(ObjPool* pool_, FixMsgEventImpl*& event_)
{
    FixMsgEventUMPImpl* body = nullptr;
    if (!pool_->take(body)) return false;
    event_ = body;
    return true;
}

void UMPObjectPoolUtil::ReturnToPool(FixMsgEventImplPtr& event_)
{
    FixMsgEventImpl* impl = event_.get();
    if (!impl || !impl->isUMPMsg())
        return;
    auto* ump = static_cast<FixMsgEventUMPImpl*>(impl);
    if (ObjPool* pool = ump->pool())
        ReturnPooled(event_, pool);
    else if (ObjPool* of = ump->spareOf())
        ReturnSpare(event_, of);
}

namespace {

using GiveBack = bool (UMPObjectPool::*)(FixMsgEventUMPImpl*) noexcept;

void giveBackLast(FixMsgEventImplPtr& event_, ObjPool* pool_, GiveBack give)
{
    // One decrement decides who is last: only that thread sees the body.
    FixMsgEventImpl* last = event_.releaseLast();
    if (!last)
        return;
    // Refused (a closed pool, enough spares), the body is left with us.
    if (!(pool_->*give)(static_cast<FixMsgEventUMPImpl*>(last)))
        delete last;
}

} // namespace

void UMPObjectPoolUtil::ReturnPooled(FixMsgEventImplPtr& event_, ObjPool* pool_)
{
    giveBackLast(event_, pool_, &UMPObjectPool::give);
}

void UMPObjectPoolUtil::ReturnSpare(FixMsgEventImplPtr& event_, ObjPool* pool_)
{
    giveBackLast(event_, pool_, &UMPObjectPool::giveSpare);
}

void UMPObjectPoolUtil::DestroyObjectPool(ObjPool* pool_)
{
    const std::size_t capacity = pool_->capacity();
    pool_->close();
    std::size_t returned = 0;
    FixMsgEventImpl* body = nullptr;
    while (GetFromPool(pool_, body)) {
        ++returned;
        delete body;
        body = nullptr;
    }
    FixMsgEventUMPImpl* spare = nullptr;
    while (pool_->takeSpare(spare)) delete spare;
    if (returned != capacity) {
        QV_LOG(QVLog::Error) << "All Events are not returned back to Object Pool. Pool Capacity: " << capacity
                             << " Returned Events: " << returned << QVLog::send;
    }
    pool_->drop();
}

}
