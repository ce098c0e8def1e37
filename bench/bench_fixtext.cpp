// Text FIX on warm groups: a 17-field new order and a 25-field execution
// report read from text (lite and full parse), read and then queried for the
// fields the engine acts on (texts as views, the rest typed), a report
// written as text, and a report built from typed values, alone and then
// written. Beside
// each, the plain way: split on SOH into an unordered_map of strings, and
// build the text with string appends. "allocs" counts heap allocations per
// iteration (0 once warm).
//
// Fields reach their descriptors by common slot or through the pair set,
// so the figures depend on the common-tag list: bench_fixtext links the
// engine and runs with the engine's list (93 slots, every field of these
// messages but a few header and party fields in a slot);
// bench_fixtext_default_tags is the same program with the binary FIX
// model's default list alone (25 slots). The context line "common tags"
// tells which list a run had.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixBinMessage/TextParseCode.h>

#include <benchmark/benchmark.h>

#include "support/alloc_count.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using kre::fix::bin::Message;
using kre::fix::bin::TagValueBuffer;
using kre::fix::bin::TagValueGroup;

// Allocations per iteration from `before` on.
void countAllocations(benchmark::State& state, long before)
{
    state.counters["allocs"] =
        benchmark::Counter(double(benchsupport::allocations() - before), benchmark::Counter::kAvgIterations);
}

constexpr char SOH = '\x01';

std::string joined(const std::vector<std::pair<int, std::string>>& fields)
{
    std::string s;
    for (const auto& [tag, value] : fields) s += std::to_string(tag) + "=" + value + SOH;
    return s;
}

const std::vector<std::pair<int, std::string>>& orderFields()
{
    static const std::vector<std::pair<int, std::string>> f = {
        {8, "FIX.4.2"}, {9, "0"}, {35, "D"}, {34, "12"}, {49, "CLIENT"}, {56, "POOL"},
        {52, "20240611-13:45:01.123"}, {11, "CLORD-20240611-0000001"}, {1, "ACC-001"}, {55, "IBM"}, {54, "1"},
        {38, "100"}, {40, "2"}, {44, "101.25"}, {59, "0"}, {60, "20240611-13:45:01.120"}, {10, "000"}};
    return f;
}

const std::vector<std::pair<int, std::string>>& reportFields()
{
    static const std::vector<std::pair<int, std::string>> f = {
        {8, "FIX.4.2"}, {9, "0"}, {35, "8"}, {34, "99"}, {49, "POOL"}, {56, "CLIENT"},
        {52, "20240611-13:45:01.456"}, {37, "OID-000000007"}, {11, "CLORD-20240611-0000001"}, {17, "EXEC-00000003"},
        {20, "0"}, {150, "1"}, {39, "1"}, {55, "IBM"}, {54, "1"}, {38, "100"}, {32, "40"}, {31, "101.125"},
        {151, "60"}, {14, "40"}, {6, "101.125"}, {60, "20240611-13:45:01.455"}, {58, "partial fill"},
        {10916, "3"}, {10, "000"}};
    return f;
}

const std::string& orderText()
{
    static const std::string s = joined(orderFields());
    return s;
}

const std::string& reportText()
{
    static const std::string s = joined(reportFields());
    return s;
}

// ---------------------------------------------------------------- parse

void parseLite(benchmark::State& state, const std::string& text, bool lazy)
{
    TagValueGroup g(lazy, TagValueGroup::DEFAULT_RESERVED_BUFF_LEN, TagValueGroup::DEFAULT_NON_COMMON_TAGS_NUM);
    for (auto _ : state) {
        bool ok = g.setAsciiBufferLite(text.data(), text.size(), '=', SOH);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(&g);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// With `built`, every pair is made too, as the first write or binary
// use of the message makes them.
void parseFull(benchmark::State& state, const std::string& text, bool groups, bool built = false)
{
    Message m;
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, groups);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        bool ok = m.setAsciiBuffer(text.data(), text.size(), '=', SOH, groups);
        benchmark::DoNotOptimize(ok);
        if (built) benchmark::DoNotOptimize(m.getTagsBuffLen());
        benchmark::DoNotOptimize(&m);
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The full parse by the code of processors without the wide and bit
// instructions (this one runs it when asked to).
void parsePortable(benchmark::State& state, const std::string& text)
{
    using kre::fix::bin::TextParseCode;
    const TextParseCode before = kre::fix::bin::useTextParseCode(TextParseCode::Baseline);
    parseFull(state, text, false);
    kre::fix::bin::useTextParseCode(before);
}

// The plain way: every field into a map of strings.
void parseBaseline(benchmark::State& state, const std::string& text)
{
    std::unordered_map<int, std::string> fields;
    for (auto _ : state) {
        fields.clear();
        size_t i = 0;
        while (i < text.size()) {
            const size_t eq = text.find('=', i);
            const size_t end = text.find(SOH, eq);
            fields[std::atoi(text.c_str() + i)] = text.substr(eq + 1, end - eq - 1);
            i = end + 1;
        }
        benchmark::DoNotOptimize(fields.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// A new order and a report one after the other into one message, as a
// session's stream mixes types: the time is that of both parses.
void parseAlternating(benchmark::State& state)
{
    const std::string& order = orderText();
    const std::string& report = reportText();
    Message m;
    m.setAsciiBuffer(order.data(), order.size(), '=', SOH, false);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        bool ok = m.setAsciiBuffer(order.data(), order.size(), '=', SOH, false);
        benchmark::DoNotOptimize(&m);
        ok &= m.setAsciiBuffer(report.data(), report.size(), '=', SOH, false);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(&m);
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
}

// The fields a new order is acted on by: ClOrdID and Symbol as views,
// Side and TimeInForce as characters, OrderQty as int, Price as double.
void parseOrderAndRead(benchmark::State& state)
{
    const std::string& text = orderText();
    Message m;
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        bool ok = m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
        TagValueBuffer clOrdId{}, symbol{};
        char side = 0, tif = 0;
        int qty = 0;
        double px = 0;
        ok &= m.getPair(11, clOrdId) & m.getPair(55, symbol) & m.getPair(54, side) & m.getPair(38, qty) &
              m.getPair(44, px) & m.getPair(59, tif);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(clOrdId);
        benchmark::DoNotOptimize(symbol);
        benchmark::DoNotOptimize(side);
        benchmark::DoNotOptimize(qty);
        benchmark::DoNotOptimize(px);
        benchmark::DoNotOptimize(tif);
    }
    countAllocations(state, before);
}

// The fields a report is matched by: OrderID and ExecID as views, ExecType
// and OrdStatus as characters, LastShares, LeavesQty and CumQty as int,
// LastPx and AvgPx as double.
void parseReportAndRead(benchmark::State& state)
{
    const std::string& text = reportText();
    Message m;
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        bool ok = m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
        TagValueBuffer orderId{}, execId{};
        char execType = 0, status = 0;
        int last = 0, leaves = 0, cum = 0;
        double lastPx = 0, avgPx = 0;
        ok &= m.getPair(37, orderId) & m.getPair(17, execId) & m.getPair(150, execType) & m.getPair(39, status) &
              m.getPair(32, last) & m.getPair(31, lastPx) & m.getPair(151, leaves) & m.getPair(14, cum) &
              m.getPair(6, avgPx);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(orderId);
        benchmark::DoNotOptimize(execId);
        benchmark::DoNotOptimize(execType);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(last);
        benchmark::DoNotOptimize(leaves);
        benchmark::DoNotOptimize(cum);
        benchmark::DoNotOptimize(lastPx);
        benchmark::DoNotOptimize(avgPx);
    }
    countAllocations(state, before);
}

// One read of a parsed order, repeated: OrderQty as int once it was
// converted (its binary form, one load), Symbol and ClOrdID as views.
void BM_ReadIntConverted(benchmark::State& state)
{
    const std::string& text = orderText();
    Message m;
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    int qty = 0;
    m.getPair(38, qty);
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getPair(38, qty));
        benchmark::DoNotOptimize(qty);
    }
}

void readView(benchmark::State& state, int tag)
{
    const std::string& text = orderText();
    Message m;
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    TagValueBuffer v{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.getPair(tag, v));
        benchmark::DoNotOptimize(v);
    }
}

// The first read of a number still held as text, per read: every common
// tag of the list but the header's, each holding the same text, read once
// after each parse (the clock reads amortised over the tags). A fixed count
// of rounds: the time counted is a small part of each round.
void readFirst(benchmark::State& state, const char* value, auto read)
{
    std::vector<std::pair<int, std::string>> fields;
    std::vector<int> tags;
    for (int tag = 1; tag < 20000; ++tag) {
        if (kre::fix::bin::CommonTags::slotOf(tag) == 0 || tag == 8 || tag == 9 || tag == 35 || tag == 10) continue;
        fields.emplace_back(tag, value);
        tags.push_back(tag);
    }
    const std::string text = joined(fields);
    TagValueGroup g;
    for (auto _ : state) {
        g.setAsciiBufferLite(text.data(), text.size(), '=', SOH);
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (const int tag : tags) ok &= read(g, tag);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count() / double(tags.size()));
    }
    state.counters["tags"] = double(tags.size());
}

// The first read as T of every tag holding `value`.
template <class T>
void readFirstAs(benchmark::State& s, const char* value)
{
    readFirst(s, value, [](const TagValueGroup& g, int tag) {
        T v{};
        const bool ok = g.getPair(tag, v);
        benchmark::DoNotOptimize(v);
        return ok;
    });
}

void BM_ReadIntFirst(benchmark::State& s) { readFirstAs<int>(s, "100"); }
void BM_ReadDoubleFirst(benchmark::State& s) { readFirstAs<double>(s, "101.25"); }
// A quantity of more than four digits, and a side or status.
void BM_ReadIntFirstLong(benchmark::State& s) { readFirstAs<int>(s, "250000"); }
void BM_ReadCharFirst(benchmark::State& s) { readFirstAs<char>(s, "1"); }

BENCHMARK(BM_ReadIntFirst)->UseManualTime()->Iterations(100000);
BENCHMARK(BM_ReadDoubleFirst)->UseManualTime()->Iterations(100000);
BENCHMARK(BM_ReadIntFirstLong)->UseManualTime()->Iterations(100000);
BENCHMARK(BM_ReadCharFirst)->UseManualTime()->Iterations(100000);

void BM_ReadViewSlot(benchmark::State& s) { readView(s, 11); }
void BM_ReadViewPairSet(benchmark::State& s) { readView(s, 49); }

BENCHMARK(BM_ReadIntConverted);
BENCHMARK(BM_ReadViewSlot);
BENCHMARK(BM_ReadViewPairSet);

void BM_ParseOrderLite(benchmark::State& s) { parseLite(s, orderText(), false); }
void BM_ParseOrderLiteLazy(benchmark::State& s) { parseLite(s, orderText(), true); }
void BM_ParseOrderFull(benchmark::State& s) { parseFull(s, orderText(), false); }
void BM_ParseOrderFullGroups(benchmark::State& s) { parseFull(s, orderText(), true); }
void BM_ParseOrderFullBuilt(benchmark::State& s) { parseFull(s, orderText(), false, true); }
void BM_ParseOrderBaseline(benchmark::State& s) { parseBaseline(s, orderText()); }
void BM_ParseOrderFullRead6(benchmark::State& s) { parseOrderAndRead(s); }
void BM_ParseReportLite(benchmark::State& s) { parseLite(s, reportText(), false); }
void BM_ParseReportFull(benchmark::State& s) { parseFull(s, reportText(), false); }
void BM_ParseReportFullBuilt(benchmark::State& s) { parseFull(s, reportText(), false, true); }
void BM_ParseReportBaseline(benchmark::State& s) { parseBaseline(s, reportText()); }
void BM_ParseReportFullRead9(benchmark::State& s) { parseReportAndRead(s); }
void BM_ParseOrderThenReport(benchmark::State& s) { parseAlternating(s); }
void BM_ParseOrderFullPortable(benchmark::State& s) { parsePortable(s, orderText()); }
void BM_ParseReportFullPortable(benchmark::State& s) { parsePortable(s, reportText()); }

// How the full parse grows with the count of fields: a report's fields
// after its header, repeated to `state.range(0)` of them, the CheckSum last.
void BM_ParseFields(benchmark::State& state)
{
    const auto& report = reportFields();
    std::vector<std::pair<int, std::string>> fields(report.begin(), report.begin() + 7);
    for (size_t i = 7; fields.size() + 1 < size_t(state.range(0)); ++i)
        fields.push_back(report[7 + (i - 7) % (report.size() - 8)]);
    fields.push_back(report.back());
    parseFull(state, joined(fields), false);
}

BENCHMARK(BM_ParseOrderLite);
BENCHMARK(BM_ParseOrderLiteLazy);
BENCHMARK(BM_ParseOrderFull);
BENCHMARK(BM_ParseOrderFullGroups);
BENCHMARK(BM_ParseOrderFullBuilt);
BENCHMARK(BM_ParseOrderBaseline);
BENCHMARK(BM_ParseOrderFullRead6);
BENCHMARK(BM_ParseReportLite);
BENCHMARK(BM_ParseReportFull);
BENCHMARK(BM_ParseReportFullBuilt);
BENCHMARK(BM_ParseReportBaseline);
BENCHMARK(BM_ParseReportFullRead9);
BENCHMARK(BM_ParseOrderThenReport);
BENCHMARK(BM_ParseOrderFullPortable);
BENCHMARK(BM_ParseReportFullPortable);
BENCHMARK(BM_ParseFields)->Arg(8)->Arg(32)->Arg(128)->Arg(512);

// ---------------------------------------------------------------- write

// A report as the engine holds it: numbers in binary, texts as text.
void buildReport(Message& m)
{
    m.setPair(8, "FIX.4.2");
    m.setPair(9, 0);
    m.setMsgType(ZVFixMessageType::ExecutionReport);
    m.setMsgSeqNo(99);
    m.setPair(49, "POOL");
    m.setPair(56, "CLIENT");
    m.setPair(52, "20240611-13:45:01.456");
    m.setPair(37, "OID-000000007");
    m.setPair(11, "CLORD-20240611-0000001");
    m.setPair(17, "EXEC-00000003");
    m.setPair(20, '0');
    m.setPair(150, '1');
    m.setPair(39, '1');
    m.setPair(55, "IBM");
    m.setPair(54, '1');
    m.setPair(38, 100);
    m.setPair(32, 40);
    m.setPair(31, 101.125);
    m.setPair(151, 60);
    m.setPair(14, 40);
    m.setPair(6, 101.125);
    m.setPair(60, "20240611-13:45:01.455");
    m.setPair(58, "partial fill");
    m.setPair(10916, 3);
}

void BM_WriteReport(benchmark::State& state)
{
    Message m;
    buildReport(m);
    TagValueGroup::OBuffer out;
    m.writeAscii(out, '=', SOH, false, nullptr);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        out.reset();
        m.writeAscii(out, '=', SOH, false, nullptr);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    countAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.pcount()));
}

// BM_WriteReport with its text `state.range(0)` bytes into the output, as
// when it follows other messages: the output's room left must not change
// how the run is written.
void BM_WriteReportAtOffset(benchmark::State& state)
{
    Message m;
    buildReport(m);
    TagValueGroup::OBuffer out;
    const auto offset = size_t(state.range(0));
    out.seek(offset);
    m.writeAscii(out, '=', SOH, false, nullptr);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        out.seek(offset);
        m.writeAscii(out, '=', SOH, false, nullptr);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    countAllocations(state, before);
}

// The build alone: the message emptied and every field set from its typed
// value, as a reply is made before it is written.
void BM_BuildReport(benchmark::State& state)
{
    Message m;
    buildReport(m);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        m.reset();
        buildReport(m);
        benchmark::DoNotOptimize(m.getBuffer());
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
}

// A reply as the engine makes one: the message emptied, every field set
// from its typed value, then written as text.
void BM_BuildWriteReport(benchmark::State& state)
{
    Message m;
    TagValueGroup::OBuffer out;
    buildReport(m);
    m.writeAscii(out, '=', SOH, false, nullptr);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        m.reset();
        buildReport(m);
        out.reset();
        m.writeAscii(out, '=', SOH, false, nullptr);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    countAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.pcount()));
}

// BM_BuildWriteReport with the text `state.range(0)` bytes into the output.
void BM_BuildWriteReportAtOffset(benchmark::State& state)
{
    Message m;
    TagValueGroup::OBuffer out;
    const auto offset = size_t(state.range(0));
    buildReport(m);
    out.seek(offset);
    m.writeAscii(out, '=', SOH, false, nullptr);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        m.reset();
        buildReport(m);
        out.seek(offset);
        m.writeAscii(out, '=', SOH, false, nullptr);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    countAllocations(state, before);
}

// An acknowledgement made on the request it answers, as the engine makes
// its replies: the fields of the order's report set on the new order's
// message, replacing the order's (type, time) or added (statuses,
// quantities, identifiers, times, market prices, the engine's own fields).
void acknowledgeOrder(Message& m)
{
    m.setPair(7509, "20240611-13:45:01.124");
    m.setPair(37, "AAECAwQFBgcICQoLDA0ODw==");
    m.setPair(7565, "admin:9000");
    m.setPair(35, "8");
    m.setPair(150, "0");
    m.setPair(39, "0");
    m.setPair(20, "0");
    m.setPair(14, 0.0);
    m.setPair(6, 0.0);
    m.setPair(32, 0.0);
    m.setPair(31, 0.0);
    m.setPair(17, "EBESExQVFhcYGRobHB0eHw==");
    m.setPair(60, "20240611-13:45:01.124");
    m.setPair(7339, "20240611-13:45:01.124");
    m.setPair(10010, "ZAVORA");
    m.setPair(273, "13:45:01");
    m.setPair(7521, 101.2);
    m.setPair(7523, 101.3);
    m.setPair(151, 100.0);
    m.setPair(11090, "zarnEngine");
    m.setPair(11091, "2.1");
}

// The new order read from text (its pairs made by the first write), its
// acknowledgement set on it, and its binary form taken: the reply's cost
// beside BM_ParseOrderFullBuilt.
void BM_BuildAckOnParsedOrder(benchmark::State& state)
{
    Message m;
    const std::string& text = orderText();
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    acknowledgeOrder(m);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
        acknowledgeOrder(m);
        benchmark::DoNotOptimize(m.getBuffer());
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
}

// The same acknowledgement set again on a message that holds it: every
// field rewritten in place, as a reply made a second time on its order.
void BM_RebuildAckInPlace(benchmark::State& state)
{
    Message m;
    const std::string& text = orderText();
    m.setAsciiBuffer(text.data(), text.size(), '=', SOH, false);
    acknowledgeOrder(m);
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        acknowledgeOrder(m);
        benchmark::DoNotOptimize(m.getBuffer());
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
}

// The write of a report whose prices change on every pass, so that no
// price text made before serves.
void BM_WriteReportNewPrices(benchmark::State& state)
{
    Message m;
    buildReport(m);
    TagValueGroup::OBuffer out;
    m.writeAscii(out, '=', SOH, false, nullptr);
    double px = 101.125;
    const long before = benchsupport::allocations();
    for (auto _ : state) {
        px += 0.0625;
        m.setPair(31, px);
        m.setPair(6, px - 0.5);
        out.reset();
        m.writeAscii(out, '=', SOH, false, nullptr);
        benchmark::DoNotOptimize(out.getBuffer());
    }
    countAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.pcount()));
}

// The log form: ";" between pairs, into a string.
void BM_WriteReportAsString(benchmark::State& state)
{
    Message m;
    buildReport(m);
    for (auto _ : state) {
        std::string s = m.asAsciiBuffer(SOH, false);
        benchmark::DoNotOptimize(s.data());
    }
}

// The plain way: the same fields as numbers and strings, appended.
void BM_WriteReportBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        std::string s;
        auto add = [&s](int tag, const std::string& v) {
            s += std::to_string(tag);
            s += '=';
            s += v;
            s += SOH;
        };
        add(8, "FIX.4.2");
        add(9, std::to_string(0));
        add(35, "8");
        add(34, std::to_string(99));
        add(49, "POOL");
        add(56, "CLIENT");
        add(52, "20240611-13:45:01.456");
        add(37, "OID-000000007");
        add(11, "CLORD-20240611-0000001");
        add(17, "EXEC-00000003");
        add(20, "0");
        add(150, "1");
        add(39, "1");
        add(55, "IBM");
        add(54, "1");
        add(38, std::to_string(100));
        add(32, std::to_string(40));
        add(31, std::to_string(101.125));
        add(151, std::to_string(60));
        add(14, std::to_string(40));
        add(6, std::to_string(101.125));
        add(60, "20240611-13:45:01.455");
        add(58, "partial fill");
        add(10916, std::to_string(3));
        add(10, "000");
        benchmark::DoNotOptimize(s.data());
    }
}

BENCHMARK(BM_WriteReport);
BENCHMARK(BM_BuildReport);
BENCHMARK(BM_WriteReportNewPrices);
BENCHMARK(BM_BuildWriteReport);
BENCHMARK(BM_BuildAckOnParsedOrder);
BENCHMARK(BM_RebuildAckInPlace);
BENCHMARK(BM_WriteReportAsString);
BENCHMARK(BM_WriteReportAtOffset)->DenseRange(0, 7680, 512);
BENCHMARK(BM_BuildWriteReportAtOffset)->Arg(0)->Arg(2048)->Arg(7168);
BENCHMARK(BM_WriteReportBaseline);

}

int main(int argc, char** argv)
{
    benchmark::AddCustomContext("common tags",
                                std::to_string(unsigned(kre::fix::bin::CommonTags::numOfCommonTags())));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
