#pragma once
// A matcher over a row and orders of the tests' own: the row holds a
// product, a filter buffer and a quote set by the test; an order is a FIX
// message with an OrderUUId. A recorder stands for the order manager's
// hand-off of the pairs.
#include <kre/zarnEngine/matcher/Matcher.h>

#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/kreAppMD/md/Manager.h>
#include <kre/kreAppMD/md/test/MDTestSupport.h>

#include <kre/appKernel/FilterAttributes.h>
#include <kre/appKernel/ProductAttributes.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <kre/zarnRules/validations/test/ValidationTestUtil.h>

#include <ZV/utility/core/BufferT.h>
#include <app/base/ProcAlert.h>
#include <product/Data.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kre::pool::OM::test {

namespace filterattr = kre::appKernel::filter::attribute;
namespace productattr = kre::appKernel::product::attribute;

using mdtest::QuietSubscription;

// The process's market-data manager, configured from the tests' quotes.
inline kre::md::Manager& marketData() { return mdtest::manager(); }

using FilterBuffer = kre::utility::BufferT<filterattr::ShortSellRestriction, filterattr::Restriction,
                                           filterattr::RestrictionType, filterattr::PrimaryOpeningPrice,
                                           filterattr::TradeHalt, filterattr::UpperBand, filterattr::LowerBand>;
struct FilterStore {
    FilterBuffer buffer;
    const FilterBuffer& store() const noexcept { return buffer; }
};

template <class MatcherT>
class TestRow {
public:
    using AskPrice = rtmd::fields::AskPrice;
    using BidPrice = rtmd::fields::BidPrice;
    using MDBuffer = kre::md::Buffer<kre::md::MDFields>;
    using Product = kre::utility::BufferT<productattr::LotSize, productattr::BlockCrossOnlySymbol>;

    TestRow(const char* mdSymbol, MatcherLogMode mode)
        : _productPtr(kre::product::Data::make(kre::product::Data(RWCString(mdSymbol)))), _matcher(*this, mode)
    {
    }

    const Product& product() const noexcept { return _product; }
    Product& product() noexcept { return _product; }
    const kre::product::ProductPtr& productPtr() const noexcept { return _productPtr; }
    const FilterStore& filterCache() const noexcept { return _filter; }
    FilterStore& filterCache() noexcept { return _filter; }
    const MDBuffer& md() const noexcept { return _md; }
    MDBuffer& md() noexcept { return _md; }
    MatcherT& matcher() noexcept { return _matcher; }

private:
    kre::product::ProductPtr _productPtr;
    Product _product;
    FilterStore _filter;
    MDBuffer _md;
    MatcherT _matcher;
};

struct MessageHandle {
    kre::fix::bin::Message* _msgPtr;
};

// A live order: its request, and the entry the matcher gave it.
template <class MatcherT>
class TestOrder {
public:
    explicit TestOrder(const std::vector<Field>& changes = {}) : _order(changes) {}

    MessageHandle orderPtr() const { return {&const_cast<Order&>(_order).message()}; }
    kre::fix::bin::Message& message() { return _order.message(); }
    Order& request() { return _order; }

    typename MatcherT::EntryHandleT entry = nullptr;

private:
    Order _order;
};

using TestMatcher = Matcher<ConfigUS, TestRow, TestOrder>;
using Row = TestRow<TestMatcher>;
using LiveOrder = TestOrder<TestMatcher>;

// A day limit order of the quantity at the price (in 1/100000).
inline std::vector<Field> limitOrder(bool isSell, const char* quantity, const char* price)
{
    return {{54, isSell ? "2" : "1"}, {38, quantity}, {44, price}};
}

// The hand-off: every pair, in array order, as the order manager gets it.
struct Recorder {
    struct Fill {
        const void* buy;
        const void* sell;
        quantity_t quantity;
        std::uint64_t price;
        bool operator==(const Fill&) const = default;
    };
    std::vector<Fill> fills;
    void processCrossPairs(const CrossPair* begin, const CrossPair* end)
    {
        for (const CrossPair* p = begin; p != end; ++p)
            fills.push_back({p->buyOrder(), p->sellOrder(), p->crossQuantity(), p->crossPrice().raw()});
    }
};

// One symbol's row (on the heap: the book is large), its orders and the
// alerts published while the fixture lives.
struct MatcherFixture {
    // The row's buffer is subscribed to the symbol "IBM.N" of the interface.
    explicit MatcherFixture(MatcherLogMode mode = MatcherLogMode(MatcherLogModeTrait::LogNoEvents))
        : row(std::make_unique<Row>("IBM.N", mode))
    {
        kre::app::proc::Manager::instance().reset();
        EXPECT_TRUE(marketData().subscribe(RWCString("IBM"), RWCString("N"), row->md(), subscription));
    }
    ~MatcherFixture()
    {
        marketData().unsubscribe(subscription);
        kre::app::proc::Manager::instance().reset();
    }

    TestMatcher& matcher() { return row->matcher(); }

    // Open, not halted, unrestricted, no bands, at the quote (in 1/100000),
    // as restart recovery brings a matcher up to date.
    void open(std::int32_t ask = 1004000, std::int32_t bid = 1000000)
    {
        FilterBuffer& f = row->filterCache().buffer;
        f.at<3>() = 10.0;
        f.at<4>() = false;
        setQuote(ask, bid);
        EXPECT_TRUE(row->md().snap());
        matcher().contextRowIsReady();
    }
    // The interface's quote of the symbol; the matcher sees it when it snaps.
    void setQuote(std::int32_t ask, std::int32_t bid)
    {
        EXPECT_EQ(marketData().getMDI().update("IBM", "N", {{rtmd::fields::AskPrice::id, rtmd::Price(ask, 5)},
                                                            {rtmd::fields::BidPrice::id, rtmd::Price(bid, 5)}}),
                  0u);
    }

    LiveOrder& add(const std::vector<Field>& changes)
    {
        orders.push_back(std::make_unique<LiveOrder>(changes));
        // A known identity, so that the round log names it: 1, 2, ...
        QVUuid uuid;
        uuid.data[15] = static_cast<std::uint8_t>(orders.size());
        orders.back()->message().setPair(10914, uuid);
        return *orders.back();
    }
    // Books the order; the reject text when it is refused.
    std::string book(LiveOrder& order)
    {
        typename TestMatcher::TagAccess tags(order.message());
        std::string reason;
        matcher().submitNewOrder(tags, order.entry, &order, reason);
        return reason;
    }

    std::string idOf(LiveOrder& order) { return TestMatcher::matcherOrderIDResolver(&order); }

    std::unique_ptr<Row> row;
    QuietSubscription subscription;
    std::vector<std::unique_ptr<LiveOrder>> orders;
    Recorder handOff;
};

}
