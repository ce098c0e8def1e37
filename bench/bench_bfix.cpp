// The engine's binary FIX paths through the typed tag proxy: a received order
// read into a warm message, and an execution report built and written as one
// binary buffer. Both run on warm groups, as on the handler thread.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroupProxy.h>
#include <kre/zarnRules/types/ConfigUS.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using kre::fix::bin::CommonTags;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;
using Proxy = kre::fix::bin::TagValueGroupProxy<kre::pool::OM::ConfigUS::FixTags>;

TagValueBuffer view(const char* s) { return TagValueBuffer{s, std::strlen(s)}; }

// The engine's registration is linked in; without it the proxy's slots are wrong.
bool engineTagsRegistered(benchmark::State& state)
{
    if (CommonTags::numOfCommonTags() == 93 && CommonTags::slotOf(10407) == 89) return true;
    state.SkipWithError("the engine's common tags are not registered");
    return false;
}

const QVUuid& orderUuid()
{
    static const QVUuid u(true);
    return u;
}

// A new order as it arrives: 28 common fields and two that are not (Symbol,
// Account), numbers in binary, or as text when `textNumbers`.
std::string receivedOrder(bool textNumbers)
{
    TagValueGroup g;
    Proxy o(g);
    o.setPair<35>(view("D"));
    o.setPair<11>(view("CLORD-20240611-0000001"));
    o.setPair<10914>(orderUuid());
    o.setPair<10916>(1u);
    o.setPair<7202>(view("PRD.US.ZARN.OMS.REPLY.0001"));
    o.setPair<54>(view("1"));
    o.setPair<40>(view("2"));
    o.setPair<59>(view("0"));
    o.setPair<47>(view("A"));
    o.setPair<18>(view("M"));
    o.setPair<7203>(view("ROUTE1"));
    o.setPair<1688>(view("N"));
    o.setPair<15030>(view("Y"));
    o.setPair<7558>(view("0"));
    o.setPair<11981>(view("1"));
    o.setPair<81>(view("0"));
    o.setPair<10724>(view("N"));
    o.setPair<10725>(view("N"));
    o.setPair<7536>(view("P"));
    o.setPair<11973>(view("0"));
    o.setPair<10321>(view("ACCT-GRP-7"));
    o.setPair<13108>(view("N"));
    o.setPair<10302>(view("1"));
    o.setPair<10729>(view("N"));
    if (textNumbers) {
        o.setPair<38>(view("500"));
        o.setPair<44>(view("10.25"));
        o.setPair<110>(view("100"));
        o.setPair<12599>(view("1718098765123456789"));
    } else {
        o.setPair<38>(500.0);
        o.setPair<44>(10.25);
        o.setPair<110>(100.0);
        o.setPair<12599>(1718098765123456789UL);
    }
    g.setPair(55, "IBM");
    g.setPair(1, "ACC-0042");
    return g.asBinBuffer();
}

// Ten typed reads of what the order path looks at first.
bool readOrder(const Proxy& r)
{
    QVUuid id;
    unsigned vid = 0;
    double qty = 0, px = 0;
    unsigned long received = 0;
    TagValueBuffer clOrdId{}, side{}, ordType{}, tif{}, topic{};
    const bool ok = r.getPair<10914>(id) && r.getPair<10916>(vid) && r.getPair<7202>(topic) &&
                    r.getPair<11>(clOrdId) && r.getPair<54>(side) && r.getPair<40>(ordType) &&
                    r.getPair<59>(tif) && r.getPair<38>(qty) && r.getPair<44>(px) && r.getPair<12599>(received);
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(vid);
    benchmark::DoNotOptimize(qty);
    benchmark::DoNotOptimize(px);
    benchmark::DoNotOptimize(received);
    benchmark::DoNotOptimize(clOrdId);
    benchmark::DoNotOptimize(side);
    benchmark::DoNotOptimize(ordType);
    benchmark::DoNotOptimize(tif);
    benchmark::DoNotOptimize(topic);
    return ok;
}

// (a) A received 30-field order copied into a warm message, ten typed reads.
void readReceivedOrder(benchmark::State& state, bool textNumbers)
{
    if (!engineTagsRegistered(state)) return;
    const std::string wire = receivedOrder(textNumbers);
    TagValueGroup in;
    Proxy r(in);
    if (!in.setBinBuffer(wire.data(), wire.size(), true, true) || !readOrder(r)) {
        state.SkipWithError("the order does not read back");
        return;
    }
    for (auto _ : state) {
        bool ok = in.setBinBuffer(wire.data(), wire.size(), true, true);
        ok = readOrder(r) && ok;
        benchmark::DoNotOptimize(ok);
    }
    state.counters["bytes"] = static_cast<double>(wire.size());
}

void BM_ReadReceivedOrder(benchmark::State& state) { readReceivedOrder(state, false); }
BENCHMARK(BM_ReadReceivedOrder);

// The same with the numbers sent as text: each read parses and writes back.
void BM_ReadReceivedOrderTextNumbers(benchmark::State& state) { readReceivedOrder(state, true); }
BENCHMARK(BM_ReadReceivedOrderTextNumbers);

// The ten reads alone, on a message already read (binary values).
void BM_ReadTenFields(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    const std::string wire = receivedOrder(false);
    TagValueGroup in;
    Proxy r(in);
    in.setBinBuffer(wire.data(), wire.size(), true, true);
    for (auto _ : state) {
        bool ok = readOrder(r);
        benchmark::DoNotOptimize(ok);
    }
    // One typed read of a slotted tag.
    state.counters["per_read"] =
        benchmark::Counter(10, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadTenFields);

// A 30-field fill report, every field through the proxy.
bool buildReport(Proxy& w, unsigned long seq)
{
    const double px = 10.25, qty = 200.0;
    return w.setPair<35>(view("8")) && w.setPair<6>(px) && w.setPair<11>(view("CLORD-20240611-0000001")) &&
           w.setPair<14>(qty) && w.setPair<17>(view("EXEC-000000000042")) && w.setPair<20>(view("0")) &&
           w.setPair<150>(view("1")) && w.setPair<29>(view("A")) && w.setPair<30>(view("ZARN")) &&
           w.setPair<31>(px) && w.setPair<32>(qty) && w.setPair<151>(300.0) && w.setPair<39>(view("1")) &&
           w.setPair<37>(view("ORD-000000000017")) && w.setPair<38>(500.0) &&
           w.setPair<60>(view("20240611-14:32:45.123")) && w.setPair<12599>(seq) &&
           w.setPair<10827>(view("N")) && w.setPair<7276>(orderUuid()) && w.setPair<10904>(orderUuid()) &&
           w.setPair<10901>(orderUuid()) && w.setPair<10903>(-1) && w.setPair<7509>(view("MID")) &&
           w.setPair<7523>(10.2) && w.setPair<7521>(10.3) && w.setPair<273>(view("14:32:45.120")) &&
           w.setPair<12461>(7u) && w.setPair<10914>(orderUuid()) && w.setPair<10916>(1u) &&
           w.setPair<76>(view("ZARN"));
}

// (b) The report built in a warm message from empty.
void BM_BuildReport(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    TagValueGroup report;
    Proxy w(report);
    unsigned long seq = 0;
    for (auto _ : state) {
        report.reset();
        bool ok = buildReport(w, ++seq);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["bytes"] = static_cast<double>(report.getTagsBuffLen());
    // One typed write of a slotted tag, the reset shared out among the 30.
    state.counters["per_write"] =
        benchmark::Counter(30, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildReport);

// (b) Built and written as one binary buffer into a reused output buffer.
void BM_BuildAndWriteReport(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    TagValueGroup report;
    Proxy w(report);
    TagValueGroup::OBuffer out;
    unsigned long seq = 0;
    for (auto _ : state) {
        report.reset();
        bool ok = buildReport(w, ++seq);
        out.reset();
        ok = report.asBinBuffer(out) && ok;
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    state.counters["bytes"] = static_cast<double>(out.pcount());
}
BENCHMARK(BM_BuildAndWriteReport);


// The same 30 fields rewritten on a report already built: every write stays
// in place, so this is the proxy's own cost plus the write.
void BM_RewriteAndWriteReport(benchmark::State& state)
{
    if (!engineTagsRegistered(state)) return;
    TagValueGroup report;
    Proxy w(report);
    TagValueGroup::OBuffer out;
    unsigned long seq = 0;
    buildReport(w, seq);
    const size_t built = report.getTagsBuffLen();
    for (auto _ : state) {
        bool ok = buildReport(w, ++seq);
        out.reset();
        ok = report.asBinBuffer(out) && ok;
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    if (report.getTagsBuffLen() != built) state.SkipWithError("a rewrite did not stay in place");
}
BENCHMARK(BM_RewriteAndWriteReport);

}

BENCHMARK_MAIN();
