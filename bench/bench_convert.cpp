// Number-to-text and text-to-number for int, long and double, beside the
// standard library's to_chars and from_chars.
#include <ZV/utility/core/StringConverter.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kValues = 1024;

template <class T>
std::vector<T> sampleValues()
{
    std::mt19937_64 gen(7);
    std::vector<T> v;
    v.reserve(kValues);
    for (size_t i = 0; i < kValues; ++i) {
        if constexpr (std::is_same_v<T, double>) {
            // Prices and quantities: a few digits before and after the point.
            v.push_back(static_cast<double>(gen() % 10000000) / 100.0 * ((i & 1) ? 1 : -1));
        } else {
            v.push_back(static_cast<T>(gen() >> (64 - 8 * sizeof(T) + 1)) * ((i & 1) ? 1 : -1));
        }
    }
    return v;
}

template <class T>
std::vector<std::string> sampleTexts()
{
    std::vector<std::string> out;
    for (T v : sampleValues<T>()) out.push_back(kre::utility::convertToString<T>(v));
    return out;
}

// Times write(value, buffer) over the sample values in turn.
template <class T, class Write>
void toText(benchmark::State& state, Write write)
{
    const auto values = sampleValues<T>();
    char buffer[32];
    size_t i = 0;
    for (auto _ : state) {
        auto r = write(values[i++ % kValues], buffer);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer);
    }
}

// Times read(text, value) over the sample texts in turn.
template <class T, class Read>
void fromText(benchmark::State& state, Read read)
{
    const auto texts = sampleTexts<T>();
    size_t i = 0;
    T value{};
    for (auto _ : state) {
        auto r = read(texts[i++ % kValues], value);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(value);
    }
}

template <class T>
void BM_ToText(benchmark::State& state)
{
    toText<T>(state, [](T v, char (&buffer)[32]) { return kre::utility::convertToString<T>(v, buffer); });
}

template <class T>
void BM_ToCharsStd(benchmark::State& state)
{
    toText<T>(state, [](T v, char (&buffer)[32]) { return std::to_chars(buffer, buffer + sizeof buffer, v).ptr; });
}

template <class T>
void BM_FromText(benchmark::State& state)
{
    fromText<T>(state, [](const std::string& t, T& value) {
        return kre::utility::convertFromString<T>(t.data(), static_cast<int>(t.size()), value);
    });
}

template <class T>
void BM_FromCharsStd(benchmark::State& state)
{
    fromText<T>(state, [](const std::string& t, T& value) {
        return std::from_chars(t.data(), t.data() + t.size(), value).ptr;
    });
}

}

BENCHMARK_TEMPLATE(BM_ToText, int);
BENCHMARK_TEMPLATE(BM_ToCharsStd, int);
BENCHMARK_TEMPLATE(BM_ToText, long);
BENCHMARK_TEMPLATE(BM_ToCharsStd, long);
BENCHMARK_TEMPLATE(BM_ToText, double);
BENCHMARK_TEMPLATE(BM_ToCharsStd, double);
BENCHMARK_TEMPLATE(BM_FromText, int);
BENCHMARK_TEMPLATE(BM_FromCharsStd, int);
BENCHMARK_TEMPLATE(BM_FromText, long);
BENCHMARK_TEMPLATE(BM_FromCharsStd, long);
BENCHMARK_TEMPLATE(BM_FromText, double);
BENCHMARK_TEMPLATE(BM_FromCharsStd, double);

BENCHMARK_MAIN();
