// Sorting book: add/cancel, one-to-many and many-to-many rounds.
#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnRules/test-support/ZarnTestUtil.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace kre::pool::OM;
using kre::pool::OM::test::order;
using kre::pool::OM::test::tradable;

namespace {

char g_owners[4 * SortingBook::MaxEntriesPerSide];
BookOrderPtr owner(std::size_t i) { return &g_owners[i]; }

std::unique_ptr<SortingBook> makeBook()
{
  return std::make_unique<SortingBook>([](BookOrderPtr) { return std::string(); });
}

// Settles the context so that the next crossEntry runs one-to-many.
void settle(SortingBook& book, const ContextUS& ctx)
{
  CrossPair* b;
  CrossPair* e;
  book.unlock(ctx, b, e, true);
}

// One add and one cancel per item, in a book holding range(0) entries,
// half on each side, at prices that do not cross.
void BM_AddCancel(benchmark::State& state)
{
  auto book = makeBook();
  const std::size_t resting = static_cast<std::size_t>(state.range(0));
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  for (std::size_t i = 0; i < resting; ++i)
    book->addEntry(owner(i), order(i % 2 == 1, 100, i % 2 ? 1010000 + i : 990000 - i), h, seq, error);
  const EntryDataUS incoming = order(false, 100, 995000);
  for (auto _ : state)
  {
    book->addEntry(owner(resting), incoming, h, seq, error);
    benchmark::DoNotOptimize(h);
    book->cancelEntry(h);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddCancel)->Arg(1000)->Arg(10000);

// An incoming buy that fills range(0) resting sells: each iteration books
// the sells and the buy again (range(0) + 1 adds are part of the time).
void BM_OneToMany(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable();
  settle(*book, ctx);
  const std::size_t contras = static_cast<std::size_t>(state.range(0));
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  CrossPair* b;
  CrossPair* e;
  const EntryDataUS incoming = order(false, static_cast<quantity_t>(100 * contras), 1003000);
  std::size_t pairs = 0;
  for (auto _ : state)
  {
    for (std::size_t i = 0; i < contras; ++i)
      book->addEntry(owner(i + 1), order(true, 100, 1000000 + 10 * i), h, seq, error);
    book->addEntry(owner(0), incoming, h, seq, error);
    book->crossEntry(ctx, h, b, e);
    pairs += static_cast<std::size_t>(e - b);
    benchmark::DoNotOptimize(b);
  }
  if (pairs != contras * state.iterations())
    state.SkipWithError("unexpected pair count");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneToMany)->Arg(1)->Arg(10)->Arg(100);

// The same walk over range(0) reachable sells when every pair is refused
// (self-cross): nothing changes, so the round alone is timed.
void BM_OneToManyRefused(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable();
  const std::size_t contras = static_cast<std::size_t>(state.range(0));
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  CrossPair* b;
  CrossPair* e;
  for (std::size_t i = 0; i < contras; ++i)
  {
    EntryDataUS s = order(true, 100, 1000000 + 10 * i);
    s.setTNID(1);
    s.setNoSelfCrossTNID(true);
    book->addEntry(owner(i + 1), s, h, seq, error);
  }
  EntryDataUS incoming = order(false, 100, 1003000);
  incoming.setTNID(1);
  book->addEntry(owner(0), incoming, h, seq, error);
  settle(*book, ctx);
  for (auto _ : state)
  {
    book->crossEntry(ctx, h, b, e);
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneToManyRefused)->Arg(1)->Arg(10)->Arg(100);

// range(0) buys against range(0) sells after a forced unlock: every buy
// fills one sell. Booking the 2 x range(0) entries is not timed.
void BM_ManyToMany(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  CrossPair* b;
  CrossPair* e;
  std::size_t pairs = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    for (std::size_t i = 0; i < n; ++i)
    {
      // Every buy above every sell, inside the 10.00 / 10.04 quote.
      const std::uint64_t step = i * 1000 / n;
      book->addEntry(owner(i), order(false, 100, 1003000 - step), h, seq, error);
      book->addEntry(owner(n + i), order(true, 100, 1001000 + step), h, seq, error);
    }
    state.ResumeTiming();
    book->unlock(ctx, b, e, true);
    pairs += static_cast<std::size_t>(e - b);
    benchmark::DoNotOptimize(b);
  }
  if (pairs != n * state.iterations())
    state.SkipWithError("unexpected pair count");
  state.SetItemsProcessed(static_cast<std::int64_t>(pairs));
}
BENCHMARK(BM_ManyToMany)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A stream of limit orders as a client sends them: buys and sells in turn,
// limits drawn inside a 10-cent spread so that the two sides overlap and
// about a quarter of the orders trade on arrival. Quantities are 100 to
// 1000. The same stream every run.
std::vector<EntryDataUS> makeStream(std::size_t n)
{
  std::vector<EntryDataUS> stream;
  stream.reserve(n);
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (std::size_t i = 0; i < n; ++i)
  {
    const bool isSell = i % 2 == 1;
    const quantity_t quantity = static_cast<quantity_t>(100 * (1 + next(10)));
    // Buys 10.000 to 10.070, sells 10.030 to 10.100, in steps of a tenth of a cent.
    const std::uint64_t step = 100 * next(71);
    stream.push_back(order(isSell, quantity, isSell ? 1010000 - step : 1000000 + step));
  }
  return stream;
}

// One addEntry and one crossEntry per order of a range(0)-order stream,
// one-to-many under an unchanged quote. Each pass starts from an empty book
// (emptying it is not timed). fresh: each pass books the next of several
// streams drawn alike, about 64000 orders in all (a few megabytes, as much
// as the cache holds of the stream of the largest pass).
void orderStream(benchmark::State& state, bool fresh)
{
  auto book = makeBook();
  const ContextUS ctx = tradable(1010000, 1000000);
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  const std::size_t streams = fresh ? std::max<std::size_t>(2, std::min<std::size_t>(16, 64000 / n)) : 1;
  const std::vector<EntryDataUS> orders = makeStream(n * streams);
  std::vector<SortingBook::EntryHandle> handles(n);
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  CrossPair* b;
  CrossPair* e;
  std::size_t traded = 0;
  std::size_t pairs = 0;
  std::size_t pass = 0;
  settle(*book, ctx);
  for (auto _ : state)
  {
    const EntryDataUS* const stream = orders.data() + pass++ % streams * n;
    for (std::size_t i = 0; i < n; ++i)
    {
      book->addEntry(owner(i), stream[i], h, seq, error);
      handles[i] = h;
      book->crossEntry(ctx, h, b, e);
      traded += b != e;
      pairs += static_cast<std::size_t>(e - b);
    }
    state.PauseTiming();
    for (SortingBook::EntryHandle x : handles)
      book->cancelEntry(x);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
  state.counters["traded"] = static_cast<double>(traded) / static_cast<double>(state.iterations() * n);
  state.counters["pairs"] = static_cast<double>(pairs) / static_cast<double>(state.iterations() * n);
}

// The same stream every pass.
void BM_OrderStream(benchmark::State& state) { orderStream(state, false); }
BENCHMARK(BM_OrderStream)->Arg(200)->Arg(2000)->Arg(20000);

// A different stream each pass: one that repeats the pass before lets the
// branch predictor learn it by heart, which small passes show as a lower
// cost per order.
void BM_OrderStreamFresh(benchmark::State& state) { orderStream(state, true); }
BENCHMARK(BM_OrderStreamFresh)->Arg(200)->Arg(2000)->Arg(20000);

// resting entries, half on each side, around a buy at 10.05 under a 10.00 /
// 10.10 quote: five sells within its reach refuse it (same trading name, no
// self-cross), the others lie beyond it, the buys below it.
const EntryDataUS& bookWithAHandfulInReach(SortingBook& book, std::size_t resting)
{
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  const std::size_t perSide = resting / 2;
  for (std::size_t i = 0; i < perSide; ++i)
  {
    EntryDataUS s = order(true, 100, i < 5 ? 1004000 + 100 * i : 1006000 + (i % 400) * 10);
    s.setTNID(1);
    s.setNoSelfCrossTNID(true);
    book.addEntry(owner(i), s, h, seq, error);
    book.addEntry(owner(perSide + i), order(false, 100, 1000000 + (i % 300) * 10), h, seq, error);
  }
  static const EntryDataUS incoming = [] {
    EntryDataUS d = order(false, 100, 1005000);
    d.setTNID(1);
    return d;
  }();
  return incoming;
}

// `incoming` booked, crossed and cancelled in the book once per item; the
// book must come out as it went in, and a round that should reach nothing
// must have found no pair.
void bookCrossCancel(benchmark::State& state, SortingBook& book, const ContextUS& ctx,
                     const EntryDataUS& incoming, std::size_t resting, bool reachesNothing)
{
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  CrossPair* b = nullptr;
  CrossPair* e = nullptr;
  for (auto _ : state)
  {
    book.addEntry(owner(resting), incoming, h, seq, error);
    book.crossEntry(ctx, h, b, e);
    benchmark::DoNotOptimize(e);
    book.cancelEntry(h);
  }
  if ((reachesNothing && b != e) || book.size(true) + book.size(false) != resting)
    state.SkipWithError("the book changed");
  state.SetItemsProcessed(state.iterations());
}

// One buy booked, crossed and cancelled in that book: it is the same after
// every item.
void BM_AddRoundCancel(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable(1010000, 1000000);
  const std::size_t resting = static_cast<std::size_t>(state.range(0));
  const EntryDataUS& incoming = bookWithAHandfulInReach(*book, resting);
  settle(*book, ctx);
  bookCrossCancel(state, *book, ctx, incoming, resting, false);
}
BENCHMARK(BM_AddRoundCancel)->Arg(1000)->Arg(10000);

// One buy booked, crossed and cancelled in that book when it reaches no
// sell: the round of three orders in four of the stream.
void BM_AddQuietRoundCancel(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable(1010000, 1000000);
  const std::size_t resting = static_cast<std::size_t>(state.range(0));
  bookWithAHandfulInReach(*book, resting);
  settle(*book, ctx);
  const EntryDataUS incoming = order(false, 100, 1003000);
  bookCrossCancel(state, *book, ctx, incoming, resting, true);
}
BENCHMARK(BM_AddQuietRoundCancel)->Arg(1000)->Arg(10000);

// The round alone for a buy booked once in that book.
void BM_RoundAgainstAHandful(benchmark::State& state)
{
  auto book = makeBook();
  const ContextUS ctx = tradable(1010000, 1000000);
  const std::size_t resting = static_cast<std::size_t>(state.range(0));
  SortingBook::EntryHandle h;
  sequence_t seq;
  std::string error;
  book->addEntry(owner(resting), bookWithAHandfulInReach(*book, resting), h, seq, error);
  settle(*book, ctx);
  CrossPair* b = nullptr;
  CrossPair* e = nullptr;
  for (auto _ : state)
  {
    book->crossEntry(ctx, h, b, e);
    benchmark::DoNotOptimize(e);
  }
  if (b != e)
    state.SkipWithError("the round crossed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundAgainstAHandful)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
