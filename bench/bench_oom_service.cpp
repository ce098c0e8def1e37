// The order-state service's own cost, on the bus stand-in in one process:
// an engine's side sends each order's new order, its acknowledgement and
// its fill (binary FIX as the engine's bus carries them, the texts of the
// sample configuration's run) on request and report topics that are not
// stored; the service applies them and commits them to its store.
//   BM_ServiceApply   messages per second applied, from the first send to
//                     the last applied; per message, the CPU of the
//                     service's bus context thread (the busiest thread
//                     besides the sender) and of its writer thread, in
//                     microseconds
// Instructions per message: run under callgrind and divide the inclusive
// cost of Service::data and Service::flush by the messages applied.
#include <oom/service/Service.h>
#include <oom/service/test-support/FixText.h>

#include <lbm/lbm.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string RequestTopic = "prod/us/zarn/1/oms/REQ/AtoM";
const std::string ReplyTopic = "prod/us/oms/1/zarn/RSP/AtoM";
const std::string RecoveryTopic = "prod/us/zarn/1/oms/REC/AtoM";
constexpr int Orders = 50000;

std::string uuidOf(int i)
{
    char s[32];
    std::snprintf(s, sizeof s, "u%021dA==", i);
    return s;
}

// One order's three messages, binary.
std::vector<std::string> orderMessages(int i)
{
    const std::string u = uuidOf(i);
    const std::string d = "35=D|11=B" + std::to_string(i)
                          + "|55=IBM|7319=IBM.N|54=1|38=100|40=2|44=150.10|59=0|47=A|10197=TNL000000001|10914=" + u
                          + "|10916=1|7202=" + ReplyTopic;
    const std::string tail = "|60=20261231-05:58:56.359|12599=42293400802562|12600=42293403364430|10827=A|10010=ZAVORA"
                             "|11090=zarnEngine|11091=1.0|7339=20261231-05:58:56.359|7509=20261231-05:58:56.359"
                             "|7523=150.1|7521=150|273=05:58:56|12461=0|7319=IBM.N|7565=vm:1693|10914="
                             + u + "|10916=1|7202=" + ReplyTopic + "|10197=TNL000000001|40=2|44=150.1|55=IBM";
    const std::string ack = "35=8|6=0|11=B" + std::to_string(i) + "|14=0|17=hASd+HXqT4WvjoO/3NsJ" + std::to_string(i)
                            + "|20=0|150=0|31=0|32=0|151=100|39=0|37=" + u + "|38=100|47=A|54=1|59=0" + tail;
    const std::string fill = "35=8|6=150.05|11=B" + std::to_string(i) + "|14=100|17=xASd+HXqT4WvjoO/3NsJ"
                             + std::to_string(i) + "|20=0|150=2|31=150.05|32=100|151=0|39=2|37=" + u
                             + "|38=100|47=A|54=1|59=0" + tail;
    return {oomtest::binary(d), oomtest::binary(ack), oomtest::binary(fill)};
}

// CPU seconds of each thread of the process, by thread id, with its name.
std::map<int, std::pair<std::string, double>> threadTimes()
{
    std::map<int, std::pair<std::string, double>> out;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return out;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) utime = std::stod(field);
            if (k == 15) stime = std::stod(field);
        }
        out[std::atoi(e->d_name)] = {line.substr(open + 1, close - open - 1), (utime + stime) / tick};
    }
    ::closedir(dir);
    return out;
}

lbm_src_t* source(lbm_context_t* ctx, const std::string& topic)
{
    lbm_topic_t* t = nullptr;
    lbm_src_t* src = nullptr;
    if (lbm_src_topic_alloc(&t, ctx, topic.c_str(), nullptr) != LBM_OK) return nullptr;
    if (lbm_src_create(&src, ctx, t, nullptr, nullptr, nullptr) != LBM_OK) return nullptr;
    return src;
}

bool heard(lbm_src_t* src)
{
    for (int i = 0; i < 20000; ++i) {
        lbm_src_transport_stats_t st;
        if (lbm_src_retrieve_transport_stats(src, &st) == LBM_OK && st.transport.tcp.num_clients > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void BM_ServiceApply(benchmark::State& state)
{
    std::vector<std::vector<std::string>> orders;
    orders.reserve(Orders);
    for (int i = 0; i < Orders; ++i) orders.push_back(orderMessages(i));
    const std::uint64_t messages = std::uint64_t(Orders) * 3;
    double contextCpu = 0, writerCpu = 0;
    for (auto _ : state) {
        char tmpl[] = "/tmp/bench-oom-service-XXXXXX";
        const std::string folder = ::mkdtemp(tmpl) ? tmpl : "";
        kre::oom::service::Config config;
        config.routes.push_back({RequestTopic, RecoveryTopic, {ReplyTopic}});
        config.storeFolder = folder;
        auto service = std::make_unique<kre::oom::service::Service>(config);
        std::string error;
        if (!service->start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        lbm_context_attr_t* attr = nullptr;
        lbm_context_attr_create(&attr);
        lbm_context_t* engine = nullptr;
        lbm_context_create(&engine, attr);
        lbm_context_attr_delete(attr);
        lbm_src_t* requests = source(engine, RequestTopic);
        lbm_src_t* reports = source(engine, ReplyTopic);
        if (!requests || !reports || !heard(requests) || !heard(reports)) {
            state.SkipWithError("the service does not hear the engine's sources");
            return;
        }
        const auto before = threadTimes();
        const auto start = std::chrono::steady_clock::now();
        for (const auto& o : orders) {
            lbm_src_send(requests, o[0].data(), o[0].size(), 0);
            lbm_src_send(reports, o[1].data(), o[1].size(), 0);
            lbm_src_send(reports, o[2].data(), o[2].size(), 0);
        }
        while (service->applied() < messages) std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last batch committed
        const auto after = threadTimes();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const int self = int(::gettid());
        double busiest = 0;
        for (const auto& [tid, t] : after) {
            const auto was = before.find(tid);
            const double used = t.second - (was == before.end() ? 0 : was->second.second);
            if (t.first == "oom-writer")
                writerCpu += used;
            else if (tid != self && used > busiest)
                busiest = used;
        }
        contextCpu += busiest;
        lbm_context_delete(engine);
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    const double all = double(messages) * double(state.iterations());
    state.counters["messages_per_s"] = benchmark::Counter(all, benchmark::Counter::kIsRate);
    state.counters["context_us_per_msg"] = contextCpu * 1e6 / all;
    state.counters["writer_us_per_msg"] = writerCpu * 1e6 / all;
}

BENCHMARK(BM_ServiceApply)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
