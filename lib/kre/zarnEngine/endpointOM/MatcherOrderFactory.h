#pragma once
// The pre-allocated pool of live-order objects. Every object is built once,
// at initialisation, and cycles between the free list and a live order:
// taking and giving back are a push or pop at the front of an intrusive
// list (last in, first out), with no allocation. Once fewer free objects
// remain than the configured share allows, every take raises an alert
// saying how full the pool is. One thread (the handler's).
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <boost/intrusive/slist.hpp>

#include <app/base/ProcAlert.h>
#include <kre/zarnEngine/endpointOM/MessageDropPolicy.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

// Order: derives first from boost::intrusive::slist_base_hook<>, is built
// from a Manager&, copyable, and has clearState().
template <class Order, class Manager>
class MatcherOrderFactoryT {
public:
    using MatcherOrderPtr = Order*;
    using FreeList = boost::intrusive::slist<Order, boost::intrusive::constant_time_size<true>>;
    using MatcherOrderPool = std::vector<Order>;

    MatcherOrderFactoryT() = default;
    MatcherOrderFactoryT(const MatcherOrderFactoryT&) = delete;
    MatcherOrderFactoryT& operator=(const MatcherOrderFactoryT&) = delete;

    ~MatcherOrderFactoryT()
    {
        // Unlink first: the objects are destroyed next, the list never walked again.
        _moFreeList.clear();
    }

    bool initialize(size_t poolSize_, double poolSizeAlertThreshold_, int instanceId_, Manager& orderMgr_)
    {
        if (poolSize_ == 0) {
            QV_LOG(QVLog::Error) << "Object Pool size is 0" << QVLog::send;
            return false;
        }
        if (!(poolSizeAlertThreshold_ > 0.0 && poolSizeAlertThreshold_ <= 1.0)) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*g", 15, poolSizeAlertThreshold_);
            QV_LOG(QVLog::Error) << "Invalid poolSizeAlertThreshold {" << text << " }. Value should be in (0,1]. "
                                 << QVLog::send;
            return false;
        }
        _instanceId = instanceId_;
        _freeListMinThreshold =
            static_cast<size_t>(std::ceil(static_cast<double>(poolSize_) * (1.0 - poolSizeAlertThreshold_)));
        const Order prototype(orderMgr_);
        MatcherOrderPool pool(poolSize_, prototype);
        _moFreeList.clear();
        _matcherOrderPool.swap(pool);
        for (Order& o : _matcherOrderPool) _moFreeList.push_front(o);
        return true;
    }

    // The object given back last; null with the reason when none is free.
    MatcherOrderPtr construct(std::string& error)
    {
        if (_moFreeList.empty()) {
            error = "Exhausted all pre-allocated MatcherOrder objects";
            return nullptr;
        }
        Order& o = _moFreeList.front();
        _moFreeList.pop_front();
        if (_moFreeList.size() < _freeListMinThreshold) monitorMemoryUsage();
        return &o;
    }

    void destroy(MatcherOrderPtr order)
    {
        if (order == nullptr) return;
        order->clearState();
        _moFreeList.push_front(*order);
    }

    void monitorMemoryUsage() const
    {
        const uint64_t capacity = _matcherOrderPool.size();
        const uint64_t active = capacity - _moFreeList.size();
        const std::string text = alertText(active, capacity);
        const kre::app::proc::alert::HandlerIdentifier id(MessageDropPolicy::componentName(), "MatcherOrderFactoryError",
                                                          _instanceId, text, kre::app::proc::Constants::NO_DOC_LINK);
        kre::app::proc::Manager::instance().publish(
            kre::app::proc::Message::Major, id,
            kre::app::proc::SensorType(kre::app::proc::SensorTypeTraits::Business));
    }

    // The share in whole percent, taken on 64 bits: on 32 bits the product
    // overflows from about 21.5 million active orders on.
    static uint64_t percentOf(uint64_t active, uint64_t capacity) noexcept
    {
        return capacity == 0 ? 0 : active * 100 / capacity;
    }

    static std::string alertText(uint64_t active, uint64_t capacity)
    {
        std::ostringstream os;
        os << "ActiveOrders{" << active << "} has reached " << percentOf(active, capacity)
           << " percent of the capacity {" << capacity << "}";
        return os.str();
    }

    int instanceId() const noexcept { return _instanceId; }
    size_t capacity() const noexcept { return _matcherOrderPool.size(); }
    size_t freeCount() const noexcept { return _moFreeList.size(); }
    size_t freeListMinThreshold() const noexcept { return _freeListMinThreshold; }
    // The pool's objects in array order.
    const MatcherOrderPool& pool() const noexcept { return _matcherOrderPool; }

private:
    int _instanceId = -1;
    FreeList _moFreeList;
    MatcherOrderPool _matcherOrderPool;
    size_t _freeListMinThreshold = 0;
};

}
