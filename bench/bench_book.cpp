// Sorting book: add/cancel, one-to-many and many-to-many rounds.
#include <kre/zarnBook/sorting/SortingBook.h>
#include <kre/zarnRules/test-support/ZarnTestUtil.h>

#include <benchmark/benchmark.h>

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
      book->addEntry(owner(i), order(false, 100, 1003000 - i), h, seq, error);
      book->addEntry(owner(n + i), order(true, 100, 1001000 + i), h, seq, error);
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
BENCHMARK(BM_ManyToMany)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
