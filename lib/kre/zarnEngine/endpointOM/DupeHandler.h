#pragma once
// Duplicate detection of order requests: the identity tags must be there, a
// new request may not reuse a known OrderUUId, a replace must carry a newer
// OrderVId, and requests that the bus delivers again after a restart,
// although recovery already ran them, are passed over quietly.
//
// The screen reads and writes the order manager's store, whose entries it
// inserts and whose versions it raises but never removes: a UUID stays
// known for the life of the process. One thread (the handler's).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <QVBase/QVHashSet.h>
#include <QVTools/QVUuid.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <toolkit/QVLog.h>

namespace kre::pool::OM {

// The screen's own types, shared by every instance.
struct DupeHandlerTypes {
    // An order identity and its version.
    using UuidVidPair = std::pair<QVUuid, uint32_t>;

    struct QVHashPair {
        // One hash-combine step, in 64-bit arithmetic.
        static size_t combine(size_t seed, size_t v) noexcept
        {
            return seed ^ (v + 0x9e3779b9UL + (seed << 6) + (seed >> 2));
        }

        static size_t hash(const UuidVidPair& p) noexcept
        {
            size_t seed = 0;
            seed = combine(seed, QVHash<QVUuid>()(p.first));
            seed = combine(seed, p.second);
            return seed;
        }

        size_t operator()(const UuidVidPair& p) const noexcept { return hash(p); }
    };

    using UuidVidContainer = QVHashSet<UuidVidPair, QVHashPair>;
    using UuidContainer = QVHashSet<QVUuid, QVHash<QVUuid>>;
};

// OrderStore: a map from QVUuid to (uint32_t version, order pointer).
// DropPolicy: `static void handle(reason, text, const TagValueGroup&)`.
template <class OrderStore, class DropPolicy>
class DupeHandler : public DupeHandlerTypes {
public:
    using OrderPtrT = typename OrderStore::mapped_type::second_type;
    using iterator = typename OrderStore::iterator;

    explicit DupeHandler(OrderStore& store) noexcept : _orderStore(store) {}
    DupeHandler(const DupeHandler&) = delete;
    DupeHandler& operator=(const DupeHandler&) = delete;

    void initialize(int instanceId) noexcept { _instanceId = instanceId; }
    int instanceId() const noexcept { return _instanceId; }

    bool getOrderUUId(const TagAccess& request, QVUuid& uuid) const
    {
        if (request.getPair<10914>(uuid)) return true;
        DropPolicy::handle("InvalidMessage", "Missing mandatory tag OrderUUId(10914)", request.getTVG());
        return false;
    }

    bool getOrderVId(const TagAccess& request, uint32_t& vid) const
    {
        unsigned int v = 0;
        if (request.getPair<10916>(v)) {
            vid = v;
            return true;
        }
        DropPolicy::handle("InvalidMessage", "Missing mandatory tag OrderVId(10916)", request.getTVG());
        return false;
    }

    bool processNewOrder(const TagAccess& request, iterator& it)
    {
        QVUuid uuid;
        uint32_t vid = 0;
        if (!getOrderUUId(request, uuid) || !getOrderVId(request, vid)) return false;
        if (redelivered(_newOrderUUIDProcessedDuringRecovery, uuid, request, "; Recd a 35=D Fix msg from 29R which is already",
                        "; Received all expected dupe new requests."))
            return false;
        auto r = _orderStore.insert({uuid, {vid, OrderPtrT()}});
        it = r.first;
        if (r.second) return true;
        DropPolicy::handle("DUPE", "Duplicate new request", request.getTVG());
        return false;
    }

    bool processCancel(const TagAccess& request, iterator& it)
    {
        QVUuid uuid;
        if (!getOrderUUId(request, uuid)) return false;
        if (redelivered(_cancelOrderUUIDProcessedDuringRecovery, uuid, request,
                        "; Recd a 35=F Fix msg from 29R which is already", "; Received all expected dupe cancel requests."))
            return false;
        unsigned int v = 0;
        const bool hasVid = request.getPair<10916>(v);
        auto r = _orderStore.insert({uuid, {hasVid ? v : 0u, OrderPtrT()}});
        it = r.first;
        if (!r.second && hasVid && v > it->second.first) it->second.first = v;
        return true;
    }

    bool processReplace(const TagAccess& request, iterator& it)
    {
        QVUuid uuid;
        uint32_t vid = 0;
        if (!getOrderUUId(request, uuid) || !getOrderVId(request, vid)) return false;
        if (!_replaceOrderUUIDProcessedDuringRecovery.empty() &&
            _replaceOrderUUIDProcessedDuringRecovery.erase({uuid, vid}) == 1) {
            logRedelivery(request, "; Recd a 35=G Fix msg from 29R which is already");
            if (_replaceOrderUUIDProcessedDuringRecovery.empty())
                logSetDone("; Received all expected dupe replace requests.");
            return false;
        }
        auto r = _orderStore.insert({uuid, {vid, OrderPtrT()}});
        it = r.first;
        if (r.second) return true;
        if (vid > it->second.first) {
            it->second.first = vid;
            return true;
        }
        DropPolicy::handle("DUPE", "Duplicate replace request", request.getTVG());
        return false;
    }

    // Restart recovery. The version of a rebuilt order is its current one.
    bool recoveredAckedOrder(QVUuid& uuid, OrderPtrT order)
    {
        return _orderStore.insert({uuid, {order->getLatestVID(), order}}).second;
    }
    void recoveredClosedOrder(QVUuid& uuid, uint32_t vid) { _orderStore.insert({uuid, {vid, OrderPtrT()}}); }
    void recoveredPendingNew(const QVUuid& uuid) { _newOrderUUIDProcessedDuringRecovery.insert(uuid); }
    void recoveredPendingReplace(const QVUuid& uuid, uint32_t vid)
    {
        _replaceOrderUUIDProcessedDuringRecovery.insert({uuid, vid});
    }
    void recoveredPendingCancel(const QVUuid& uuid) { _cancelOrderUUIDProcessedDuringRecovery.insert(uuid); }

    void recoveryComplete() const
    {
        QV_LOG(QVLog::Info) << " HandlerID=" << _instanceId << " expecting [" << _newOrderUUIDProcessedDuringRecovery.size()
                            << "] new," << " [" << _replaceOrderUUIDProcessedDuringRecovery.size()
                            << "] replace and [" << _cancelOrderUUIDProcessedDuringRecovery.size()
                            << "] dupe cancel requests. Expecting these dupes due to re-delivery of these"
                            << " messages from 29R store while they are already recovered and processed from quelm."
                            << QVLog::send;
    }

    size_t pendingNewCount() const noexcept { return _newOrderUUIDProcessedDuringRecovery.size(); }
    size_t pendingReplaceCount() const noexcept { return _replaceOrderUUIDProcessedDuringRecovery.size(); }
    size_t pendingCancelCount() const noexcept { return _cancelOrderUUIDProcessedDuringRecovery.size(); }

private:
    // The size test first: an empty set costs no hash.
    bool redelivered(UuidContainer& set, const QVUuid& uuid, const TagAccess& request, const char* piece,
                     const char* donePiece) const
    {
        if (set.empty() || set.erase(uuid) != 1) return false;
        logRedelivery(request, piece);
        if (set.empty()) logSetDone(donePiece);
        return true;
    }

    void logRedelivery(const TagAccess& request, const char* piece) const
    {
        QV_LOG(QVLog::Info) << " HandlerID=" << _instanceId << piece << " processed during recovery from quelm."
                            << " Recd Fix:[" << request.getTVG().asString() << "]" << QVLog::send;
    }

    void logSetDone(const char* piece) const
    {
        QV_LOG(QVLog::Info) << " HandlerID=" << _instanceId << piece << QVLog::send;
    }

    int _instanceId = -1;
    UuidContainer _newOrderUUIDProcessedDuringRecovery;
    UuidVidContainer _replaceOrderUUIDProcessedDuringRecovery;
    UuidContainer _cancelOrderUUIDProcessedDuringRecovery;
    OrderStore& _orderStore;
};

}
