// The fourteen order validations of the engine over one request, as the
// matcher runs them for every new order, replace and re-booked order.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <kre/zarnRules/context/ContextUS.h>
#include <kre/zarnRules/entry/Entry.h>
#include <kre/zarnRules/types/ConfigUS.h>

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

using namespace kre::pool::OM;
using kre::fix::bin::CommonTags;
using kre::fix::bin::Message;
using kre::fix::bin::TagValueGroup;

namespace {

bool engineTagsRegistered(benchmark::State& state)
{
  if (CommonTags::slotOf(10407) == ConfigUS::FixTags::slot<10407>())
    return true;
  state.SkipWithError("the engine's common tags are not registered");
  return false;
}

typedef std::pair<int, const char*> Field;

// A day limit buy of 500 at 10.25, agency, with trading name and location.
void typicalLimit(TagValueGroup& m, bool textNumbers)
{
  for (const Field& f : {Field{35, "D"}, Field{54, "1"}, Field{40, "2"}, Field{59, "0"}, Field{47, "A"},
                         Field{10321, "TN000004711"}, Field{10197, "TNL000000815"}})
    m.setPair(f.first, f.second);
  if (textNumbers)
  {
    m.setPair(44, "10.25");
    m.setPair(38, "500");
  }
  else
  {
    m.setPair(44, 10.25);
    m.setPair(38, 500.0);
  }
}

void run(benchmark::State& state, const TagValueGroup& order, bool expectPass)
{
  if (!engineTagsRegistered(state))
    return;
  Message m;
  if (!m.setBinBuffer(order.asBinBuffer(), true, true))
  {
    state.SkipWithError("the order does not read back");
    return;
  }
  const TagAccess access(m);
  const ContextUS context;
  Entry<EntryDataUS> entry;
  std::string reason;
  reason.reserve(64);
  if (ConfigUS::ValidationsT::apply(access, context, entry, false, reason) != expectPass)
  {
    state.SkipWithError(("unexpected result: " + reason).c_str());
    return;
  }
  for (auto _ : state)
  {
    bool ok = ConfigUS::ValidationsT::apply(access, context, entry, false, reason);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(entry);
  }
  state.SetItemsProcessed(state.iterations());
}

// (a) The typical limit order, numbers in binary.
void BM_ValidateLimitOrder(benchmark::State& state)
{
  Message order;
  typicalLimit(order, false);
  run(state, order, true);
}
BENCHMARK(BM_ValidateLimitOrder);

// (b) The same order received anew each time with its numbers as text: the
// copy into a warm message, the parse of price and quantity and their
// rewrite as numbers are part of the time.
void BM_ValidateReceivedLimitOrderTextNumbers(benchmark::State& state)
{
  if (!engineTagsRegistered(state))
    return;
  Message order;
  typicalLimit(order, true);
  const std::string wire = order.asBinBuffer();
  Message m;
  const TagAccess access(m);
  const ContextUS context;
  Entry<EntryDataUS> entry;
  std::string reason;
  for (auto _ : state)
  {
    bool ok = m.setBinBuffer(wire.data(), wire.size(), true, true);
    ok = ConfigUS::ValidationsT::apply(access, context, entry, false, reason) && ok;
    benchmark::DoNotOptimize(ok);
  }
  if (!reason.empty())
    state.SkipWithError(reason.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValidateReceivedLimitOrderTextNumbers);

// (c) An order using every option: sell short IOC from an allowed
// application, pegged, instructions, related-entity capacity, professional
// domain, self-cross on the trading name, minimum, agency only, restricted.
void BM_ValidateOptionsOrder(benchmark::State& state)
{
  Message order;
  typicalLimit(order, false);
  for (const Field& f : {Field{54, "5"}, Field{59, "3"}, Field{7203, "TRVN"}, Field{15030, "bp:0:tks"},
                         Field{18, "5 U"}, Field{10724, "2"}, Field{10725, "1"}, Field{11973, "PT"},
                         Field{10705, "5"}, Field{13108, "1"}, Field{10302, "A"}, Field{10729, "Y"}})
    order.setPair(f.first, f.second);
  order.setPair(110, 100.0);
  run(state, order, true);
}
BENCHMARK(BM_ValidateOptionsOrder);

// (d) A request that fails every validation: fourteen reject texts written.
void BM_ValidateRejectedEverywhere(benchmark::State& state)
{
  Message order;
  typicalLimit(order, false);
  for (const Field& f : {Field{59, "3"}, Field{54, "9"}, Field{40, "7"}, Field{15030, "MP"}, Field{38, "0"},
                         Field{18, "P"}, Field{47, "G"}, Field{11973, "pt"}, Field{13108, "2"},
                         Field{110, "-5"}, Field{10302, "P"}, Field{10729, "X"}, Field{10407, "Y"}})
    order.setPair(f.first, f.second);
  order.eraseTag(10197);
  run(state, order, false);
}
BENCHMARK(BM_ValidateRejectedEverywhere);

// (e) Growth with the execution instructions: range(0) accepted tokens.
void BM_ValidateExecInstTokens(benchmark::State& state)
{
  Message order;
  typicalLimit(order, false);
  std::string tokens;
  for (int i = 0; i < state.range(0); ++i)
    tokens += i == 0 ? "1" : " 1";
  order.setPair(18, tokens);
  run(state, order, true);
}
BENCHMARK(BM_ValidateExecInstTokens)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

} // namespace

BENCHMARK_MAIN();
