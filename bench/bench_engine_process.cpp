// The engine's program end to end: orders from the sample client to
// bin/zarnEngineUS and their reports back, with the client in another
// process over a nats-server on loopback, and with the client inside the
// engine's process on the embedded bus. Each run sends the sample orders
// (config/orders.txt: crossing, resting and cancelled, replaced) over and
// over at a fixed rate; counters: the requests per second achieved (from
// the first send to the last report) and the round trip of a request to
// its first report, p50 and p99, in microseconds. The handler's dispatcher
// runs on a busy-polling or on a blocking worker; request and reply topics
// stored (JetStream) or not (core NATS). "orders_open": orders left resting
// when the client gave up waiting with every request answered.
//
//   bench_engine_process [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <lbm/test-support/NatsServer.h>
#include <zarnEngineUS/test-support/SampleConfig.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string SourceDir = ZV_SOURCE_DIR;
const std::string RequestTopic = "prod/us/zarn/1/oms/REQ/AtoM";
const std::string ReplyTopic = "prod/us/oms/1/zarn/RSP/AtoM";
constexpr int OrdersPerPass = 7; // config/orders.txt

using zarnengine::testsupport::readFile;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    zarnengine::testsupport::replaceAll(text, from, to);
    return text;
}

// A program run from the top of the tree, its output streams into files.
class Process {
public:
    Process(const std::string& program, const std::vector<std::string>& args, const std::string& out,
            const std::string& err)
    {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&files, SourceDir.c_str());
        if (posix_spawn(&_pid, program.c_str(), &files, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Process()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            wait();
        }
    }
    void signal(int sig) const { ::kill(_pid, sig); }
    int wait()
    {
        int status = 0;
        if (_pid > 0) ::waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t _pid = -1;
};

struct Outcome {
    bool ok = false;
    double perSecond = 0, p50 = 0, p99 = 0;
    std::string why;
    size_t unanswered = 0, open = 0; // of a client that timed out
};

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The client's summary line: "round trip p50 X us, p99 Y us, N requests in S s (R requests/s)".
Outcome readSummary(const std::string& text)
{
    Outcome o;
    static const std::regex line("round trip p50 ([0-9.]+) us, p99 ([0-9.]+) us, [0-9]+ requests in [0-9.]+ s "
                                 "\\(([0-9.]+) requests/s\\)");
    std::smatch m;
    if (!std::regex_search(text, m, line)) {
        o.why = "no summary: " + text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
        return o;
    }
    o.ok = true;
    o.p50 = std::stod(m[1]);
    o.p99 = std::stod(m[2]);
    o.perSecond = std::stod(m[3]);
    return o;
}

// A time-out (exit 3) with every request answered stands: at high rates an
// order of the sample can be left resting by the order of the crosses; the
// figures come with the count of such orders.
Outcome judge(const std::string& who, int code, const std::string& text)
{
    Outcome o = readSummary(text);
    o.unanswered = count(text, " not answered");
    o.open = count(text, "): no final state");
    if (code != 0 && !(code == 3 && o.ok && o.unanswered == 0))
        o = Outcome{false, 0, 0, 0,
                    who + " exit " + std::to_string(code) + ", " + std::to_string(o.unanswered)
                        + " requests not answered: " + o.why};
    return o;
}

enum class Where { TwoProcesses, OneProcess };
enum class Kind { BusyPolling, Blocking };

// One run: `rate` requests a second for about `seconds`.
Outcome run(Where where, Kind kind, bool stored, double rate, double seconds)
{
    char tmpl[] = "/tmp/zarn-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("KREAPP_PERSISTENCE_PATH", (dir + "/persistence").c_str(), 1);
    const unsigned passes = static_cast<unsigned>(rate * seconds / OrdersPerPass) + 1;
    const std::string timeout = std::to_string(static_cast<int>(seconds * 4 + 30));
    Outcome o;
    {
        std::string app, bus;
        std::unique_ptr<lbm::testing::NatsServer> server;
        if (where == Where::TwoProcesses) {
            server = std::make_unique<lbm::testing::NatsServer>();
            if (!server->running()) {
                o.why = "no nats-server: " + server->log();
                return o;
            }
            bus = replaced(readFile(SourceDir + "/config/bus-nats.xml"), "nats://127.0.0.1:4222", server->url());
            app = replaced(readFile(SourceDir + "/config/zarnEngine-nats.xml"), "config/bus-nats.xml", dir + "/bus.xml");
        } else {
            bus = readFile(SourceDir + "/config/bus.xml");
            app = replaced(readFile(SourceDir + "/config/zarnEngine.xml"), "config/bus.xml", dir + "/bus.xml");
            app = replaced(app, "timeout=\"30\"",
                           "timeout=\"" + timeout + "\" rate=\"" + std::to_string(rate) + "\" repeat=\""
                               + std::to_string(passes) + "\" quiet=\"true\"" + (stored ? " stores=\"zarnreq\"" : ""));
        }
        if (!stored) bus = replaced(bus, " storeCollection=\"replies\"", "");
        if (kind == Kind::Blocking) app = replaced(app, "kind=\"LowLatency\"", "kind=\"Blocking\"");
        std::ofstream(dir + "/bus.xml") << bus;
        std::ofstream(dir + "/zarnEngine.xml") << app;

        // Over NATS the order-state service runs beside the engine, up before it.
        std::unique_ptr<Process> service;
        if (where == Where::TwoProcesses) {
            service = std::make_unique<Process>(ORDER_STATE_SERVICE,
                                                std::vector<std::string>{"--bus", dir + "/bus.xml", "--store",
                                                                         dir + "/order-state"},
                                                dir + "/service.out", dir + "/service.err");
            for (int i = 0; i < 1000 && readFile(dir + "/service.out").find("ready") == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Process engine(ZARN_ENGINE_PROGRAM, {dir + "/zarnEngine.xml"}, dir + "/engine.out", dir + "/engine.err");
        if (where == Where::OneProcess) {
            const int code = engine.wait();
            o = judge("engine", code, readFile(dir + "/engine.err"));
        } else {
            std::vector<std::string> args{"-f",       "config/orders.txt", "-t",       RequestTopic,
                                          "-r",       ReplyTopic,          "--nats",   server->url(),
                                          "--nats-prefix", "zarn.us",      "--rate",   std::to_string(rate),
                                          "--repeat", std::to_string(passes), "--quiet", "--timeout", timeout};
            if (stored) args.insert(args.end(), {"--stores", "zarnreq"});
            args.insert(args.end(), {"--receivers", "2"}); // the engine's and the service's
            Process client(ZARNCLIENT_PROGRAM, args, dir + "/client.out", dir + "/client.err");
            const int code = client.wait();
            o = judge("client", code, readFile(dir + "/client.err"));
            engine.signal(SIGTERM);
            engine.wait();
            service->signal(SIGTERM);
            service->wait();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

void BM_Engine(benchmark::State& state, Where where, Kind kind, bool stored, double rate)
{
    for (auto _ : state) {
        const Outcome o = run(where, kind, stored, rate, 5.0);
        if (!o.ok) {
            state.SkipWithError(o.why.c_str());
            return;
        }
        state.SetIterationTime(1.0);
        state.counters["orders_per_s"] = o.perSecond;
        state.counters["rtt_p50_us"] = o.p50;
        state.counters["rtt_p99_us"] = o.p99;
        state.counters["orders_open"] = double(o.open);
    }
}

#define ZARN_ENGINE_BENCH(name, ...)                                                                      \
    BENCHMARK_CAPTURE(BM_Engine, name, __VA_ARGS__)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond)

// Round trips at 10 000 orders a second, both kinds of worker.
ZARN_ENGINE_BENCH(nats_stored_10k_busy, Where::TwoProcesses, Kind::BusyPolling, true, 10000);
ZARN_ENGINE_BENCH(nats_stored_10k_blocking, Where::TwoProcesses, Kind::Blocking, true, 10000);
ZARN_ENGINE_BENCH(nats_core_10k_busy, Where::TwoProcesses, Kind::BusyPolling, false, 10000);
ZARN_ENGINE_BENCH(nats_core_10k_blocking, Where::TwoProcesses, Kind::Blocking, false, 10000);
ZARN_ENGINE_BENCH(embedded_10k_busy, Where::OneProcess, Kind::BusyPolling, true, 10000);
ZARN_ENGINE_BENCH(embedded_10k_blocking, Where::OneProcess, Kind::Blocking, true, 10000);
// Throughput: offered at the targets (25 000 stored, 100 000 core).
ZARN_ENGINE_BENCH(nats_stored_25k_busy, Where::TwoProcesses, Kind::BusyPolling, true, 25000);
ZARN_ENGINE_BENCH(nats_core_100k_busy, Where::TwoProcesses, Kind::BusyPolling, false, 100000);
ZARN_ENGINE_BENCH(embedded_100k_busy, Where::OneProcess, Kind::BusyPolling, false, 100000);

} // namespace

BENCHMARK_MAIN();
