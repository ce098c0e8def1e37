// The book against a plain model of its rounds: every crossing round sorts
// what it walks, as written down for the book, with no kept order. Long
// random sequences of bookings, cancels, replaces, recoveries, quote changes
// and rounds of both forms must give the same pairs, leaves and pool slots.
#include "BookTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

typedef SortingBook::SortingEntryT EntryT;
typedef SortingBook::EntrySet Pool;
typedef SortingBook::CrossingRules Rules;

// The rounds done the straight way: a side is rebuilt and sorted for every
// walk, the walk goes over the sorted references from the first.
class StraightBook
{
public:
  Pool pools[2];
  sequence_t next = 0;
  ContextUS previous;
  std::vector<CrossPair> pairs;

  EntryT* add(BookOrderPtr owner, const EntryDataUS& data)
  {
    EntryT* e = pools[data.side()].allocate(EntryT(data, owner));
    if (e != nullptr)
      e->setSequenceNumber(next++);
    return e;
  }
  EntryT* recover(BookOrderPtr owner, const EntryDataUS& data, sequence_t sequence, quantity_t leaves)
  {
    EntryT* e = pools[data.side()].allocate(EntryT(data, owner));
    if (e != nullptr)
    {
      e->setSequenceNumber(sequence);
      e->setLeavesQuantity(leaves);
      next = std::max(next, sequence + 1);
    }
    return e;
  }
  void cancel(EntryT* e)
  {
    e->setLeavesQuantity(0);
    pools[e->side()].free(e);
  }
  bool replace(EntryT* e, const EntryDataUS& data, sequence_t& sequence)
  {
    if (data.side() != e->side())
      return false;
    const bool keeps = data.orderQuantity() <= e->orderQuantity() && data.limitPrice() == e->limitPrice();
    sequence = keeps ? e->sequenceNumber() : next++;
    const quantity_t leaves = e->leavesQuantity() - e->orderQuantity() + data.orderQuantity();
    *e = EntryT(data, e->order());
    e->setSequenceNumber(sequence);
    e->setLeavesQuantity(leaves);
    return true;
  }

  void cross(const ContextUS& ctx, EntryT* in)
  {
    pairs.clear();
    if (in->leavesQuantity() == 0)
      return;
    if (ctx.valid())
    {
      if (ctx == previous)
      {
        const bool sell = in->isSell();
        const price_t p = in->effectivePrice(ctx);
        const bool ultraPassive = sell ? p > ctx.ask() : p < ctx.bid();
        std::string reason;
        if (!ultraPassive && entryPasses(*in, ctx))
        {
          Row contra = sorted(!sell, ctx, p, nullptr);
          oneToMany(ctx, in, contra);
        }
      }
      else
        manyToMany(ctx);
    }
    previous = ctx;
  }

  void unlock(const ContextUS& ctx, bool force)
  {
    pairs.clear();
    if (ctx.valid() && (force || !(ctx == previous)))
      manyToMany(ctx);
    previous = ctx;
  }

private:
  struct Ref
  {
    sort_key_t key;
    EntryT* entry;
    bool operator<(const Ref& o) const { return key < o.key; }
  };
  struct Row
  {
    std::vector<Ref> refs;
    std::size_t begin = 0;
  };

  static bool entryPasses(const EntryT& e, const ContextUS& ctx)
  {
    std::string reason;
    return e.isSell() ? Rules::canCrossEntry<false, true>(reason, e, ctx)
                      : Rules::canCrossEntry<false, false>(reason, e, ctx);
  }

  // Entries of a side that reach bound and pass the entry rules, by key;
  // best gets the most aggressive effective price of every entry.
  Row sorted(side_t sell, const ContextUS& ctx, price_t bound, price_t* best)
  {
    Row row;
    if (best != nullptr)
      *best = sell ? price_t::literal(AllOnes - 1) : price_t::literal(1);
    for (EntryT& e : pools[sell])
    {
      const price_t eff = e.effectivePrice(ctx);
      if (best != nullptr && (sell ? eff < *best : eff > *best))
        *best = eff;
      if (sell ? eff > bound : eff < bound)
        continue;
      if (!entryPasses(e, ctx))
        continue;
      row.refs.push_back({e.sortKey(ctx), &e});
    }
    std::sort(row.refs.begin(), row.refs.end());
    return row;
  }

  // True when the incoming entry was exhausted.
  bool oneToMany(const ContextUS& ctx, EntryT* in, Row& row)
  {
    const bool sell = in->isSell();
    const price_t p = in->effectivePrice(ctx);
    const std::size_t end = row.refs.size();
    for (std::size_t i = row.begin; i < end; ++i)
    {
      EntryT* c = row.refs[i].entry;
      if (c == nullptr)
        continue;
      const price_t cp = c->effectivePrice(ctx);
      if (sell ? cp < p : cp > p)
      {
        if (sell ? cp < ctx.mid() : cp > ctx.mid())
          break;
        continue;
      }
      EntryT* b = sell ? c : in;
      EntryT* s = sell ? in : c;
      quantity_t q = 0;
      price_t px;
      std::string reason;
      if (!Rules::canCrossPair<false>(reason, *b, *s, ctx, q, px))
        continue;
      CrossPair pair;
      pair.init(b->order(), s->order(), q, px);
      pairs.push_back(pair);
      in->substractQuantity(q);
      c->substractQuantity(q);
      if (c->leavesQuantity() == 0)
      {
        pools[c->side()].free(c);
        row.refs[i].entry = nullptr;
        if (i == row.begin)
          while (row.begin < end && row.refs[row.begin].entry == nullptr)
            ++row.begin;
      }
      if (in->leavesQuantity() == 0)
      {
        pools[sell].free(in);
        return true;
      }
    }
    return false;
  }

  void manyToMany(const ContextUS& ctx)
  {
    price_t bestSell = price_t::literal(AllOnes - 1);
    for (const EntryT& e : pools[1])
      bestSell = std::min(bestSell, e.currentPrice(ctx));
    bestSell = std::max(bestSell, ctx.bid());
    price_t bestBuy;
    Row buys = sorted(false, ctx, bestSell, &bestBuy);
    Row sells = sorted(true, ctx, bestBuy, nullptr);
    for (Ref& r : buys.refs)
      if (oneToMany(ctx, r.entry, sells))
        r.entry = nullptr;
  }
};

// Quotes, orders and the draws between them.
class Scenario
{
public:
  explicit Scenario(std::uint32_t seed) : _rng(seed) {}

  std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(_rng); }
  bool chance(unsigned percent) { return below(100) < percent; }

  ContextUS quote()
  {
    const std::uint64_t bid = 1000000 + 500 * below(8);
    const std::uint64_t ask = chance(3) ? bid + 5000000000ull : bid + 500 * below(12);
    ContextUS c = tradable(ask, bid);
    const std::uint64_t tick = chance(50) ? 1000 : 500 * (1 + below(4));
    c.setSpread(px(ask), px(bid), px(tick), px(chance(80) ? tick : 1000));
    if (chance(10))
      c.setLotSize(100);
    if (chance(10))
      c.setRestriction(static_cast<restriction_t>(below(RestrictionSize)));
    if (chance(10))
      c.setIsSSRestricted(true);
    if (chance(5))
      c.setIsBlockCrossOnly(true);
    if (chance(8))
      c.setUpperLowerBands(px(bid + 500 * below(10)), px(bid - 500 * below(4)));
    if (chance(3))
      c.setSuspended(true);
    if (chance(2))
      c.setTradeHalted(true);
    return c;
  }

  // Another tick for the price-improvement pegs only: the context compares
  // equal, the keys do not.
  ContextUS retick(const ContextUS& c)
  {
    ContextUS t = c;
    t.setSpread(c.ask(), c.bid(), px(500 * (1 + below(4))), px(500 * (1 + below(4))));
    return t;
  }

  EntryDataUS entry(const ContextUS& c, bool sell)
  {
    quantity_t q = static_cast<quantity_t>(chance(80) ? 100 * (1 + below(10)) : 1 + below(400));
    std::uint64_t limit = 0;
    if (!chance(10))
    {
      // Mostly around the quote; now and then far outside it.
      const std::uint64_t span = 500 * below(30);
      limit = c.bid().raw() + span - 5000;
      if (chance(5))
        limit = sell ? limit + 20000000 : limit - 900000;
      // In a quote wider than 32 bits of price, around where the distance
      // to the bid wraps.
      static constexpr std::uint64_t wide[] = {2600000000ull, 3000000000ull, 4294960000ull, 4294970000ull,
                                               4500000000ull};
      if (c.ask().raw() - c.bid().raw() > wide[4] && chance(60))
        limit = c.bid().raw() + wide[below(5)] + span;
    }
    EntryDataUS d = order(sell, q, limit, static_cast<band_t>(chance(99) ? below(4) : 4 + below(4)));
    if (chance(40))
      d.setPeg(static_cast<peg_t>(below(PegSize)));
    d.setCategory(static_cast<category_t>(chance(70) ? std::uint64_t(CategoryAgency) : below(CategorySize)));
    d.setIsPrincipal(chance(20));
    d.setExecuteWith(static_cast<execute_with_t>(chance(80) ? std::uint64_t(ExecuteWithEither) : below(3)));
    d.setDomain(static_cast<domain_t>(chance(80) ? std::uint64_t(DomainDefault) : below(3)));
    d.setTNID(static_cast<client_t>(1 + below(4)));
    d.setTNLID(static_cast<client_t>(1 + below(3)));
    d.setNoSelfCrossTNID(chance(15));
    d.setNoSelfCrossTNLID(chance(5));
    if (chance(10))
      d.setMinQuantity(static_cast<quantity_t>(100 * (1 + below(5))));
    d.setIsShortSell(sell && chance(20));
    d.setIsRestrictionOverride(chance(10));
    d.setNoLockedCross(chance(10));
    return d;
  }

private:
  std::mt19937 _rng;
};

// More owners than a book holds: every order of a long run has its own.
struct ManyOwners
{
  static constexpr std::size_t Count = 1 << 20;
  std::vector<char> slots = std::vector<char>(Count);

  BookOrderPtr at(std::size_t i) { return &slots[i % Count]; }
  std::size_t indexOf(BookOrderPtr p) const { return static_cast<std::size_t>(static_cast<const char*>(p) - slots.data()); }
  SortingBook::IDResolver resolver() const
  {
    return [this](BookOrderPtr p) { return "O" + std::to_string(indexOf(p)); };
  }
};

struct Comparison
{
  ManyOwners owners;
  std::unique_ptr<SortingBook> book = std::make_unique<SortingBook>(owners.resolver());
  std::unique_ptr<StraightBook> model = std::make_unique<StraightBook>();

  struct Order
  {
    SortingBook::EntryHandle book;
    EntryT* model;
  };
  std::vector<Order> live;
  std::size_t nextOwner = 0;
  std::size_t rounds = 0;
  std::size_t pairs = 0;
  std::size_t walkedRounds = 0;

  ::testing::AssertionResult samePairs(const CrossPair* b, const CrossPair* e) const
  {
    const std::vector<CrossPair>& want = model->pairs;
    if (static_cast<std::size_t>(e - b) != want.size())
      return ::testing::AssertionFailure() << e - b << " pairs, the model made " << want.size();
    for (std::size_t i = 0; i < want.size(); ++i)
    {
      const CrossPair& got = b[i];
      if (got.buyOrder() != want[i].buyOrder() || got.sellOrder() != want[i].sellOrder() ||
          got.crossQuantity() != want[i].crossQuantity() || got.crossPrice() != want[i].crossPrice())
        return ::testing::AssertionFailure()
               << "pair " << i << ": O" << owners.indexOf(got.buyOrder()) << " x O" << owners.indexOf(got.sellOrder())
               << ' ' << got.crossQuantity() << " @ " << got.crossPrice() << ", the model: O"
               << owners.indexOf(want[i].buyOrder()) << " x O" << owners.indexOf(want[i].sellOrder()) << ' '
               << want[i].crossQuantity() << " @ " << want[i].crossPrice();
    }
    return ::testing::AssertionSuccess();
  }

  // Slot by slot: which entries are in use, whose, with what numbers.
  ::testing::AssertionResult samePools() const
  {
    for (side_t side : {false, true})
    {
      const Pool& mine = book->entries(side);
      const Pool& theirs = model->pools[side];
      if (mine.size() != theirs.size())
        return ::testing::AssertionFailure() << "side " << side << ": " << mine.size() << " entries, the model "
                                             << theirs.size();
      auto m = mine.begin();
      for (auto t = theirs.begin(); t != theirs.end(); ++t, ++m)
      {
        if (mine.indexOf(&*m) != theirs.indexOf(&*t) || m->order() != t->order() ||
            m->leavesQuantity() != t->leavesQuantity() || m->sequenceNumber() != t->sequenceNumber() ||
            m->orderQuantity() != t->orderQuantity())
          return ::testing::AssertionFailure()
                 << "side " << side << " slot " << mine.indexOf(&*m) << ": O" << owners.indexOf(m->order()) << " leaves "
                 << m->leavesQuantity() << ", the model slot " << theirs.indexOf(&*t) << ": O"
                 << owners.indexOf(t->order()) << " leaves " << t->leavesQuantity();
      }
    }
    // The comparison of contexts leaves out what follows from the quote and
    // the ticks: those are compared one by one.
    const ContextUS& mine = book->previousContext();
    const ContextUS& theirs = model->previous;
    bool samePegs = true;
    for (side_t side : {false, true})
      for (unsigned peg = 0; peg < PegSize; ++peg)
        samePegs = samePegs && mine.pegPrice(side, static_cast<peg_t>(peg)) == theirs.pegPrice(side, static_cast<peg_t>(peg));
    if (!(mine == theirs) || mine.mid() != theirs.mid() || !samePegs)
      return ::testing::AssertionFailure() << "previous contexts differ";
    return ::testing::AssertionSuccess();
  }

  // By value: the round takes exhausted orders out of live.
  ::testing::AssertionResult cross(const ContextUS& ctx, Order o)
  {
    CrossPair* b = nullptr;
    CrossPair* e = nullptr;
    const bool oneToMany = ctx.valid() && ctx == book->previousContext();
    book->crossEntry(ctx, o.book, b, e);
    model->cross(ctx, o.model);
    return afterRound(b, e, oneToMany);
  }
  ::testing::AssertionResult unlock(const ContextUS& ctx, bool force)
  {
    CrossPair* b = nullptr;
    CrossPair* e = nullptr;
    book->unlock(ctx, b, e, force);
    model->unlock(ctx, force);
    return afterRound(b, e, false);
  }
  ::testing::AssertionResult afterRound(const CrossPair* b, const CrossPair* e, bool oneToMany)
  {
    ++rounds;
    pairs += static_cast<std::size_t>(e - b);
    walkedRounds += oneToMany && !book->diag().loggingEnabled();
    ::testing::AssertionResult same = samePairs(b, e);
    if (!same)
      return same;
    // Exhausted orders are gone from both books.
    live.erase(std::remove_if(live.begin(), live.end(), [](const Order& o) { return o.model->leavesQuantity() == 0; }),
               live.end());
    return samePools();
  }

  // A new order of both books, or nothing when the side is full.
  bool add(const EntryDataUS& data, Order& o)
  {
    const BookOrderPtr owner = owners.at(nextOwner++);
    sequence_t seq = 0;
    std::string error;
    const bool booked = book->addEntry(owner, data, o.book, seq, error);
    o.model = model->add(owner, data);
    EXPECT_EQ(booked, o.model != nullptr);
    if (!booked)
      return false;
    EXPECT_EQ(seq, o.model->sequenceNumber());
    live.push_back(o);
    return true;
  }
};

// Runs steps random operations from seed; bursts of resting orders grow the
// book into thousands of entries now and then.
void runScenario(std::uint32_t seed, std::size_t steps)
{
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  Scenario s(seed);
  auto f = std::make_unique<Comparison>();
  Comparison& c = *f;
  ContextUS ctx = s.quote();

  for (std::size_t step = 0; step < steps; ++step)
  {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const std::uint64_t op = s.below(100);
    // The logging form prints the whole book every round: now and then,
    // and not in a large one.
    c.book->diag().setLoggingEnabled(s.chance(5) && c.live.size() <= 1500);

    if (op < 45)
    {
      // A new order and its round.
      Comparison::Order o{};
      if (c.add(s.entry(ctx, s.chance(50)), o))
      {
        ASSERT_TRUE(c.cross(ctx, o));
      }
    }
    else if (op < 52)
    {
      // Resting orders, out of each other's reach, then one round.
      const std::size_t n = s.chance(10) && c.live.size() < 3000 ? 100 + s.below(1000) : 1 + s.below(20);
      Comparison::Order o{};
      bool any = false;
      for (std::size_t i = 0; i < n; ++i)
      {
        EntryDataUS d = s.entry(ctx, s.chance(50));
        d.setLimitPrice(d.isSell() ? px(ctx.ask().raw() + 500 * s.below(20)) : px(ctx.bid().raw() - 500 * s.below(20)));
        any = c.add(d, o) || any;
      }
      if (any)
      {
        ASSERT_TRUE(c.cross(ctx, o));
      }
    }
    else if (op < 64 && !c.live.empty())
    {
      // Cancels, sometimes many.
      const std::size_t n = s.chance(10) ? c.live.size() / 2 : 1;
      for (std::size_t i = 0; i < n && !c.live.empty(); ++i)
      {
        const std::size_t k = s.below(c.live.size());
        ASSERT_TRUE(c.book->cancelEntry(c.live[k].book));
        c.model->cancel(c.live[k].model);
        c.live.erase(c.live.begin() + static_cast<std::ptrdiff_t>(k));
      }
      ASSERT_TRUE(c.samePools());
    }
    else if (op < 74 && !c.live.empty())
    {
      // A replace and its round; now and then to the other side, refused.
      const Comparison::Order o = c.live[s.below(c.live.size())];
      EntryDataUS d = s.entry(ctx, s.chance(90) ? o.model->isSell() : !o.model->isSell());
      const quantity_t crossed = o.model->orderQuantity() - o.model->leavesQuantity();
      if (d.orderQuantity() <= crossed)
        d.setOrderQuantity(crossed + 1 + static_cast<quantity_t>(s.below(300)));
      d.setLeavesQuantity(d.orderQuantity());
      if (s.chance(30))
        d.setLimitPrice(o.model->limitPrice());
      SortingBook::EntryHandle h = o.book;
      sequence_t mine = 0;
      sequence_t theirs = 0;
      std::string error;
      const bool replaced = c.book->replaceEntry(h, d, mine, error);
      ASSERT_EQ(replaced, c.model->replace(o.model, d, theirs));
      if (replaced)
      {
        ASSERT_EQ(mine, theirs);
        ASSERT_TRUE(c.cross(ctx, o));
      }
      else
        ASSERT_EQ(error, "Invalid Side");
    }
    else if (op < 84)
    {
      // A new quote, or only new ticks, and a round of the whole book.
      ctx = s.chance(25) ? s.retick(ctx) : s.quote();
      if (s.chance(50) || c.live.empty())
        ASSERT_TRUE(c.unlock(ctx, s.chance(20)));
      else
        ASSERT_TRUE(c.cross(ctx, c.live[s.below(c.live.size())]));
    }
    else if (op < 90 && !c.live.empty())
    {
      // Another round for a resting order.
      ASSERT_TRUE(c.cross(ctx, c.live[s.below(c.live.size())]));
    }
    else if (op < 93)
    {
      // A recovered order with a number of its own.
      EntryDataUS d = s.entry(ctx, s.chance(50));
      const sequence_t seq = c.model->next + static_cast<sequence_t>(s.below(5));
      const quantity_t leaves = 1 + static_cast<quantity_t>(s.below(d.orderQuantity()));
      const BookOrderPtr owner = c.owners.at(c.nextOwner++);
      Comparison::Order o{};
      std::string error;
      const bool booked = c.book->recoverEntry(owner, d, seq, leaves, o.book, error);
      o.model = c.model->recover(owner, d, seq, leaves);
      ASSERT_EQ(booked, o.model != nullptr);
      if (booked)
        c.live.push_back(o);
      ASSERT_TRUE(c.samePools());
    }
    else
    {
      // The quote settles: rounds go one-to-many again.
      ASSERT_TRUE(c.unlock(ctx, true));
    }

    if (step % 64 == 0)
    {
      for (side_t side : {false, true})
        ASSERT_TRUE(c.book->order(side).consistent()) << "side " << side;
    }
  }
  EXPECT_GT(c.pairs, steps / 4) << "the scenario crossed too little to tell";
  EXPECT_GT(c.walkedRounds, steps / 10) << "too few quiet one-to-many rounds";
}

TEST(RoundComparison, QuietAndLoggingRoundsMatchTheStraightRounds)
{
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u})
    runScenario(seed, 3000);
}

// A book of thousands of entries per side, crossing under one quote most of
// the time: long walks, many exhausted entries, rebuilds of large sides.
TEST(RoundComparison, LargeBooksUnderASteadyQuote)
{
  Scenario s(99);
  auto f = std::make_unique<Comparison>();
  Comparison& c = *f;
  ContextUS ctx = tradable(1010000, 1000000);
  ASSERT_TRUE(c.unlock(ctx, true));
  for (std::size_t step = 0; step < 20000; ++step)
  {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    if (step % 2500 == 2499)
    {
      ctx = s.chance(50) ? tradable(1010000 + 500 * s.below(4), 1000000 + 500 * s.below(4)) : s.retick(ctx);
      ASSERT_TRUE(c.unlock(ctx, false));
      continue;
    }
    if (step % 5 == 4 && !c.live.empty())
    {
      const std::size_t k = s.below(c.live.size());
      ASSERT_TRUE(c.book->cancelEntry(c.live[k].book));
      c.model->cancel(c.live[k].model);
      c.live.erase(c.live.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    c.book->diag().setLoggingEnabled(step % 97 == 0);
    EntryDataUS d = order(step % 2 == 1, static_cast<quantity_t>(100 * (1 + s.below(10))),
                          step % 2 == 1 ? 1010000 - 100 * s.below(71) : 1000000 + 100 * s.below(71),
                          static_cast<band_t>(s.chance(90) ? 0 : s.below(3)));
    if (s.chance(10))
      d.setPeg(PegMid);
    d.setTNID(static_cast<client_t>(s.below(8)));
    d.setNoSelfCrossTNID(s.chance(10));
    Comparison::Order o{};
    if (c.add(d, o))
    {
      ASSERT_TRUE(c.cross(ctx, o));
    }
  }
  EXPECT_GT(c.live.size(), 2000u) << "the book stayed small";
  for (side_t side : {false, true})
    EXPECT_TRUE(c.book->order(side).consistent());
}

} // namespace
