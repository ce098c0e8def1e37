// Dynamic records as the administration output and the filter service use
// them: preparing a writer context per reply, typed and by-name field access,
// list text both ways by list length, the text map of a record, and a
// writable record written field by field.
#include <kre/kreAppFilter/filter/DataConfig.h>
#include <kre/writer/DynamicWritable.h>
#include <kre/writer/WriterContext.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace kre::writer;
using kre::app::filter::DataCacheConfig;

// Counts the calls and throws the values away.
class CountingWriter : public Writer {
public:
    size_t calls = 0;
    bool initialize(const WriterContext&) override { return true; }
    void putValue(bool) override { ++calls; }
    void putValue(char) override { ++calls; }
    void putValue(unsigned char) override { ++calls; }
    void putValue(short) override { ++calls; }
    void putValue(int) override { ++calls; }
    void putValue(long) override { ++calls; }
    void putValue(unsigned short) override { ++calls; }
    void putValue(unsigned int) override { ++calls; }
    void putValue(unsigned long) override { ++calls; }
    void putValue(float) override { ++calls; }
    void putValue(double) override { ++calls; }
    void putValue(const std::string& v) override { calls += v.size() != 0; }
    void putValue(const RWDateTime&) override { ++calls; }
    void putValue(const ZVFixTagValueGroup&) override { ++calls; }
    void putValue(const kre::fix::bin::TagValueGroup&) override { ++calls; }
    void putValue(const kre::utility::EnumBase&) override { ++calls; }
    void putValue(const ZVFixTag&) override { ++calls; }
    void putRef(RefType) override { ++calls; }
    void startContainer(ContainerType, std::size_t) override { ++calls; }
    void endContainer() override { ++calls; }
    void startObject(const std::string&) override { ++calls; }
    void endObject() override { ++calls; }
    void declareField(const std::string&) override { ++calls; }
    void declareMetaField(const std::string&) override { ++calls; }
    void complete() override { ++calls; }
    void startNullObject() override { ++calls; }
    void startNullContainer(ContainerType) override { ++calls; }
};

const std::vector<std::string> kColumns{"OrderId", "Symbol", "Side", "Qty", "Px", "Status"};

void BM_WriterContextPerReply(benchmark::State& state)
{
    for (auto _ : state) {
        WriterContext context;
        CsvWriterCfg& csv = context.field(config::csvWriterCfg);
        csv._columns = kColumns;
        csv._headerType = CsvWriterCfg::HeaderOff;
        context.field(config::tableWriterCfg)._columns = kColumns;
        PerlWriterCfg& perl = context.field(config::perlWriterCfg);
        perl._writeAsList = perl._noOpenDelim = true;
        context.field(config::streamableDomWriterCfg)._rootElementName = "Orders";
        benchmark::DoNotOptimize(context.has(config::jsonWriterCfg));
    }
}
BENCHMARK(BM_WriterContextPerReply);

void BM_TypedAccess(benchmark::State& state)
{
    DataCacheConfig record;
    for (auto _ : state) {
        int& delay = record.field(kre::app::filter::DataCacheOption::FilterCache::subscribeDelay);
        ++delay;
        benchmark::DoNotOptimize(delay);
    }
}
BENCHMARK(BM_TypedAccess);

void BM_ByNameSetAndRead(benchmark::State& state)
{
    DataCacheConfig record;
    const std::string name = "FilterCache:subscribeDelay";
    int value = 0;
    for (auto _ : state) {
        record.setFromString(name, "250");
        record.getAsInt(name, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ByNameSetAndRead);

std::vector<std::string> addresses(size_t n)
{
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i) list.push_back("lbm://host" + std::to_string(i) + ":14(" + std::to_string(i) + ")");
    return list;
}

void BM_ListTextRead(benchmark::State& state)
{
    std::string text;
    qorv::convertType(addresses(static_cast<size_t>(state.range(0))), text);
    std::vector<std::string> list;
    for (auto _ : state) {
        qorv::convertType(text, list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListTextRead)->RangeMultiplier(8)->Range(1, 4096)->Complexity();

void BM_ListTextWrite(benchmark::State& state)
{
    const std::vector<std::string> list = addresses(static_cast<size_t>(state.range(0)));
    std::string text;
    for (auto _ : state) {
        qorv::convertType(list, text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListTextWrite)->RangeMultiplier(8)->Range(1, 4096)->Complexity();

void BM_AsStringMapAllFields(benchmark::State& state)
{
    DataCacheConfig record;
    record.setAllFields();
    for (auto _ : state) {
        qorv::DynamicStructInterface::StringMap map;
        record.asStringMap(map);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_AsStringMapAllFields);

void BM_WritableRecord(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back("col" + std::to_string(i));
    CountingWriter w;
    for (auto _ : state) {
        DynamicWritable row("Order");
        for (const std::string& name : names)
            row.addField(makeFieldNameValuePairPtr<std::string>("value", false, name.c_str(), "colVal_"));
        row.write(w);
    }
    benchmark::DoNotOptimize(w.calls);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WritableRecord)->RangeMultiplier(4)->Range(1, 256)->Complexity();

}

BENCHMARK_MAIN();
