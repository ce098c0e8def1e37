// The messaging bus, in-process transport, 200-byte messages: the hop from
// a sender to a receiver's callback on another context's thread (median and
// 99th percentile, with the receiving context sleeping at once or polling
// first), and the throughput of one sender to one receiver.
//
// Over NATS, with a nats-server of the benchmark's own (JetStream on, a
// fresh store): one publisher in another process (this program run again)
// to a receiver here; the round trip to an echo in that process and back;
// a stored topic, sent until every message is stable (with the server's CPU
// per message); and the round trip
// with both ways stored at a steady rate, with the CPU the server and the
// echo spend on each.
#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>

#include <nats/nats.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <mutex>
#include <string>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t MessageSize = 200;

struct Hop {
    std::atomic<std::uint64_t> received{0};
    std::vector<std::int64_t> nanos;

    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        const auto now = Clock::now().time_since_epoch().count();
        auto* self = static_cast<Hop*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        std::int64_t sent = 0;
        std::memcpy(&sent, msg->data, sizeof sent);
        if (sent) self->nanos.push_back(now - sent);
        self->received.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// A sender's context and a receiver's, a source and a receiver on one topic.
struct Pair {
    lbm_context_t* sending = nullptr;
    lbm_context_t* receiving = nullptr;
    lbm_src_t* src = nullptr;

    Pair(const std::string& topic, const char* spinUsec, lbm_rcv_cb_proc proc, void* clientd)
    {
        lbm_context_create(&sending, nullptr);
        lbm_context_attr_t* attr = nullptr;
        lbm_context_attr_create(&attr);
        lbm_context_attr_str_setopt(attr, "context_spin_before_sleep_usec", spinUsec);
        lbm_context_create(&receiving, attr);
        lbm_context_attr_delete(attr);
        lbm_topic_t* t = nullptr;
        lbm_rcv_topic_lookup(&t, receiving, topic.c_str(), nullptr);
        lbm_rcv_t* rcv = nullptr;
        lbm_rcv_create(&rcv, receiving, t, proc, clientd, nullptr);
        lbm_src_topic_alloc(&t, sending, topic.c_str(), nullptr);
        lbm_src_create(&src, sending, t, nullptr, nullptr, nullptr);
    }
    ~Pair()
    {
        lbm_context_delete(sending);
        lbm_context_delete(receiving);
    }
};

void reportLatency(benchmark::State& state, std::vector<std::int64_t> ns)
{
    std::sort(ns.begin(), ns.end());
    if (!ns.empty()) {
        state.counters["median_us"] = double(ns[ns.size() / 2]) / 1000.0;
        state.counters["p99_us"] = double(ns[ns.size() * 99 / 100]) / 1000.0;
    }
}

void waitFor(const std::atomic<std::uint64_t>& counter, std::uint64_t n)
{
    while (counter.load(std::memory_order_acquire) < n) {
    }
}

// One message at a time: each is sent once the previous one has arrived, so
// that the receiving context has gone idle (asleep, or polling) in between.
void hop(benchmark::State& state, const char* spinUsec)
{
    Hop h;
    Pair pair("bench.hop." + std::string(spinUsec), spinUsec, Hop::onMessage, &h);
    char payload[MessageSize] = {};
    std::uint64_t sent = 0;
    // Warm-up: the receiver's first callback (and its BOS) are not measured.
    lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
    waitFor(h.received, ++sent);
    h.nanos.clear();
    h.nanos.reserve(1 << 20);
    for (auto _ : state) {
        // A pause between hops lets a sleeping context really fall asleep.
        if (std::strcmp(spinUsec, "0") == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
        const std::int64_t now = Clock::now().time_since_epoch().count();
        std::memcpy(payload, &now, sizeof now);
        lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
        waitFor(h.received, ++sent);
    }
    reportLatency(state, h.nanos);
}

void BM_LbmHop(benchmark::State& state) { hop(state, "0"); }
void BM_LbmHopPolling(benchmark::State& state) { hop(state, "200"); }

struct Count {
    std::atomic<std::uint64_t> received{0};
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type == LBM_MSG_DATA) static_cast<Count*>(clientd)->received.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// Messages as fast as one sender hands them over and the receiver takes
// them: the sender keeps at most Window messages ahead of the receiver (the
// bus itself would queue them all), so that the rate is the steady one.
void BM_LbmThroughput(benchmark::State& state)
{
    Count c;
    Pair pair("bench.throughput", "50", Count::onMessage, &c);
    const char payload[MessageSize] = {};
    constexpr std::uint64_t Batch = 100000, Window = 4096;
    std::uint64_t sent = 0;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < Batch; ++i) {
            if (sent >= Window) waitFor(c.received, sent - Window);
            lbm_src_send(pair.src, payload, sizeof payload, LBM_SRC_NONBLOCK);
            ++sent;
        }
        waitFor(c.received, sent);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.SetBytesProcessed(static_cast<std::int64_t>(sent * MessageSize));
}

}

// ---- NATS -------------------------------------------------------------------

namespace {

constexpr const char* DataTopic = "bench.nats.data";
constexpr const char* ControlTopic = "bench.nats.control";
constexpr const char* PingTopic = "bench.nats.ping";
constexpr const char* PongTopic = "bench.nats.pong";
constexpr const char* StoredPingTopic = "bench.nats.stored.ping";
constexpr const char* StoredPongTopic = "bench.nats.stored.pong";
constexpr const char* RoundTripStore = "benchTrip";

lbm::testing::NatsServer& natsServer()
{
    static lbm::testing::NatsServer server; // stopped at exit
    return server;
}

lbm_context_t* natsContext(const std::string& url, bool asap, const char* spinUsec = nullptr)
{
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    lbm_context_attr_str_setopt(attr, "bus_transport", "nats");
    lbm_context_attr_str_setopt(attr, "nats_url", url.c_str());
    lbm_context_attr_str_setopt(attr, "nats_send_asap", asap ? "1" : "0");
    lbm_context_attr_str_setopt(attr, "context_spin_before_sleep_usec", spinUsec ? spinUsec : asap ? "2000" : "50");
    lbm_context_t* ctx = nullptr;
    if (lbm_context_create(&ctx, attr) != 0) std::abort();
    lbm_context_attr_delete(attr);
    return ctx;
}

lbm_src_t* natsSource(lbm_context_t* ctx, const char* topic, const char* store = nullptr,
                      lbm_src_cb_proc proc = nullptr, void* clientd = nullptr)
{
    lbm_src_topic_attr_t* attr = nullptr;
    lbm_src_topic_attr_create(&attr);
    if (store) {
        lbm_src_topic_attr_str_setopt(attr, "ume_store_name", store);
        lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", "1000000");
    }
    lbm_topic_t* t = nullptr;
    lbm_src_topic_alloc(&t, ctx, topic, attr);
    lbm_src_topic_attr_delete(attr);
    lbm_src_t* src = nullptr;
    if (lbm_src_create(&src, ctx, t, proc, clientd, nullptr) != 0) std::abort();
    return src;
}

void natsReceiver(lbm_context_t* ctx, const char* topic, lbm_rcv_cb_proc proc, void* clientd)
{
    lbm_topic_t* t = nullptr;
    lbm_rcv_topic_lookup(&t, ctx, topic, nullptr);
    lbm_rcv_t* rcv = nullptr;
    if (lbm_rcv_create(&rcv, ctx, t, proc, clientd, nullptr) != 0) std::abort();
}

// The other process: on a control message "n", n messages on the data
// topic as fast as it can; every ping comes back as a pong.
struct Peer {
    lbm_src_t* data = nullptr;
    lbm_src_t* pong = nullptr;
    lbm_src_t* storedPong = nullptr;

    static int onControl(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<Peer*>(clientd);
        if (msg->type != LBM_MSG_DATA) return 0;
        const long n = std::atol(std::string(msg->data, msg->len).c_str());
        const char payload[MessageSize] = {};
        for (long i = 0; i < n; ++i) lbm_src_send(self->data, payload, sizeof payload, LBM_SRC_NONBLOCK);
        return 0;
    }
    static int onPing(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type == LBM_MSG_DATA)
            lbm_src_send(static_cast<Peer*>(clientd)->pong, msg->data, msg->len, LBM_SRC_NONBLOCK);
        return 0;
    }
    static int onStoredPing(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        if (msg->type == LBM_MSG_DATA)
            lbm_src_send(static_cast<Peer*>(clientd)->storedPong, msg->data, msg->len, LBM_SRC_NONBLOCK);
        return 0;
    }
};

int runPeer(const char* url, bool asap)
{
    Peer peer;
    lbm_context_t* ctx = natsContext(url, asap, std::getenv("LBM_BENCH_PEER_SPIN"));
    peer.data = natsSource(ctx, DataTopic);
    peer.pong = natsSource(ctx, PongTopic);
    natsReceiver(ctx, ControlTopic, Peer::onControl, &peer);
    natsReceiver(ctx, PingTopic, Peer::onPing, &peer);
    peer.storedPong = natsSource(ctx, StoredPongTopic, RoundTripStore);
    natsReceiver(ctx, StoredPingTopic, Peer::onStoredPing, &peer);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1)); // until killed
}

// This program again, as the peer; killed (and waited for) when it goes.
class PeerProcess {
public:
    PeerProcess(const std::string& url, bool asap, const char* spinUsec = nullptr)
    {
        _pid = ::fork();
        if (_pid == 0) {
            if (spinUsec) ::setenv("LBM_BENCH_PEER_SPIN", spinUsec, 1);
            ::setenv("LBM_BENCH_PEER_URL", url.c_str(), 1);
            ::setenv("LBM_BENCH_PEER_ASAP", asap ? "1" : "0", 1);
            ::execl("/proc/self/exe", "bench_lbm_peer", nullptr);
            ::_exit(127);
        }
    }
    ~PeerProcess()
    {
        if (_pid <= 0) return;
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }

    pid_t pid() const noexcept { return _pid; }

private:
    pid_t _pid = -1;
};

// CPU time a process has used (user and system), in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

struct Heard {
    std::atomic<std::uint64_t> data{0};
    std::atomic<int> sources{0};
    static int onMessage(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
    {
        auto* self = static_cast<Heard*>(clientd);
        if (msg->type == LBM_MSG_BOS) self->sources.fetch_add(1, std::memory_order_release);
        if (msg->type == LBM_MSG_DATA) self->data.fetch_add(1, std::memory_order_release);
        return 0;
    }
};

bool waitUntil(const std::function<bool()>& done)
{
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done())
        if (Clock::now() > until) return false;
    return true;
}

// One publisher in another process to a receiver here, in batches of
// 100 000 messages asked for over the bus; the rate is what arrives.
void BM_LbmNatsThroughputFromProcess(benchmark::State& state)
{
    auto& server = natsServer();
    if (!server.running()) return state.SkipWithError("no nats-server");
    const bool asap = state.range(0) != 0;
    PeerProcess peer(server.url(), asap);
    Heard heard;
    lbm_context_t* ctx = natsContext(server.url(), asap);
    lbm_src_t* control = natsSource(ctx, ControlTopic);
    natsReceiver(ctx, DataTopic, Heard::onMessage, &heard);
    if (!waitUntil([&] { return heard.sources.load() >= 1; })) return state.SkipWithError("no peer");
    constexpr std::uint64_t Batch = 100000;
    const std::string ask = std::to_string(Batch);
    std::uint64_t expected = 0;
    for (auto _ : state) {
        expected += Batch;
        lbm_src_send(control, ask.data(), ask.size(), LBM_SRC_NONBLOCK);
        if (!waitUntil([&] { return heard.data.load(std::memory_order_acquire) >= expected; }))
            return state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(expected));
    state.SetBytesProcessed(static_cast<std::int64_t>(expected * MessageSize));
    lbm_context_delete(ctx);
}

// Until the echo is there and has heard the ping source, pings go nowhere:
// pings until one comes back.
bool echoed(lbm_src_t* ping, Hop& h)
{
    const char payload[MessageSize] = {};
    return waitUntil([&] {
        lbm_src_send(ping, payload, sizeof payload, LBM_SRC_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return h.received.load() > 0;
    });
}

// A ping to the echo in the other process and its pong back, one at a time.
void BM_LbmNatsRoundTrip(benchmark::State& state)
{
    auto& server = natsServer();
    if (!server.running()) return state.SkipWithError("no nats-server");
    PeerProcess peer(server.url(), true);
    Hop h;
    lbm_context_t* ctx = natsContext(server.url(), true);
    lbm_src_t* ping = natsSource(ctx, PingTopic);
    natsReceiver(ctx, PongTopic, Hop::onMessage, &h);
    char payload[MessageSize] = {};
    if (!echoed(ping, h)) return state.SkipWithError("no echo");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::uint64_t sent = h.received.load();
    h.nanos.clear();
    h.nanos.reserve(1 << 20);
    for (auto _ : state) {
        const std::int64_t now = Clock::now().time_since_epoch().count();
        std::memcpy(payload, &now, sizeof now);
        lbm_src_send(ping, payload, sizeof payload, LBM_SRC_NONBLOCK);
        if (!waitUntil([&] { return h.received.load(std::memory_order_acquire) > sent; }))
            return state.SkipWithError("pong lost");
        ++sent;
    }
    lbm_context_delete(ctx);
    reportLatency(state, h.nanos);
}

struct Stability {
    std::mutex mutex;
    std::condition_variable cv;
    bool registered = false;
    std::atomic<std::uint64_t> stable{0};
    static int onEvent(lbm_src_t*, int event, void*, void* clientd)
    {
        auto* self = static_cast<Stability*>(clientd);
        if (event == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX) self->stable.fetch_add(1, std::memory_order_release);
        if (event == LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX) {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->registered = true;
            self->cv.notify_all();
        }
        return 0;
    }
};

// A stored topic: batches of 20 000 messages, each iteration ending when
// the store has acknowledged every message and the source has heard it stable.
void BM_LbmNatsStoredStable(benchmark::State& state)
{
    auto& server = natsServer();
    if (!server.running()) return state.SkipWithError("no nats-server");
    Stability st;
    lbm_context_t* ctx = natsContext(server.url(), false);
    lbm_src_t* src = natsSource(ctx, "bench.nats.stored", "benchStore", Stability::onEvent, &st);
    {
        std::unique_lock<std::mutex> lock(st.mutex);
        if (!st.cv.wait_for(lock, std::chrono::seconds(20), [&] { return st.registered; }))
            return state.SkipWithError("store registration");
    }
    const char payload[MessageSize] = {};
    constexpr std::uint64_t Batch = 20000;
    std::uint64_t sent = 0;
    const double cpu0 = cpuSeconds(server.pid());
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < Batch; ++i) lbm_src_send(src, payload, sizeof payload, LBM_SRC_NONBLOCK);
        sent += Batch;
        if (!waitUntil([&] { return st.stable.load(std::memory_order_acquire) >= sent; }))
            return state.SkipWithError("messages not stable");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(sent));
    state.counters["server_cpu_us"] = (cpuSeconds(server.pid()) - cpu0) * 1e6 / double(sent); // per stable message
    lbm_context_delete(ctx);
}

// The store's stream emptied: a receiver that joins a stored topic is given
// what the store holds of it, so the last run's pings and pongs would come
// again, with their old times.
void emptyStore(const std::string& url, const char* store)
{
    natsConnection* nc = nullptr;
    if (natsConnection_ConnectTo(&nc, url.c_str()) != NATS_OK) return;
    jsCtx* js = nullptr;
    if (natsConnection_JetStream(&js, nc, nullptr) == NATS_OK)
        js_PurgeStream(js, ("LBM_" + std::string(store)).c_str(), nullptr, nullptr);
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
}

// Stored both ways: a ping to a stored topic at a steady rate (the argument,
// per second, for two seconds), echoed by the other process to a stored
// topic back; each round trip from the send to the echo's arrival.
void BM_LbmNatsStoredRoundTrip(benchmark::State& state)
{
    auto& server = natsServer();
    if (!server.running()) return state.SkipWithError("no nats-server");
    emptyStore(server.url(), RoundTripStore);
    // Neither context polls: the CPU figures are those of the work alone.
    PeerProcess peer(server.url(), true, "0");
    Hop h;
    lbm_context_t* ctx = natsContext(server.url(), true, "0");
    lbm_src_t* ping = natsSource(ctx, StoredPingTopic, RoundTripStore);
    natsReceiver(ctx, StoredPongTopic, Hop::onMessage, &h);
    char payload[MessageSize] = {};
    // The context goes before the receiver's counts do, on every way out.
    std::unique_ptr<lbm_context_t, int (*)(lbm_context_t*)> deleted(ctx, lbm_context_delete);
    if (!echoed(ping, h)) return state.SkipWithError("no echo");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double rate = double(state.range(0));
    const auto count = static_cast<std::uint64_t>(rate * 2);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        const std::uint64_t before = h.received.load();
        const double cpu0[3] = {cpuSeconds(server.pid()), cpuSeconds(peer.pid()), cpuSeconds(::getpid())};
        h.nanos.clear();
        h.nanos.reserve(count);
        const auto start = Clock::now();
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto due = start + std::chrono::nanoseconds(static_cast<std::int64_t>(double(i) * 1e9 / rate));
            while (Clock::now() < due) {
            }
            const std::int64_t now = Clock::now().time_since_epoch().count();
            std::memcpy(payload, &now, sizeof now);
            lbm_src_send(ping, payload, sizeof payload, LBM_SRC_NONBLOCK);
        }
        if (!waitUntil([&] { return h.received.load(std::memory_order_acquire) >= before + count; })) {
            const std::string why = "echo lost: " + std::to_string(h.received.load() - before) + " of "
                                    + std::to_string(count) + " came back";
            return state.SkipWithError(why.c_str());
        }
        state.counters["per_s"] = double(count) / std::chrono::duration<double>(Clock::now() - start).count();
        // CPU per round trip: the server's, the echo's, and ours without the paced sender's spinning.
        state.counters["server_cpu_us"] = (cpuSeconds(server.pid()) - cpu0[0]) * 1e6 / double(count);
        state.counters["echo_cpu_us"] = (cpuSeconds(peer.pid()) - cpu0[1]) * 1e6 / double(count);
        sent += count;
    }
    deleted.reset();
    reportLatency(state, h.nanos);
}

}

BENCHMARK(BM_LbmHop)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_LbmHopPolling)->Iterations(100000)->UseRealTime();
BENCHMARK(BM_LbmThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LbmNatsThroughputFromProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LbmNatsRoundTrip)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_LbmNatsStoredStable)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_LbmNatsStoredRoundTrip)->Arg(10000)->Arg(25000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Run again as the NATS peer.
    if (const char* url = std::getenv("LBM_BENCH_PEER_URL")) {
        const char* asap = std::getenv("LBM_BENCH_PEER_ASAP");
        return runPeer(url, asap && *asap == '1');
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
