// One log line of 30 fields written through the fast text stream, against a
// standard string stream doing the same.
#include <QVTools/QVMemoryStream.h>

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

const std::string kSymbol = "MSFT";
const std::string kTopic = "PRD.US.ZARN.IN.OM.REQ.B07";

template <class S>
void writeLine(S& s, long seq)
{
    for (int block = 0; block < 5; ++block) {
        s << "seq=" << seq << '|' << "sym=" << kSymbol << '|' << "qty=" << 100 * (block + 1) << '|'
          << "px=" << 2512345ul + static_cast<unsigned long>(block) << '|' << "side=" << (block & 1 ? 'S' : 'B') << '|'
          << "topic=" << kTopic << '|';
    }
}

void BM_FastStreamLogLine(benchmark::State& state)
{
    long seq = 0;
    for (auto _ : state) {
        QVMemoryBufferOStrStream<8192> s;
        writeLine(s, ++seq);
        benchmark::DoNotOptimize(s.peek());
        benchmark::DoNotOptimize(s.pcount());
    }
}
BENCHMARK(BM_FastStreamLogLine);

void BM_FastStreamLogLineReused(benchmark::State& state)
{
    QVMemoryBufferOStrStream<8192> s;
    long seq = 0;
    for (auto _ : state) {
        s.reset();
        writeLine(s, ++seq);
        benchmark::DoNotOptimize(s.peek());
        benchmark::DoNotOptimize(s.pcount());
    }
}
BENCHMARK(BM_FastStreamLogLineReused);

void BM_StdStreamLogLine(benchmark::State& state)
{
    long seq = 0;
    for (auto _ : state) {
        std::ostringstream s;
        writeLine(s, ++seq);
        std::string out = s.str();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StdStreamLogLine);

}

BENCHMARK_MAIN();
