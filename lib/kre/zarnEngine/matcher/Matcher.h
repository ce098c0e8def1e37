#pragma once
// The front of one symbol's crossing core: it owns the symbol's book and
// market context, validates and books orders, runs the crossing rounds and
// returns their pairs, keeps the book-size alert and writes the round log.
//
// Template arguments: the engine configuration (validation list and FIX
// tags), the context row that holds the matcher (ContextRowTT<Matcher>) and
// the live order behind the book entries (OrderTT<Matcher>). The matcher
// reads the row through product(), productPtr() (with mdSymbol()),
// filterCache() and md() (see USAdapter), and an order only to name it in
// its logs: orderPtr()._msgPtr, the order's current FIX message.
//
// Every operation that runs a round returns its pairs as [begin, end) inside
// the book; they stay valid until the next round of the book, so the caller
// hands them on before anything else can start one.
//
// Single-threaded: the owning handler's dispatcher thread only.
#include <kre/kreApp/core/ResourceMgr.h>
#include <kre/kreAppMD/md/Manager.h>
#include <kre/kreAppMD/md/UpdateEvent.h>
#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnEngine/matcher/MatcherLogMode.h>
#include <kre/zarnEngine/matcher/MatcherSupport.h>
#include <kre/zarnRules/context/USAdapter.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/util/TypeNames.h>

#include <QVTools/QVMemoryStream.h>
#include <QVTools/QVUuid.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <ZV/utility/core/Compare.h>
#include <toolkit/QVLog.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace kre::product {
class ProductChangeEvent;
}
namespace kre::app::filter {
class DataEvent;
}

namespace kre::pool::OM {

template <class ConfigT, template <class> class ContextRowTT, template <class> class OrderTT>
class Matcher {
public:
    using BookT = SortingBook;
    using ContextT = ContextUS;
    using EntryDataT = EntryDataUS;
    using ContextRowT = ContextRowTT<Matcher>;
    using OrderT = OrderTT<Matcher>;
    using TagAccess = kre::fix::bin::TagValueGroupProxy<typename ConfigT::FixTags>;
    using EntryHandleT = SortingEntry<EntryDataUS>*;
    using LogStream = QVMemoryBufferOStrStream<8192>;
    // A caller's stream for the round log; null for none.
    using OptionalOStream = LogStream*;
    using IDResolver = SortingBook::IDResolver;

    // A side with more entries in use than this raises "BookSizeThreshold".
    static constexpr std::size_t CapacityAlertThreshold = 1000;

    Matcher(ContextRowT& row, MatcherLogMode logMode)
        : _book(IDResolver(&Matcher::matcherOrderIDResolver)), _ctxRow(row), _matcherLogMode(logMode)
    {
        _context.setSuspended(false);
        USAdapter::setProductAttributes(_ctxRow, _context);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Context events: refresh the context from the row, run a whole-book
    // round.
    void handleMDEvent(const kre::md::UpdateEvent& mdEvent_, CrossPair*& pairsBegin_, CrossPair*& pairsEnd_)
    {
        // Cleared first: a quote change from now on queues the event again.
        mdEvent_.setOnQueue(false);
        // A refused snap is logged by the manager and leaves the buffer as it
        // was: the quote then equals the previous one and the round finds
        // nothing changed.
        marketData().snap(_ctxRow.md());
        USAdapter::setMarketDataAttributes(_ctxRow, _context);
        unlockAndPost("MD update", true, false, nullptr, pairsBegin_, pairsEnd_);
    }

    void handleProductChangeEvent(const kre::product::ProductChangeEvent&, CrossPair*& pairsBegin_,
                                  CrossPair*& pairsEnd_)
    {
        USAdapter::setProductAttributes(_ctxRow, _context);
        unlockAndPost("product update", false, false, nullptr, pairsBegin_, pairsEnd_);
    }

    void handleFilterEvent(const kre::app::filter::DataEvent&, CrossPair*& pairsBegin_, CrossPair*& pairsEnd_)
    {
        USAdapter::setFilterAttributes(_ctxRow, _context);
        unlockAndPost("filter update", false, false, nullptr, pairsBegin_, pairsEnd_);
    }

    // Validates and books a new order, stamping CrossCategory (10827) and
    // ZavoraOrderSeqNumber (12461). It does not cross.
    bool submitNewOrder(TagAccess& newMsg_, EntryHandleT& entryHandle_, BookOrderPtr order_, std::string& msg_)
    {
        if (!ConfigT::ValidationsT::apply(newMsg_, _context, _entryData, false, msg_)) return false;
        sequence_t sequence = 0;
        if (!_book.addEntry(order_, _entryData, entryHandle_, sequence, msg_)) return false;
        stampCategory(newMsg_);
        stampSequence(newMsg_, sequence);
        updateCapacityAlert();
        return true;
    }

    // Crosses a just booked or replaced entry at once, against the quote of
    // a snapshot taken now. A refused snapshot runs no round (empty range):
    // the buffer still holds an older quote, and a cross at its midpoint
    // would be at a stale price. The entry stays booked and crosses in the
    // round of the symbol's next quote.
    void submitMatchTrigger(CrossPair*& pairsBegin_, CrossPair*& pairsEnd_, EntryHandleT entryHandle_,
                            const char* reason_)
    {
        if (!marketData().snap(_ctxRow.md())) [[unlikely]] {
            pairsBegin_ = pairsEnd_ = nullptr;
            return;
        }
        USAdapter::setMarketDataAttributes(_ctxRow, _context);
        preMatch(false, nullptr);
        _book.crossEntry(_context, entryHandle_, pairsBegin_, pairsEnd_);
        postMatch(reason_, static_cast<std::uint32_t>(pairsEnd_ - pairsBegin_), false, nullptr);
    }

    // Validates a replace request and applies it to the booked entry; it
    // does not cross either.
    bool submitReplace(TagAccess& replaceMsg_, EntryHandleT& entryHandle_, std::string& msg_)
    {
        if (!ConfigT::ValidationsT::apply(replaceMsg_, _context, _entryData, true, msg_)) return false;
        sequence_t sequence = 0;
        if (!_book.replaceEntry(entryHandle_, _entryData, sequence, msg_)) return false;
        stampCategory(replaceMsg_);
        stampSequence(replaceMsg_, sequence);
        return true;
    }

    void submitCancel(EntryHandleT entryHandle_)
    {
        _book.cancelEntry(entryHandle_);
        updateCapacityAlert();
    }

    // Re-books at restart an order that was live before, under the sequence
    // number its message carries, without a round.
    bool recoverOrder(TagAccess& recoveredMsg_, EntryHandleT& entryHandle_, BookOrderPtr order_, std::string& msg_)
    {
        using Compare = kre::utility::Compare<double, 6>;
        double orderQty = 0.0;
        if (!recoveredMsg_.template getPair<38>(orderQty) || !Compare::greater(orderQty, 0.0)) {
            msg_ = "Invalid OrderQty";
            return false;
        }
        double leavesQty = 0.0;
        // A quantity past 32 bits cannot be booked: its conversion would be undefined.
        if (!recoveredMsg_.template getPair<151>(leavesQty) || !Compare::greater(leavesQty, 0.0) ||
            Compare::greater(leavesQty, orderQty) || !(leavesQty < 4294967296.0)) {
            msg_ = "Invalid LeavesQty";
            return false;
        }
        const quantity_t leaves = static_cast<quantity_t>(leavesQty);
        if (static_cast<double>(leaves) != leavesQty) {
            msg_ = "Invalid LeavesQty (fractional)";
            return false;
        }
        unsigned int sequence = 0;
        if (!recoveredMsg_.template getPair<12461>(sequence)) {
            msg_ = "Invalid ZavoraOrderSeqNumber";
            return false;
        }
        if (!ConfigT::ValidationsT::apply(recoveredMsg_, _context, _entryData, true, msg_)) return false;
        if (!_book.recoverEntry(order_, _entryData, sequence, leaves, entryHandle_, msg_)) return false;
        stampCategory(recoveredMsg_);
        updateCapacityAlert();
        return true;
    }

    // A whole-book round on request. With a stream the round runs even when
    // the context has not changed, in the logging form, and its log is
    // appended to the stream.
    void submitUnlockBook(CrossPair*& pairsBegin_, CrossPair*& pairsEnd_, const char* reason_,
                          OptionalOStream extraLog_)
    {
        unlockAndPost(reason_, false, extraLog_ != nullptr, extraLog_, pairsBegin_, pairsEnd_);
    }

    bool valid() const noexcept { return !_context.suspended(); }

    void logBook(std::ostream& out) const { _book.logBook(_context, out, nullptr); }

    // Brings the context up to date with the row without a snapshot or round.
    void contextRowIsReady() { USAdapter::setAllAttributes(_ctxRow, _context); }

    // The round's logging switch.
    void preMatch(bool isMarketDataEvent_, OptionalOStream extraLog_)
    {
        const bool log = _matcherLogMode == MatcherLogModeTrait::LogAllEvents ||
                         (_matcherLogMode == MatcherLogModeTrait::LogAllEventsExceptMD && !isMarketDataEvent_) ||
                         extraLog_ != nullptr;
        _book.diag().setLoggingEnabled(log);
    }

    // The end of every round: the capacity alert, the process log as the
    // mode asks, the round log into the caller's stream.
    void postMatch(const char* reason_, std::uint32_t numCross_, bool isMarketDataEvent_, OptionalOStream extraLog_)
    {
        updateCapacityAlert();
        // Most matchers log no round: that test inline, the logs out of line.
        if (_matcherLogMode == MatcherLogModeTrait::LogNoEvents && extraLog_ == nullptr) [[likely]]
            return;
        logRound(reason_, numCross_, isMarketDataEvent_, extraLog_);
    }

    // Raises or clears each side's "BookSizeThreshold" alert on a change of
    // state only. Nearly always neither side changes: two compares inline.
    void updateCapacityAlert()
    {
        if ((_book.size(false) > CapacityAlertThreshold) == _capacityAlertRaised[false] &&
            (_book.size(true) > CapacityAlertThreshold) == _capacityAlertRaised[true]) [[likely]]
            return;
        changeCapacityAlert();
    }

    // The book's name for an entry's owner: the order's OrderUUId (the null
    // identifier when it has none).
    static std::string matcherOrderIDResolver(BookOrderPtr order_)
    {
        QVUuid uuid;
        if (order_ != nullptr) {
            const auto handle = static_cast<const OrderT*>(order_)->orderPtr();
            if (handle._msgPtr != nullptr) {
                const TagAccess tags(*handle._msgPtr);
                if (!tags.template getPair<10914>(uuid)) uuid = QVUuid();
            }
        }
        return uuidText(uuid);
    }

    ContextT& context() noexcept { return _context; }
    const ContextT& context() const noexcept { return _context; }
    BookT& book() noexcept { return _book; }
    const BookT& book() const noexcept { return _book; }
    ContextRowT& contextRow() noexcept { return _ctxRow; }
    MatcherLogMode logMode() const noexcept { return _matcherLogMode; }
    bool capacityAlertRaised(side_t side) const noexcept { return _capacityAlertRaised[side]; }

private:
    [[gnu::noinline]] void logRound(const char* reason_, std::uint32_t numCross_, bool isMarketDataEvent_,
                                    OptionalOStream extraLog_)
    {
        if (_matcherLogMode == MatcherLogModeTrait::LogAllEvents ||
            (_matcherLogMode == MatcherLogModeTrait::LogAllEventsExceptMD && !isMarketDataEvent_)) {
            QVLogStream& record = recordStart(reason_);
            record << _book.diag().log().str() << "\n" << QVLog::send;
        } else if (_matcherLogMode == MatcherLogModeTrait::LogAllEventsExceptMD && numCross_ > 0) {
            std::ostringstream context;
            _context.log(context);
            QVLogStream& record = recordStart(reason_);
            record << context.str() << "\n\n"
                   << numCross_ << " cross pair(s). "
                   << "More details not available.\n\n"
                   << QVLog::send;
        }
        // The caller's stream names the round's reason and its crosses too.
        if (extraLog_ != nullptr)
            *extraLog_ << "Matching " << mdSymbol() << " because of " << (reason_ != nullptr ? reason_ : "") << ", "
                       << numCross_ << " cross pair(s):\n\n"
                       << _book.diag().log().str();
    }

    [[gnu::noinline]] void changeCapacityAlert()
    {
        for (side_t side : {false, true}) {
            const bool over = _book.size(side) > CapacityAlertThreshold;
            if (over == _capacityAlertRaised[side]) continue;
            publishBookSizeAlert(mdSymbol(), side, over);
            _capacityAlertRaised[side] = over;
        }
    }

    void unlockAndPost(const char* reason_, bool isMarketDataEvent_, bool force_, OptionalOStream extraLog_,
                       CrossPair*& pairsBegin_, CrossPair*& pairsEnd_)
    {
        preMatch(isMarketDataEvent_, extraLog_);
        _book.unlock(_context, pairsBegin_, pairsEnd_, force_);
        postMatch(reason_, static_cast<std::uint32_t>(pairsEnd_ - pairsBegin_), isMarketDataEvent_, extraLog_);
    }

    void stampCategory(TagAccess& msg_)
    {
        msg_.template setPair<10827>(kre::fix::bin::TagValueBuffer{categoryLetter(_entryData.category()), 1});
    }
    static void stampSequence(TagAccess& msg_, sequence_t sequence_)
    {
        msg_.template setPair<12461>(static_cast<unsigned int>(sequence_));
    }

    static kre::md::Manager& marketData() { return kre::app::core::ResourceMgr::get<kre::md::Manager>(); }

    std::string mdSymbol() const
    {
        const auto& product = _ctxRow.productPtr();
        return product.isValid() ? std::string(product->mdSymbol().std()) : std::string();
    }

    QVLogStream& recordStart(const char* reason_) const
    {
        QVLogStream& record = QVLogObject::threadInstance().fastStartLogging(QVLog::Info, __FILE__, __LINE__);
        record << "\nMatching " << mdSymbol() << " because of " << (reason_ != nullptr ? reason_ : "") << ":\n\n";
        return record;
    }

    BookT _book;
    ContextT _context;
    EntryDataT _entryData;
    ContextRowT& _ctxRow;
    bool _capacityAlertRaised[2] = {false, false};
    MatcherLogMode _matcherLogMode;
};

}
