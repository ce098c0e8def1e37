// Administration commands: one command fanned out to N handler threads and
// answered by the engine's text aggregator (the round trip an operator
// waits for, without the socket), and the flattening of N answer slots.
#include <benchmark/benchmark.h>

#include <string>

#include <kre/wlt/core/WLTAggregator.h>
#include <kre/wlt/core/test/WLTTestSupport.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>

using namespace wlttest;

namespace {

void BM_AdminCommandRoundTrip(benchmark::State& state)
{
    const int handlers = static_cast<int>(state.range(0));
    Rig rig(handlers);
    rig.addText("disp_book", [](RWCString, QVAdminCommandArgList) { return std::string("same answer"); },
                kre::pool::OM::admin::multiHandlersAgg);
    const QVAdminCommandArgList args{"--mdSymbol", "XYZ"};
    for (auto _ : state) {
        AdminEvent::AdminResult result;
        {
            const AdminEvent event("disp_book", "disp_book", args, QVNetAdminFunctor(), result);
            rig.actions().handleSpecificEvent(event);
        }
        benchmark::DoNotOptimize(result.redeem());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdminCommandRoundTrip)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_FlattenResultList(benchmark::State& state)
{
    const auto slots = static_cast<size_t>(state.range(0));
    AggList<std::string> answers;
    answers.push_back(AggList<std::string>::value_type(Tuple("disp_book", QVAdminCommandArgList{}), {}));
    for (size_t i = 0; i < slots; ++i) {
        WLTIOU<std::string> slot;
        slot.close("an answer of some forty characters length");
        boost::get<1>(answers.back()).push_back(slot);
    }
    for (auto _ : state) {
        WLTAggregator::Types<Tuple, std::string>::ResultList flat;
        benchmark::DoNotOptimize(
            WLTAggregator::flattenResultList<Tuple, std::string>(answers, flat, WLTAggregator::NoFailure));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FlattenResultList)->RangeMultiplier(4)->Range(1, 256)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
