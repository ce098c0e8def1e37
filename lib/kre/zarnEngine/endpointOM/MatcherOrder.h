#pragma once
// One live client order of one symbol: its current FIX message (first the
// request, later an accepted replacement) and a pending cancel/replace, its
// order status, its entry in the symbol's book and the sender of its reply
// topic. Every report of the order is its current message with the report
// fields written over it, so fields the engine does not write go back to the
// client as they came.
//
// Objects come from the order manager's pool and go back to it when the
// order ends; none is made or freed while the handler runs. One thread (the
// handler's). The operations that need the order manager are defined in
// OrderManager.h.
//
// MatcherT is the symbol's matcher (Matcher<ConfigUS, ContextRow,
// MatcherOrder>): it gives ContextRowT (the row: md() with AskPrice,
// BidPrice and ReceiveTime, productPtr(), matcher()) and EntryHandleT (the
// book entry).
#include <cstdint>
#include <string>
#include <utility>

#include <boost/intrusive/slist_hook.hpp>

#include <ZV/fixMessage/fixMessage/ZVFixOrdRejReason.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdStatus.h>
#include <kre/zarnEngine/endpointOM/ReportEnrichers.h>
#include <kre/zarnEngine/endpointOM/ReportTypes.h>
#include <kre/zarnEngine/endpointOM/ZarnBFixProxyPtr.h>
#include <kre/zarnRules/types/ConfigUS.h>

namespace kre::router::vumo {
class UMPSender;
}

namespace kre::pool::OM {

template <class MatcherT>
class OrderManager;

using ZVFixOrderStatus = ZVFixEnum<ZVFixOrderStatusTraits>;

template <class MatcherT>
class MatcherOrder : public boost::intrusive::slist_base_hook<> {
public:
    using OrderManagerT = OrderManager<MatcherT>;
    using ContextRowT = typename MatcherT::ContextRowT;
    using ContextRowPtr = ContextRowT*;
    using EntryHandleT = typename MatcherT::EntryHandleT;
    using UMPSender = kre::router::vumo::UMPSender;
    // The order's entry in the order store (its highest OrderVId and this
    // order); entries never move, so the pointer holds for the order's life.
    using StoreEntry = std::pair<uint32_t, MatcherOrder*>;

    struct State {
        ContextRowPtr ctxRowPtr = nullptr;
        UMPSender* senderPtr = nullptr;
        ZVFixOrderStatus orderStatus = ZVFixOrderStatus(ZVFixOrderStatusTraits::Invalid);
        ZarnBFixProxyPtr currentPtr;
        ZarnBFixProxyPtr targetPtr;
        EntryHandleT entryHandle = nullptr;
        uint32_t latestVid = 0;
        std::string upstreamOMOwnerId;
        std::string requestTopic;
        kre::fix::bin::Message* currentRawPtr = nullptr;
        kre::fix::bin::Message* targetRawPtr = nullptr;
        StoreEntry* storeEntry = nullptr;
    };

    explicit MatcherOrder(OrderManagerT& orderMgr) : _orderMgr(orderMgr) {}
    MatcherOrder(const MatcherOrder&) = default;
    MatcherOrder& operator=(const MatcherOrder&) = delete;

    // ---------------------------------------------------------------- record
    void setContextRow(ContextRowPtr row) noexcept { _state.ctxRowPtr = row; }
    void setTopicSender(UMPSender* sender) noexcept { _state.senderPtr = sender; }
    void setStoreEntry(StoreEntry* entry) noexcept { _state.storeEntry = entry; }
    void setCurrentState(const ZarnBFixProxyPtr& p)
    {
        _state.currentPtr = p;
        _state.currentRawPtr = p._msgPtr;
    }
    void setTargetState(const ZarnBFixProxyPtr& p)
    {
        _state.targetPtr = p;
        _state.targetRawPtr = p._msgPtr;
    }
    void releaseTargetState()
    {
        _state.targetPtr.reset();
        _state.targetRawPtr = nullptr;
    }
    void setLatestVID(const TagAccess& tags)
    {
        unsigned int v = 0;
        if (tags.getPair<10916>(v)) _state.latestVid = v;
    }
    void setRequestTopic(const std::string& topic) { _state.requestTopic = topic; }
    void setOrderStatus(ZVFixOrderStatusTraits::Enum s) { _state.orderStatus = ZVFixOrderStatus(s); }
    // A status made once: one made afresh asks its enumeration for its type.
    template <ZVFixOrderStatusTraits::Enum S>
    static const ZVFixOrderStatus& status()
    {
        static const ZVFixOrderStatus made(S);
        return made;
    }
    // Releases both messages and both texts.
    void clearState()
    {
        // As `_state = State()`, field by field: no State made, moved in and
        // destroyed for every order that ends. The texts keep their room.
        _state.ctxRowPtr = nullptr;
        _state.senderPtr = nullptr;
        _state.orderStatus = status<ZVFixOrderStatusTraits::Invalid>();
        _state.currentPtr.reset();
        _state.targetPtr.reset();
        _state.entryHandle = nullptr;
        _state.latestVid = 0;
        _state.upstreamOMOwnerId.clear();
        _state.requestTopic.clear();
        _state.currentRawPtr = nullptr;
        _state.targetRawPtr = nullptr;
        _state.storeEntry = nullptr;
    }

    // ---------------------------------------------------------------- reads
    const ZVFixOrderStatus& orderStatus() const noexcept { return _state.orderStatus; }
    uint32_t getLatestVID() const noexcept { return _state.latestVid; }
    const std::string& requestTopic() const noexcept { return _state.requestTopic; }
    const std::string& upstreamOMOwnerId() const noexcept { return _state.upstreamOMOwnerId; }
    UMPSender* getTopicSender() const noexcept { return _state.senderPtr; }
    ZarnBFixProxyPtr orderPtr() const { return _state.currentPtr; }
    ContextRowPtr contextRow() const noexcept { return _state.ctxRowPtr; }
    StoreEntry* storeEntry() const noexcept { return _state.storeEntry; }
    EntryHandleT& entryHandle() noexcept { return _state.entryHandle; }
    kre::fix::bin::Message* currentMessage() const noexcept { return _state.currentRawPtr; }
    kre::fix::bin::Message* targetMessage() const noexcept { return _state.targetRawPtr; }
    const auto& productPtr() const noexcept { return _state.ctxRowPtr->productPtr(); }

    bool isClosed() const noexcept
    {
        const ZVFixOrderStatus& s = _state.orderStatus;
        return s == ZVFixOrderStatusTraits::Filled || s == ZVFixOrderStatusTraits::Cancelled ||
               s == ZVFixOrderStatusTraits::Rejected;
    }
    bool isOpen() const noexcept { return !isClosed(); }

    // From the current message; an absent or unreadable field counts as 0.
    double orderQty() const { return number<38>(); }
    double cumQty() const { return number<14>(); }
    double avgPx() const { return number<6>(); }
    double leavesQty() const { return isClosed() ? 0.0 : orderQty() - cumQty(); }
    // TimeInForce (59) of the pending request, else of the current message,
    // is exactly "3".
    bool isIOC() const
    {
        const TagAccess tags(_state.targetRawPtr ? *_state.targetRawPtr : *_state.currentRawPtr);
        kre::fix::bin::TagValueBuffer tif{};
        return tags.getPair<59>(tif) && tif._size == 1 && tif._start[0] == '3';
    }

    // ---------------------------------------------------------------- roads
    // Defined with the order manager (MatcherOrderRoads.h). The template
    // flag of the cancel and replace operations selects the administrator
    // form; only the engine's administration commands call that form.
    void processNewOrder(const ZarnBFixProxyPtr& newMsgPtr, const std::string& requestTopic);
    bool validateNewOrder(std::string& error) const;
    bool validateTimeInForce(const TagAccess& tags, std::string& error) const;
    void triggerAndProcessMatch(const char* reason);
    void processFill(const CrossData& cross);
    template <bool Admin>
    void processCancel(const ZarnBFixProxyPtr& cancel, const std::string& requestTopic);
    template <bool Admin>
    void acceptCancel(const std::string& requestTopic);
    bool shouldSendCancelResponse(const std::string& requestTopic);
    template <bool Admin>
    void processReplace(const ZarnBFixProxyPtr& replace);
    template <bool Admin>
    void acceptReplace();
    template <bool Admin>
    void rejectReplace(const std::string& reason);
    bool validateReplace(std::string& reason);
    bool recoverAckedState(ZarnBFixProxyPtr& message, ZVFixOrderStatus status, const std::string& requestTopic,
                           std::string& error);

    // ---------------------------------------------------------------- reports
    void acceptNew();
    void rejectNew(const std::string& reason);
    template <ReportTypes::Enum R>
    void copyDefaultReportData(TagAccess& tags);
    void enrichMarketData(TagAccess& tags);
    void eraseFillOnlyTags();

private:
    template <int TAG>
    double number() const
    {
        double v = 0.0;
        const TagAccess tags(*_state.currentRawPtr);
        return tags.getPair<TAG>(v) ? v : 0.0;
    }

    OrderManagerT& _orderMgr;
    State _state;
};

}
