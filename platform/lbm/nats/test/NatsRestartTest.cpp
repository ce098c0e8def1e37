// A stored topic over a nats-server across processes: process A publishes
// 10 000 stored messages on T; process B receives them in order and answers
// each one on T2, until it is killed with SIGKILL halfway. Started again, B
// gets every message it had not released, flagged as retransmitted, and
// none whose release the store had confirmed; only messages whose
// acknowledgement was still on its way at the kill may come twice. A sees
// every message stable, and when A is killed B hears the source end within
// the presence timeout. This test runs itself as both children.
#include "../NatsTransport.h"
#include "../Wire.h"

#include <lbm/lbm.h>
#include <lbm/test-support/NatsServer.h>

#include <nats/nats.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int Messages = 10000;
constexpr int StallAt = Messages / 2;
constexpr int PresenceMs = 2000;
constexpr const char* Topic = "restart.T";
constexpr const char* AnswerTopic = "restart.T2";
constexpr const char* Store = "restartStore";
constexpr const char* Prefix = "lbm";

int g_logFd = -1;

void logLine(const std::string& text)
{
    const std::string line = text + "\n";
    // One write per line on an appending descriptor: lines never interleave.
    if (::write(g_logFd, line.data(), line.size()) < 0) std::abort();
}

std::int64_t monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts); // one clock for every process of the machine
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepForever()
{
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

lbm_context_t* natsContext(const char* name)
{
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    lbm_context_attr_str_setopt(attr, "bus_transport", "nats");
    lbm_context_attr_str_setopt(attr, "nats_url", std::getenv("LBM_RESTART_URL"));
    lbm_context_attr_str_setopt(attr, "nats_presence_timeout_msec", std::to_string(PresenceMs).c_str());
    lbm_context_attr_str_setopt(attr, "context_name", name);
    lbm_context_t* ctx = nullptr;
    if (lbm_context_create(&ctx, attr) != 0) std::_Exit(3);
    lbm_context_attr_delete(attr);
    return ctx;
}

lbm_src_t* source(lbm_context_t* ctx, const char* topic, const char* store, lbm_src_cb_proc proc, void* clientd)
{
    lbm_src_topic_attr_t* attr = nullptr;
    lbm_src_topic_attr_create(&attr);
    if (store) lbm_src_topic_attr_str_setopt(attr, "ume_store_name", store);
    lbm_src_topic_attr_str_setopt(attr, "ume_flight_size", std::to_string(Messages * 2).c_str());
    lbm_topic_t* t = nullptr;
    lbm_src_topic_alloc(&t, ctx, topic, attr);
    lbm_src_topic_attr_delete(attr);
    lbm_src_t* src = nullptr;
    if (lbm_src_create(&src, ctx, t, proc, clientd, nullptr) != 0) std::_Exit(4);
    return src;
}

void receiver(lbm_context_t* ctx, const char* topic, lbm_rcv_cb_proc proc, void* clientd)
{
    lbm_topic_t* t = nullptr;
    lbm_rcv_topic_lookup(&t, ctx, topic, nullptr);
    lbm_rcv_t* rcv = nullptr;
    if (lbm_rcv_create(&rcv, ctx, t, proc, clientd, nullptr) != 0) std::_Exit(5);
}

// ---- Process A: the stored source on T, hearing the answers on T2 ----------

struct Publisher {
    std::mutex mutex;
    std::condition_variable cv;
    bool registered = false;
};

int publisherEvent(lbm_src_t*, int event, void* ed, void* clientd)
{
    auto* self = static_cast<Publisher*>(clientd);
    if (event == LBM_SRC_EVENT_UME_REGISTRATION_COMPLETE_EX) {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->registered = true;
        self->cv.notify_all();
    } else if (event == LBM_SRC_EVENT_UME_MESSAGE_STABLE_EX) {
        logLine("stable " + std::to_string(static_cast<lbm_src_event_ume_ack_ex_info_t*>(ed)->sequence_number));
    }
    return 0;
}

int answerReceived(lbm_rcv_t*, lbm_msg_t* msg, void*)
{
    if (msg->type == LBM_MSG_DATA) logLine("answer " + std::string(msg->data, msg->len));
    return 0;
}

int runPublisher()
{
    Publisher self;
    lbm_context_t* ctx = natsContext("A");
    receiver(ctx, AnswerTopic, answerReceived, nullptr);
    lbm_src_t* src = source(ctx, Topic, Store, publisherEvent, &self);
    {
        std::unique_lock<std::mutex> lock(self.mutex);
        if (!self.cv.wait_for(lock, std::chrono::seconds(20), [&] { return self.registered; })) return 6;
    }
    for (int i = 0; i < Messages; ++i) {
        std::string text = std::to_string(i);
        text.resize(200, ' ');
        if (lbm_src_send(src, text.data(), text.size(), LBM_SRC_NONBLOCK) != 0) return 7;
    }
    logLine("published");
    sleepForever();
    return 0;
}

// ---- Process B: the stored receiver on T, answering on T2 ------------------

struct Answerer {
    lbm_src_t* answers = nullptr;
    int stallAt = -1;
};

int storedReceived(lbm_rcv_t*, lbm_msg_t* msg, void* clientd)
{
    auto* self = static_cast<Answerer*>(clientd);
    switch (msg->type) {
    case LBM_MSG_UME_REGISTRATION_SUCCESS_EX:
        logLine("registered " + std::to_string(reinterpret_cast<const lbm_msg_ume_registration_ex_t*>(msg->data)->flags));
        break;
    case LBM_MSG_BOS: logLine("bos"); break;
    case LBM_MSG_EOS: logLine("eos " + std::to_string(monotonicNs())); break;
    case LBM_MSG_DATA: {
        logLine("got " + std::to_string(msg->sequence_number) + " " + std::to_string(msg->flags));
        if (static_cast<int>(msg->sequence_number) == self->stallAt) {
            logLine("stalled");
            sleepForever(); // killed here, the message unreleased
        }
        const std::string answer = std::to_string(msg->sequence_number);
        lbm_src_send(self->answers, answer.data(), answer.size(), LBM_SRC_NONBLOCK);
        break; // released when the callback returns
    }
    default: break;
    }
    return 0;
}

int runReceiver()
{
    Answerer self;
    const char* stall = std::getenv("LBM_RESTART_STALL");
    self.stallAt = stall ? std::atoi(stall) : -1;
    lbm_context_t* ctx = natsContext("B");
    self.answers = source(ctx, AnswerTopic, nullptr, nullptr, nullptr);
    receiver(ctx, Topic, storedReceived, &self);
    logLine("ready");
    sleepForever();
    return 0;
}

// ---- The test ----------------------------------------------------------------

std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A child of this program, stopped with SIGKILL (and waited for) at the latest when it goes.
class Child {
public:
    Child(const std::string& mode, const std::string& url, const std::string& log, int stallAt = -1)
    {
        _pid = ::fork();
        if (_pid == 0) {
            ::setenv("LBM_RESTART_MODE", mode.c_str(), 1);
            ::setenv("LBM_RESTART_URL", url.c_str(), 1);
            ::setenv("LBM_RESTART_LOG", log.c_str(), 1);
            ::setenv("LBM_RESTART_STALL", std::to_string(stallAt).c_str(), 1);
            ::execl("/proc/self/exe", "nats-restart-child", "--gtest_filter=NatsRestartChild.Run", nullptr);
            ::_exit(127);
        }
    }
    ~Child() { kill(); }
    pid_t pid() const noexcept { return _pid; }
    // True when it was still running and died of the signal.
    bool kill()
    {
        if (_pid <= 0) return false;
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t _pid = -1;
};

// Waits (a generous bound only keeps a broken bus from hanging the run)
// until the log holds a line that pred accepts.
template <class Pred>
bool waitForLine(const std::string& path, Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& l : readLines(path))
            if (pred(l)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

struct Got {
    std::vector<int> seqs;
    std::map<int, int> flags;
};

Got gotOf(const std::vector<std::string>& lines)
{
    Got g;
    for (const auto& l : lines) {
        if (!startsWith(l, "got ")) continue;
        std::istringstream in(l.substr(4));
        int seq = 0, flags = 0;
        in >> seq >> flags;
        g.seqs.push_back(seq);
        g.flags[seq] = flags;
    }
    return g;
}

// How many of A's messages the store has taken in B's acknowledgements
// for: only A's messages are in the store, in order, so the stream message
// at B's acknowledgement floor names the last of them (one message, or the
// last of a batch).
std::uint64_t ackFloor(const std::string& url)
{
    natsConnection* nc = nullptr;
    if (natsConnection_ConnectTo(&nc, url.c_str()) != NATS_OK) return 0;
    jsCtx* js = nullptr;
    natsConnection_JetStream(&js, nc, nullptr);
    jsConsumerInfo* info = nullptr;
    jsErrCode ec = static_cast<jsErrCode>(0);
    const std::string durable = lbm::nats::durableName("B", Prefix, Topic, false, 0, Topic);
    std::uint64_t floor = 0;
    natsMsg* at = nullptr;
    if (js_GetConsumerInfo(&info, js, lbm::nats::storeStream(Store).c_str(), durable.c_str(), nullptr, &ec) == NATS_OK
        && info->AckFloor.Stream > 0
        && js_GetMsg(&at, js, lbm::nats::storeStream(Store).c_str(), info->AckFloor.Stream, nullptr, &ec) == NATS_OK) {
        const char* data = natsMsg_GetData(at);
        const char* end = data + natsMsg_GetDataLength(at);
        lbm::nats::Header h;
        if (lbm::nats::getHeader(data, static_cast<size_t>(end - data), h) && h.kind == lbm::nats::DataMsg)
            floor = h.seq + 1;
        const char* p = data + lbm::nats::HeaderSize;
        std::uint32_t seq;
        const char* body;
        size_t len;
        if (h.kind == lbm::nats::BatchMsg)
            while (lbm::nats::nextBatchEntry(p, end, seq, body, len)) floor = seq + 1;
    }
    natsMsg_Destroy(at);
    jsConsumerInfo_Destroy(info);
    jsCtx_Destroy(js);
    natsConnection_Destroy(nc);
    return floor;
}

TEST(NatsRestartChild, Run)
{
    const char* mode = std::getenv("LBM_RESTART_MODE");
    if (!mode) GTEST_SKIP() << "runs only as a child of the NATS restart test";
    g_logFd = ::open(std::getenv("LBM_RESTART_LOG"), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (g_logFd < 0) ::_exit(2);
    ::_exit(std::string(mode) == "publisher" ? runPublisher() : runReceiver());
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// A server, A publishing, and B's first life: killed at the stall.
class NatsRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.log();
        Child b(std::string("receiver"), server.url(), bLog, StallAt);
        ASSERT_TRUE(waitForLine(bLog, [](const std::string& l) { return l == "ready"; }));
        a = std::make_unique<Child>(std::string("publisher"), server.url(), aLog);
        ASSERT_TRUE(waitForLine(bLog, [](const std::string& l) { return l == "stalled"; }));
        ASSERT_TRUE(b.kill());
        floor = ackFloor(server.url());

        // BOS first, then every message in order up to the stall.
        const auto first = readLines(bLog);
        const Got before = gotOf(first);
        ASSERT_EQ(StallAt + 1u, before.seqs.size());
        for (int i = 0; i <= StallAt; ++i) ASSERT_EQ(i, before.seqs[i]);
        const size_t bos = indexOf(first, "bos");
        ASSERT_TRUE(bos > 0 && bos + 1 < first.size());
        EXPECT_TRUE(startsWith(first[bos + 1], "got 0 "));
        EXPECT_EQ("registered 0", first[bos - 1]) << "a new registration";
        // Acknowledgements still on their way at the kill may be taken in later.
        EXPECT_GT(floor, 0u) << "no release confirmed";
        EXPECT_LE(floor, static_cast<std::uint64_t>(StallAt)) << "the stalled message was never released";
    }

    // B's second life: BOS after its old registration, then every message
    // from the first the store had not confirmed, in order, those B had
    // seen flagged as retransmitted. Answers how many B had released and
    // got again (their acknowledgement was on its way at the kill).
    int secondLife()
    {
        const auto second = readLines(b2Log);
        const size_t bos = indexOf(second, "bos");
        EXPECT_TRUE(bos > 0 && bos + 1 < second.size());
        if (bos == 0 || bos + 1 >= second.size()) return -1;
        EXPECT_EQ("registered " + std::to_string(LBM_MSG_UME_REGISTRATION_SUCCESS_EX_FLAG_OLD), second[bos - 1]);
        EXPECT_TRUE(startsWith(second[bos + 1], "got "));
        const Got after = gotOf(second);
        EXPECT_FALSE(after.seqs.empty());
        if (after.seqs.empty()) return -1;
        EXPECT_GE(after.seqs.front(), static_cast<int>(floor)) << "a message whose release the store confirmed came again";
        EXPECT_LE(after.seqs.front(), StallAt) << "the unreleased message did not come again";
        for (size_t i = 1; i < after.seqs.size(); ++i) EXPECT_EQ(after.seqs[i - 1] + 1, after.seqs[i]);
        EXPECT_EQ(Messages - 1, after.seqs.back());
        int twice = 0;
        for (int seq : after.seqs)
            if (seq <= StallAt) {
                EXPECT_TRUE(after.flags.at(seq) & LBM_MSG_FLAG_RETRANSMIT) << seq;
                twice += seq < StallAt ? 1 : 0;
            }
        ::testing::Test::RecordProperty("acknowledgements_in_flight_at_kill", twice);
        std::printf("released before the kill, not yet confirmed after it: %d; of these delivered again: %d\n",
                    StallAt - static_cast<int>(floor), twice);
        return twice;
    }

    lbm::testing::NatsServer server;
    // The children's logs go with the server's folder.
    const std::string aLog = server.folder() + "/a", bLog = server.folder() + "/b1", b2Log = server.folder() + "/b2";
    std::unique_ptr<Child> a;
    std::uint64_t floor = 0;
};

TEST_F(NatsRestart, UnreleasedMessagesComeAgainAfterAKillAndTheSourceEndsWithinThePresenceTimeout)
{
    Child b2(std::string("receiver"), server.url(), b2Log);
    ASSERT_TRUE(waitForLine(b2Log, [](const std::string& l) {
        return startsWith(l, ("got " + std::to_string(Messages - 1) + " ").c_str());
    }));
    EXPECT_GE(secondLife(), 0);

    // A saw every message stable, in order, and an answer to each.
    ASSERT_TRUE(waitForLine(aLog, [](const std::string& l) { return l == "stable " + std::to_string(Messages - 1); }));
    ASSERT_TRUE(waitForLine(aLog, [](const std::string& l) { return l == "answer " + std::to_string(Messages - 1); }));
    std::vector<int> stable;
    std::set<int> answered;
    for (const auto& l : readLines(aLog)) {
        if (startsWith(l, "stable ")) stable.push_back(std::atoi(l.c_str() + 7));
        if (startsWith(l, "answer ")) answered.insert(std::atoi(l.c_str() + 7));
    }
    ASSERT_EQ(static_cast<size_t>(Messages), stable.size());
    for (int i = 0; i < Messages; ++i) EXPECT_EQ(i, stable[i]);
    EXPECT_EQ(static_cast<size_t>(Messages), answered.size());

    // A killed: B hears the end of its source within the presence timeout.
    const std::int64_t killedAt = monotonicNs();
    ASSERT_TRUE(a->kill());
    std::string eos;
    ASSERT_TRUE(waitForLine(b2Log, [&](const std::string& l) { return startsWith(l, "eos ") && (eos = l, true); }));
    const std::int64_t afterMs = (std::stoll(eos.substr(4)) - killedAt) / 1000000;
    EXPECT_LE(afterMs, PresenceMs);
    std::printf("EOS %lld ms after the kill (presence timeout %d ms)\n", static_cast<long long>(afterMs), PresenceMs);
}

// A gone as well before B starts again: B's registration is found in the
// store, and the source of what comes again ends when it is not heard.
TEST_F(NatsRestart, UnreleasedMessagesComeAgainWhenTheirSourceIsGone)
{
    ASSERT_TRUE(waitForLine(aLog, [](const std::string& l) { return l == "stable " + std::to_string(Messages - 1); }));
    ASSERT_TRUE(a->kill());
    Child b2(std::string("receiver"), server.url(), b2Log);
    ASSERT_TRUE(waitForLine(b2Log, [](const std::string& l) { return startsWith(l, "eos "); }));
    EXPECT_GE(secondLife(), 0);
    const auto second = readLines(b2Log);
    EXPECT_TRUE(startsWith(second.back(), "eos ")) << "the end comes after the last message";
}

}
