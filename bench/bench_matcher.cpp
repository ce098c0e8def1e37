// The matcher on the road of a new order: validation and booking, then the
// immediate cross against a fresh snapshot of the quote, with logging off.
// One symbol's context row as the engine builds it, its market data from the
// interface's stand-in.
#include "support/alloc_count.h"

#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <kre/kreApp/core/test/ResourceTestSupport.h>
#include <kre/kreAppMD/md/Manager.h>
#include <kre/kreAppMD/md/test/MDTestSupport.h>
#include <kre/zarnEngine/endpointOM/ContextRow.h>
#include <kre/zarnEngine/matcher/Matcher.h>
#include <kre/zarnRules/types/ConfigUS.h>
#include <product/Manager.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace kre::pool::OM;

namespace {

struct MessageHandle {
    kre::fix::bin::Message* _msgPtr;
};

template <class MatcherT>
struct BenchOrder {
    kre::fix::bin::Message msg;
    typename MatcherT::EntryHandleT entry = nullptr;
    MessageHandle orderPtr() const { return {const_cast<kre::fix::bin::Message*>(&msg)}; }
};

using BenchMatcher = Matcher<ConfigUS, ContextRow, BenchOrder>;
using Row = ContextRow<BenchMatcher>;
using Order = BenchOrder<BenchMatcher>;

using mdtest::QuietSubscription;
using mdtest::manager;

// A day limit order, agency, with a trading-name location, numbers in binary.
void limitOrder(kre::fix::bin::Message& m, bool isSell, double quantity, double price, unsigned id)
{
    m.setPair(35, "D");
    m.setPair(54, isSell ? "2" : "1");
    m.setPair(40, "2");
    m.setPair(44, price);
    m.setPair(38, quantity);
    m.setPair(59, "0");
    m.setPair(47, "A");
    m.setPair(10197, "TNL000000123");
    QVUuid uuid;
    uuid.data[12] = static_cast<std::uint8_t>(id >> 8);
    uuid.data[15] = static_cast<std::uint8_t>(id);
    m.setPair(10914, uuid);
}

// IBM.N open at 10.20 / 10.00 under LogNoEvents.
struct Symbol {
    Symbol()
    {
        kre::product::Data d;
        std::string error;
        kre::product::Data::parse("IBM.N issueID=IBM marketID=IBM.N marketPrimaryFlag=Y lotSize=1", d, error);
        kre::product::Manager::instance().reset();
        kre::product::Manager::instance().insertProduct(kre::product::Data::make(d));
        row = std::make_unique<Row>(MatcherLogMode(MatcherLogModeTrait::LogNoEvents));
        ok = row->initialize("IBM.N") == ContextRowInitResultTrait::Success &&
             manager().subscribe(RWCString("IBM"), RWCString("N"), row->md(), subscription) &&
             manager().getMDI().update("IBM", "N", {{rtmd::fields::AskPrice::id, rtmd::Price(1020000, 5)},
                                                       {rtmd::fields::BidPrice::id, rtmd::Price(1000000, 5)}}) == 0 &&
             row->md().snap();
        auto& filter = row->filterCache().store();
        filter.at<3>() = 10.0;  // open
        filter.at<4>() = false; // not halted
        row->matcher().contextRowIsReady();
        ok = ok && row->matcher().context().valid();
    }
    ~Symbol()
    {
        manager().unsubscribe(subscription);
        kre::product::Manager::instance().reset();
    }

    std::unique_ptr<Row> row;
    QuietSubscription subscription;
    bool ok = false;
};

// Books the order and crosses it at once; the pairs' count.
long submit(BenchMatcher& matcher, Order& order, std::string& reason)
{
    BenchMatcher::TagAccess tags(order.msg);
    if (!matcher.submitNewOrder(tags, order.entry, &order, reason)) return -1;
    CrossPair* begin = nullptr;
    CrossPair* end = nullptr;
    matcher.submitMatchTrigger(begin, end, order.entry, "new order");
    // The hand-off reads every pair.
    long n = 0;
    for (const CrossPair* p = begin; p != end; ++p) n += p->crossQuantity() != 0;
    return n;
}

bool engineTagsRegistered(benchmark::State& state)
{
    if (kre::fix::bin::CommonTags::slotOf(10407) == ConfigUS::FixTags::slot<10407>()) return true;
    state.SkipWithError("the engine's common tags are not registered");
    return false;
}

// A buy of 500 crossing `contras` resting sells of 500 / contras each, at the
// better prices first; the sells are booked again (without their own rounds)
// before each buy. Time per buy: its booking and its round; the sells'
// bookings are timed in BM_BookRestingOrder.
void BM_SubmitNewOrderCross(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    const int contras = static_cast<int>(state.range(0));
    Symbol symbol;
    if (!symbol.ok) {
        state.SkipWithError("the symbol is not tradable");
        return;
    }
    BenchMatcher& matcher = symbol.row->matcher();
    std::vector<std::unique_ptr<Order>> sells;
    for (int i = 0; i < contras; ++i) {
        sells.push_back(std::make_unique<Order>());
        limitOrder(sells.back()->msg, true, 500.0 / contras, 10.00 + 0.01 * i, i + 1);
    }
    Order buy;
    limitOrder(buy.msg, false, 500.0, 10.20, 1000);
    std::string reason;
    reason.reserve(64);

    auto rebook = [&] {
        for (auto& s : sells) {
            BenchMatcher::TagAccess tags(s->msg);
            matcher.submitNewOrder(tags, s->entry, s.get(), reason);
        }
    };
    // One warm cycle: every tag written once, every pair array touched.
    rebook();
    if (submit(matcher, buy, reason) != contras) {
        state.SkipWithError("the buy does not cross every sell");
        return;
    }

    const long before = benchsupport::allocations();
    long pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rebook();
        state.ResumeTiming();
        pairs += submit(matcher, buy, reason);
    }
    const long allocations = benchsupport::allocations() - before;
    state.counters["pairs/order"] = static_cast<double>(pairs) / static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_SubmitNewOrderCross)->Arg(1)->Arg(5)->Arg(10);

// The same cycle timed whole, without pausing the clock: `contras` resting
// sells booked, then the buy that crosses them all.
void BM_CrossCycle(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    const int contras = static_cast<int>(state.range(0));
    Symbol symbol;
    if (!symbol.ok) {
        state.SkipWithError("the symbol is not tradable");
        return;
    }
    BenchMatcher& matcher = symbol.row->matcher();
    std::vector<std::unique_ptr<Order>> sells;
    for (int i = 0; i < contras; ++i) {
        sells.push_back(std::make_unique<Order>());
        limitOrder(sells.back()->msg, true, 500.0 / contras, 10.00 + 0.01 * i, i + 1);
    }
    Order buy;
    limitOrder(buy.msg, false, 500.0, 10.20, 1000);
    std::string reason;
    reason.reserve(64);
    auto cycle = [&] {
        for (auto& s : sells) {
            BenchMatcher::TagAccess tags(s->msg);
            matcher.submitNewOrder(tags, s->entry, s.get(), reason);
        }
        return submit(matcher, buy, reason);
    };
    if (cycle() != contras) {
        state.SkipWithError("the buy does not cross every sell");
        return;
    }
    const long before = benchsupport::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(cycle());
    state.counters["allocs"] = static_cast<double>(benchsupport::allocations() - before);
}
BENCHMARK(BM_CrossCycle)->Arg(1)->Arg(5)->Arg(10);

// One resting order booked (validations, entry, two tags) and cancelled.
void BM_BookRestingOrder(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    Symbol symbol;
    if (!symbol.ok) {
        state.SkipWithError("the symbol is not tradable");
        return;
    }
    BenchMatcher& matcher = symbol.row->matcher();
    Order sell;
    limitOrder(sell.msg, true, 100.0, 10.05, 1);
    std::string reason;
    BenchMatcher::TagAccess tags(sell.msg);
    matcher.submitNewOrder(tags, sell.entry, &sell, reason);
    matcher.submitCancel(sell.entry);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        matcher.submitNewOrder(tags, sell.entry, &sell, reason);
        matcher.submitCancel(sell.entry);
    }
    state.counters["allocs"] = static_cast<double>(benchsupport::allocations() - before);
}
BENCHMARK(BM_BookRestingOrder);

} // namespace

BENCHMARK_MAIN();
