#pragma once
// The roads of one live order: a new order booked, acknowledged and crossed;
// its fills; its cancel; its replace; its rebuild at restart. Every report
// is the order's current message (or, for a replace, the request) written
// over in place and sent on the order's reply sender. Included by
// OrderManager.h, whose operations they call.
#include <kre/zarnEngine/endpointOM/OrderManager.h>

#include <ZV/utility/core/Compare.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/validations/ValidateOrder.h>

namespace kre::pool::OM {

namespace detail {

using Quantities = kre::utility::Compare<double, 6>;

inline kre::fix::bin::TagValueBuffer statusText(const ZVFixOrderStatus& status)
{
    const ZVFixBuffer& b = status.fixBuffer();
    return {b._data, b._curSize};
}

} // namespace detail

// ------------------------------------------------------------------ new order

template <class MatcherT>
void MatcherOrder<MatcherT>::processNewOrder(const ZarnBFixProxyPtr& newMsgPtr, const std::string& requestTopic)
{
    setCurrentState(newMsgPtr);
    TagAccess tags(*_state.currentRawPtr);
    tags.setPair<7509>(_orderMgr.timeEnricher().dateTimeEnricher().textView());
    QVUuid uuid;
    if (tags.getPair<10914>(uuid)) {
        report::setUuidText<37>(tags, uuid);
    }
    std::string error;
    if (!validateNewOrder(error) ||
        !_state.ctxRowPtr->matcher().submitNewOrder(tags, _state.entryHandle, this, error)) {
        rejectNew(error);
        return;
    }
    acceptNew();
    _state.requestTopic = requestTopic;
    triggerAndProcessMatch("new order");
}

template <class MatcherT>
bool MatcherOrder<MatcherT>::validateNewOrder(std::string& error) const
{
    return validateTimeInForce(TagAccess(*_state.currentRawPtr), error);
}

// Day ("0") and immediate-or-cancel ("3") only; none is a day order.
template <class MatcherT>
bool MatcherOrder<MatcherT>::validateTimeInForce(const TagAccess& tags, std::string& error) const
{
    kre::fix::bin::TagValueBuffer tif{};
    if (!tags.getPair<59>(tif)) return true;
    if (tif._size == 1 && (tif._start[0] == '0' || tif._start[0] == '3')) return true;
    error = "Unsupported TimeInForce";
    return false;
}

template <class MatcherT>
void MatcherOrder<MatcherT>::triggerAndProcessMatch(const char* reason)
{
    CrossPair* first = nullptr;
    CrossPair* last = nullptr;
    auto& matcher = _state.ctxRowPtr->matcher();
    matcher.submitMatchTrigger(first, last, _state.entryHandle, reason);
    _orderMgr.processCrossPairs(first, last);
    // A cleared status: filled to the end and retired by the fills.
    if (_state.orderStatus == ZVFixOrderStatusTraits::Invalid) return;
    if (!isIOC()) return;
    matcher.submitCancel(_state.entryHandle);
    TagAccess(*_state.currentRawPtr).setPair<378>(report::text("4"));
    acceptCancel<false>(_state.requestTopic);
}

// ------------------------------------------------------------------ fills

template <class MatcherT>
void MatcherOrder<MatcherT>::processFill(const CrossData& cross)
{
    TagAccess msg(*_state.currentRawPtr);
    const double qty = cross.quantity();
    const double px = cross.price();
    const double cum = cumQty();
    const double newCum = qty + cum;
    const double avg = (avgPx() * cum + qty * px) / newCum;
    msg.setPair<14>(newCum);
    msg.setPair<6>(avg);
    msg.setPair<151>(leavesQty());
    const QVUuid execId = _orderMgr.generateUuid();
    msg.setPair<32>(qty);
    msg.setPair<31>(px);
    report::setUuidText<17>(msg, execId);
    msg.setPair<7276>(cross.crossId());
    _orderMgr.timeEnricher().dateTimeEnricher().enrich(msg);
    msg.setPair<10492>(report::text("ZAVORA"));
    msg.setPair<10901>(execId);
    msg.setPair<10904>(_orderMgr.generateUuid());
    msg.setPair<10903>(1u);
    // Each text with its length fixed where it is written.
    if (_state.ctxRowPtr->nasdaqListing())
        msg.setPair<30>(report::text("O"));
    else
        msg.setPair<30>(report::text("TH"));
    msg.setPair<10484>(report::text("ZAVR"));
    msg.setPair<11914>(report::text("0"));
    enrichMarketData(msg);
    if (detail::Quantities::greater(orderQty(), newCum)) {
        _state.orderStatus = status<ZVFixOrderStatusTraits::PartiallyFilled>();
        msg.setPair<39>(report::text("1"));
        msg.setPair<150>(report::text("1"));
        _orderMgr.processPartialFill(msg, *this);
        eraseFillOnlyTags();
        return;
    }
    _state.orderStatus = status<ZVFixOrderStatusTraits::Filled>();
    msg.setPair<39>(report::text("2"));
    msg.setPair<150>(report::text("2"));
    // The clean-up releases the order's handle on the message being read.
    const ZarnBFixProxyPtr keep = _state.currentPtr;
    _orderMgr.processFill(msg, *this);
}

// ------------------------------------------------------------------ cancel

template <class MatcherT>
template <bool Admin>
void MatcherOrder<MatcherT>::processCancel(const ZarnBFixProxyPtr& cancel, const std::string& requestTopic)
{
    setTargetState(cancel);
    _state.ctxRowPtr->matcher().submitCancel(_state.entryHandle);
    acceptCancel<Admin>(requestTopic);
}

template <class MatcherT>
template <bool Admin>
void MatcherOrder<MatcherT>::acceptCancel(const std::string& requestTopic)
{
    TagAccess report(*_state.currentRawPtr);
    bool send = true;
    if (_state.targetRawPtr != nullptr) {
        send = shouldSendCancelResponse(requestTopic);
        EnrichResponse<Admin>::forCancel(TagAccess(*_state.targetRawPtr), report);
    }
    _state.orderStatus = status<ZVFixOrderStatusTraits::Cancelled>();
    report.setPair<39>(report::text("4"));
    copyDefaultReportData<ReportTypes::CancelAck>(report);
    report.setPair<151>(leavesQty());
    releaseTargetState();
    const ZarnBFixProxyPtr keep = _state.currentPtr;
    _orderMgr.processCanceled(report, *this, send);
}

// A cancel naming another reply topic moves the order's replies there; one
// that has no line, or none tied to the cancel's own topic, gets no
// confirmation (its lookup dropped it).
template <class MatcherT>
bool MatcherOrder<MatcherT>::shouldSendCancelResponse(const std::string& requestTopic)
{
    const TagAccess request(*_state.targetRawPtr);
    kre::fix::bin::TagValueBuffer wanted{};
    if (!request.getPair<7202>(wanted)) return true;
    const kre::fix::bin::TagValueBuffer current = report::textOf<7202>(TagAccess(*_state.currentRawPtr));
    if (wanted._size == current._size && std::char_traits<char>::compare(wanted._start, current._start, wanted._size) == 0)
        return true;
    UMPSender* sender = _orderMgr.getTopicSender(request, requestTopic);
    if (sender == nullptr) return false;
    _state.senderPtr = sender;
    return true;
}

// ------------------------------------------------------------------ replace

template <class MatcherT>
template <bool Admin>
void MatcherOrder<MatcherT>::processReplace(const ZarnBFixProxyPtr& replace)
{
    setTargetState(replace);
    TagAccess request(*_state.targetRawPtr);
    setLatestVID(request);
    std::string reason;
    if (!validateReplace(reason)) {
        rejectReplace<Admin>(reason);
        return;
    }
    auto& matcher = _state.ctxRowPtr->matcher();
    double q = 0.0;
    if (request.getPair<38>(q) && !detail::Quantities::greater(q, cumQty()) && !detail::Quantities::less(q, 0.0)) {
        // A zero quantity is no replace of an order that never filled: it
        // would end it Filled with nothing filled.
        if (!detail::Quantities::greater(cumQty(), 0.0)) {
            rejectReplace<Admin>("Invalid OrderQty");
            return;
        }
        matcher.submitCancel(_state.entryHandle);
        request.setPair<38>(cumQty());
        _state.orderStatus = status<ZVFixOrderStatusTraits::Filled>();
        const TagAccess current(*_state.currentRawPtr);
        report::copyTags<12461, 10827>(current, request);
        acceptReplace<Admin>();
        return;
    }
    if (!matcher.submitReplace(request, _state.entryHandle, reason)) {
        rejectReplace<Admin>(reason);
        return;
    }
    acceptReplace<Admin>();
    triggerAndProcessMatch("replaced order");
}

// TimeInForce, ReturnAddress, and the side: a replace may not turn a buy
// into a sell, whether or not the book's validations run after.
template <class MatcherT>
bool MatcherOrder<MatcherT>::validateReplace(std::string& reason)
{
    const TagAccess request(*_state.targetRawPtr);
    if (!validateTimeInForce(request, reason)) return false;
    if (!request.hasTag<7202>()) {
        reason = "ReturnAdress missing";
        return false;
    }
    EntryDataUS side;
    const auto& context = _state.ctxRowPtr->matcher().context();
    if (!ValidateSideUS::apply(request, context, side, true, reason)) return false;
    if (_state.entryHandle != nullptr && side.side() != _state.entryHandle->side()) {
        reason = "Invalid Side";
        return false;
    }
    return true;
}

template <class MatcherT>
template <bool Admin>
void MatcherOrder<MatcherT>::acceptReplace()
{
    TagAccess report(*_state.targetRawPtr);
    if (_state.orderStatus == ZVFixOrderStatusTraits::New)
        _state.orderStatus = status<ZVFixOrderStatusTraits::Replaced>();
    report.setPair<39>(detail::statusText(_state.orderStatus));
    copyDefaultReportData<ReportTypes::ReplaceAck>(report);
    EnrichResponse<Admin>::forReplace(report);
    report.setPair<6>(avgPx());
    report.setPair<14>(cumQty());
    report::copyTags<7509>(TagAccess(*_state.currentRawPtr), report);
    setCurrentState(_state.targetPtr);
    report.setPair<151>(leavesQty());
    releaseTargetState();
    const ZarnBFixProxyPtr keep = _state.currentPtr;
    _orderMgr.processReplaced(report, *this);
}

template <class MatcherT>
template <bool Admin>
void MatcherOrder<MatcherT>::rejectReplace(const std::string& reason)
{
    TagAccess report(*_state.targetRawPtr);
    const kre::fix::bin::TagValueBuffer clOrdId = report::textOf<11>(report);
    const kre::fix::bin::TagValueBuffer origClOrdId = report::textOf<41>(report);
    const std::string keptClOrdId(clOrdId._start, clOrdId._size), keptOrig(origClOrdId._start, origClOrdId._size);
    unsigned long appRcvdTime = 0;
    report.getPair<12599>(appRcvdTime);
    _state.currentRawPtr->copyTags(report.getTVG(), true);
    report.setPair<11>(report::text(keptClOrdId));
    report.setPair<41>(report::text(keptOrig));
    report.setPair<12599>(appRcvdTime);
    report.eraseTag<150>();
    report.setPair<39>(detail::statusText(_state.orderStatus));
    report.setPair<58>(report::text(reason));
    report.setPair<434>(report::text("2"));
    copyDefaultReportData<ReportTypes::CancelReject>(report);
    report::copyTags<7509>(TagAccess(*_state.currentRawPtr), report);
    report.setPair<10916>(static_cast<unsigned int>(_state.latestVid));
    if constexpr (Admin) {
        QV_LOG(QVLog::Error) << "Replace rejected. Rejected FixMsg {" << report.getTVG().asString() << "}"
                             << QVLog::send;
    } else {
        _orderMgr.processResponse(report, *_state.senderPtr);
    }
    releaseTargetState();
}

// ------------------------------------------------------------------ restart

template <class MatcherT>
bool MatcherOrder<MatcherT>::recoverAckedState(ZarnBFixProxyPtr& message, ZVFixOrderStatus status,
                                               const std::string& requestTopic, std::string& error)
{
    setCurrentState(message);
    _state.orderStatus = status;
    _state.requestTopic = requestTopic;
    TagAccess tags(*_state.currentRawPtr);
    setLatestVID(tags);
    const kre::fix::bin::TagValueBuffer owner = report::textOf<7565>(tags);
    _state.upstreamOMOwnerId.assign(owner._start, owner._size);
    tags.setPair<35>(report::text("8"));
    tags.setPair<20>(report::text("0"));
    _state.senderPtr = _orderMgr.getTopicSender(tags, requestTopic);
    if (_state.senderPtr == nullptr) return false;
    return _state.ctxRowPtr->matcher().recoverOrder(tags, _state.entryHandle, this, error);
}

}
