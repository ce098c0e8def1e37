// The engine's program as a child process on the sample configuration: in
// one process with the sample client inside it, and over a nats-server of
// the test's own with bin/zarnClient as another process; its start-up log,
// its exit codes, and a soak at a steady rate.
#include <ZV/utility/core/test-support/ChildProcess.h>
#include <lbm/test-support/NatsServer.h>
#include <oom/BusTransport.h>
#include <zarnEngineUS/test-support/EngineProcess.h>
#include <zarnEngineUS/test-support/SampleConfig.h>

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <array>
#include <map>
#include <thread>
#include <vector>

namespace {

using kre::utility::testsupport::ChildProcess;
using namespace std::chrono_literals;
using zarnengine::testsupport::fieldOf;
using zarnengine::testsupport::find;
using zarnengine::testsupport::Folder;
using zarnengine::testsupport::Program;

using zarnengine::testsupport::SourceDir;
const std::string RequestTopic = "prod/us/zarn/1/oms/REQ/AtoM";
const std::string ReplyTopic = "prod/us/oms/1/zarn/RSP/AtoM";

using zarnengine::testsupport::readFile;

// Every occurrence of `from` in `text` replaced; at least one must be there.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    EXPECT_NE(zarnengine::testsupport::replaceAll(text, from, to), 0u) << from;
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The sample over NATS, aimed at this server: the application and bus files.
std::string natsConfig(const Folder& folder, const std::string& url, const std::string& busChanges = std::string())
{
    std::string bus = replaced(readFile(SourceDir + "/config/bus-nats.xml"), "nats://127.0.0.1:4222", url);
    if (!busChanges.empty()) bus = busChanges;
    const std::string busFile = folder.write("bus.xml", bus);
    return folder.write("zarnEngine.xml", replaced(readFile(SourceDir + "/config/zarnEngine-nats.xml"),
                                                   "config/bus-nats.xml", busFile));
}

std::string engineProgram() { return ZARN_ENGINE_PROGRAM; }

TEST(EngineProcess, EmbeddedSampleAnswersEveryOrderPrintsTheReportsAndStopsWithExitZero)
{
    Folder folder;
    Program engine(engineProgram(), {"config/zarnEngine.xml"}, folder);
    ASSERT_EQ(engine.wait(), 0) << engine.errText();
    const std::vector<std::string> log = engine.err();
    const std::string all = engine.errText();

    // Start-up: the sources, then (filter data in, recovery run) the receiver.
    const size_t outbound = find(log, " Started outbound FIX traffic for handlerInstance {0}");
    const size_t following = find(log, " Started following topics : ");
    const size_t started = find(log, " SUCCESS: Started handler<0>");
    const size_t recovery = find(log, " Starting recovery for handler {0}");
    const size_t receiver = find(log, "Starting receiver for " + RequestTopic);
    ASSERT_NE(outbound, std::string::npos) << all;
    ASSERT_NE(following, std::string::npos) << all;
    EXPECT_LT(outbound, following);
    EXPECT_LT(following, started);
    EXPECT_NE(find(log, ReplyTopic, following), std::string::npos) << all;
    ASSERT_NE(recovery, std::string::npos) << all;
    ASSERT_NE(receiver, std::string::npos) << all;
    // The handler's thread may open the gate before the start's last line
    // is written: only the receiver's place after recovery is fixed.
    EXPECT_NE(started, std::string::npos) << all;
    EXPECT_LT(recovery, receiver);
    EXPECT_NE(find(log, "received UnsuspendTimer timer event"), std::string::npos) << all;

    // Seven requests: acknowledgements of the five new orders, fills of the
    // crossing pairs, the replace and the cancel confirmed; every order final.
    const std::vector<std::string> reports = engine.out();
    size_t acks = 0, fills = 0, replaced = 0, cancelled = 0;
    for (const std::string& r : reports) {
        EXPECT_EQ(fieldOf(r, "35"), "8") << r;
        EXPECT_NE(fieldOf(r, "12600"), "<absent>") << r;
        const std::string execType = fieldOf(r, "150");
        acks += execType == "0";
        fills += execType == "F" || execType == "2";
        replaced += execType == "5";
        cancelled += execType == "4";
    }
    EXPECT_EQ(acks, 5u) << all;
    EXPECT_EQ(fills, 4u) << all;
    EXPECT_EQ(replaced, 1u) << all;
    EXPECT_EQ(cancelled, 1u) << all;
    EXPECT_NE(find(log, "zarnClient: 7 requests sent on " + RequestTopic), std::string::npos) << all;
    EXPECT_EQ(find(log, "timed out"), std::string::npos) << all;
    EXPECT_NE(find(log, "Application stopped"), std::string::npos) << all;
}

// The denormal switches of the process's first thread, read with ptrace
// from the running engine.
bool flushesDenormals(pid_t pid, std::string& why)
{
    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0 || ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
        why = std::string("ptrace: ") + std::strerror(errno);
        return false;
    }
    int status = 0;
    ::waitpid(pid, &status, __WALL);
    user_fpregs_struct fp{};
    const bool read = ::ptrace(PTRACE_GETFPREGS, pid, nullptr, &fp) == 0;
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    if (!read) {
        why = "PTRACE_GETFPREGS failed";
        return false;
    }
    constexpr unsigned FlushToZero = 0x8000, DenormalsAreZero = 0x0040;
    why = "mxcsr " + std::to_string(fp.mxcsr);
    return (fp.mxcsr & (FlushToZero | DenormalsAreZero)) == (FlushToZero | DenormalsAreZero);
}

class EngineOverNats : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(_server.running()) << _server.log(); }
    const std::string& url() const { return _server.url(); }
    std::vector<std::string> clientArgs(const std::string& orders) const
    {
        return {"-f", orders, "-t", RequestTopic, "-r", ReplyTopic, "--nats", url(), "--nats-prefix", "zarn.us"};
    }
    // The order-state service beside the engine, on the bus file of natsConfig.
    std::unique_ptr<Program> startService()
    {
        auto service = std::make_unique<Program>(
            ORDER_STATE_SERVICE,
            std::vector<std::string>{"--bus", _folder.path() + "/bus.xml", "--store", _folder.path() + "/order-state"},
            _folder);
        EXPECT_TRUE(service->waitForOut("orderStateService ready")) << service->errText();
        return service;
    }

    Folder _folder;

private:
    lbm::testing::NatsServer _server;
};

TEST_F(EngineOverNats, ClientInAnotherProcessGetsEveryReportAndTheEngineStopsOnSigterm)
{
    const std::string config = natsConfig(_folder, url());
    const auto service = startService();
    Program engine(engineProgram(), {config}, _folder);
    ASSERT_TRUE(engine.waitForErr("Application started")) << engine.errText();
    std::string why;
    EXPECT_TRUE(flushesDenormals(engine.pid(), why)) << why;

    std::vector<std::string> args = clientArgs("config/orders.txt");
    args.insert(args.end(), {"--timeout", "30", "--receivers", "2"});
    Program client(ZARNCLIENT_PROGRAM, args, _folder);
    EXPECT_EQ(client.wait(), 0) << client.errText() << engine.errText();
    EXPECT_EQ(client.out().size(), 11u) << client.errText();
    EXPECT_NE(find(client.err(), "zarnClient: 7 requests sent on " + RequestTopic + ", 11 reports on " + ReplyTopic),
              std::string::npos)
        << client.errText();

    engine.signal(SIGTERM);
    EXPECT_EQ(engine.wait(), 0) << engine.errText();
    EXPECT_NE(find(engine.err(), "Application stopped"), std::string::npos);
}

TEST_F(EngineOverNats, StartWithABadRequestTopicOrPoolFailsWithExitOne)
{
    struct Case {
        const char* name;
        std::string from, to, line;
    };
    const Case cases[] = {
        {"request topic that cannot be built", "requestPrefix=\"prod/us/zarn/1/oms/REQ\"", "requestPrefix=\"prod\"",
         "Topic construction failed with prefix{ prod} and bucket {AtoM"},
        {"pool count not a power of two", "poolMsgCount=\"4096\"", "poolMsgCount=\"1000\"",
         "Registering Object Pool Failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string config = natsConfig(folder, url());
        const std::string changed = replaced(readFile(config), c.from, c.to);
        std::ofstream(config) << changed;
        Program engine(engineProgram(), {config}, folder);
        EXPECT_EQ(engine.wait(), 1) << engine.errText();
        const std::vector<std::string> log = engine.err();
        const size_t fault = find(log, c.line);
        ASSERT_NE(fault, std::string::npos) << engine.errText();
        EXPECT_NE(find(log, "Application start failed: ", fault), std::string::npos) << engine.errText();
        EXPECT_EQ(find(log, "Starting receiver for "), std::string::npos) << engine.errText();
    }
}

TEST_F(EngineOverNats, SymbolWithoutFilterDataKeepsTheRequestTopicClosed)
{
    // MSFT has no filter data: the handler waits for it and opens nothing.
    std::string filter;
    for (const std::string& l : linesOf(readFile(SourceDir + "/config/filter.txt")))
        if (l.rfind("MSFT", 0) != 0) filter += l + '\n';
    const std::string filterFile = _folder.write("filter.txt", filter);
    const std::string config = natsConfig(_folder, url());
    const std::string changed = replaced(readFile(config), "config/filter.txt", filterFile);
    std::ofstream(config) << changed;
    Program engine(engineProgram(), {config}, _folder);
    ASSERT_TRUE(engine.waitForErr(" SUCCESS: Started handler<0>")) << engine.errText();
    // The handler takes the filter data queued at its start before the
    // timers that go off later: once the market has opened, IBM's data are
    // in and MSFT's never came.
    ASSERT_TRUE(engine.waitForErr("received MarketOpenTimer timer event")) << engine.errText();
    EXPECT_NE(find(engine.err(), "Received filter event [ lipl=148.25"), std::string::npos) << engine.errText();
    engine.signal(SIGTERM);
    EXPECT_EQ(engine.wait(), 0) << engine.errText();
    EXPECT_EQ(find(engine.err(), "Starting receiver for "), std::string::npos) << engine.errText();
}

// Resident memory of a process in kB.
long residentKb(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The requests the order-state service holds unanswered: pending new,
// replace and cancel orders, by its own answer to a query.
std::array<size_t, 3> pendingAtTheService(const std::string& url)
{
    lbm_context_attr_t* attr = nullptr;
    lbm_context_attr_create(&attr);
    lbm_context_attr_str_setopt(attr, "bus_transport", "nats");
    lbm_context_attr_str_setopt(attr, "nats_url", url.c_str());
    lbm_context_attr_str_setopt(attr, "nats_subject_prefix", "zarn.us");
    lbm_context_t* ctx = nullptr;
    lbm_context_create(&ctx, attr);
    lbm_context_attr_delete(attr);
    std::array<size_t, 3> counts{0, 0, 0};
    {
        kre::oom::BusTransport client(ctx, [](const std::string&) { return kre::product::Data::Ptr(); });
        const kre::oom::RecoveryResult r = client.recover(RWCString("prod/us/zarn/1/oms/REC/AtoM"), nullptr, 10000);
        for (const auto& o : r.orders) {
            counts[0] += o.state().isPendingNew() ? 1 : 0;
            counts[1] += o.state().isPendingReplace() ? 1 : 0;
            counts[2] += o.state().isPendingCancel() ? 1 : 0;
        }
    }
    lbm_context_delete(ctx);
    return counts;
}

// The engine is killed in the middle of the flow (or stopped first, until
// new, replace and cancel requests wait at the service, then killed) and
// started again beside the same order-state service. It answers every
// request the client sent and brings every order to its end, each pending
// request once; the client, which outlives it, sees no ExecID twice.
void killAndStartAgain(EngineOverNats& t, bool stopFirst, const std::string& url, const Folder& folder)
{
    const std::string config = natsConfig(folder, url);
    const auto service = t.startService();
    auto engine = std::make_unique<Program>(engineProgram(), std::vector<std::string>{config}, folder);
    ASSERT_TRUE(engine->waitForErr("Application started")) << engine->errText();
    // config/orders.txt is seven requests and eleven reports a pass.
    std::vector<std::string> args = t.clientArgs("config/orders.txt");
    args.insert(args.end(), {"--rate", "2000", "--repeat", "200", "--stores", "zarnreq", "--timeout", "120",
                             "--receivers", "2"});
    Program client(ZARNCLIENT_PROGRAM, args, folder);
    for (int i = 0; i < 6000 && client.out().size() < 500; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(client.out().size(), 500u) << client.errText() << engine->errText();
    if (stopFirst) {
        engine->signal(SIGSTOP);
        std::array<size_t, 3> pending{0, 0, 0};
        for (int i = 0; i < 200 && (pending[0] == 0 || pending[1] == 0 || pending[2] == 0); ++i) {
            std::this_thread::sleep_for(50ms);
            pending = pendingAtTheService(url);
        }
        EXPECT_TRUE(pending[0] && pending[1] && pending[2]) << pending[0] << " " << pending[1] << " " << pending[2];
    }
    engine->signal(SIGKILL);
    engine->wait();
    const size_t before = client.out().size();
    engine = std::make_unique<Program>(engineProgram(), std::vector<std::string>{config}, folder);
    EXPECT_EQ(client.wait(), 0) << client.errText() << engine->errText();
    EXPECT_GT(client.out().size(), before);
    EXPECT_NE(find(client.err(), "zarnClient: 1400 requests sent"), std::string::npos) << client.errText();
    EXPECT_EQ(find(client.err(), "repeated an earlier ExecID"), std::string::npos) << client.errText();
    // Only the reports of the flow, each once: eleven a pass; and every
    // order's fills add up to its CumQty.
    const std::vector<std::string> reports = client.out();
    EXPECT_EQ(reports.size(), 2200u) << [&] {
        // A report more than the flow's: the order, request and kind it repeats.
        std::map<std::string, std::vector<std::string>> seen;
        for (const std::string& r : reports)
            seen[fieldOf(r, "10914") + " 11=" + fieldOf(r, "11") + " 150=" + fieldOf(r, "150") + " 39=" +
                 fieldOf(r, "39")]
                .push_back(r);
        std::string twice;
        for (const auto& [key, all] : seen)
            if (all.size() > 1)
                for (const std::string& r : all) twice += r + "\n";
        return twice;
    }();
    std::map<std::string, std::pair<double, double>> fills; // OrderUUId: sum of LastQty, last CumQty
    for (const std::string& r : reports) {
        const std::string exec = fieldOf(r, "150");
        if (exec != "1" && exec != "2") continue;
        auto& f = fills[fieldOf(r, "10914")];
        f.first += std::stod(fieldOf(r, "32"));
        f.second = std::stod(fieldOf(r, "14"));
    }
    EXPECT_EQ(fills.size(), 200u * 4);
    for (const auto& [uuid, f] : fills) EXPECT_EQ(f.first, f.second) << uuid;
    const std::vector<std::string> log = engine->err();
    EXPECT_NE(find(log, "recovered fully. Starting up now"), std::string::npos) << engine->errText();
    engine->signal(SIGTERM);
    EXPECT_EQ(engine->wait(), 0) << engine->errText();
}

TEST_F(EngineOverNats, KilledMidFlowAndStartedAgainAnswersEveryRequest) { killAndStartAgain(*this, false, url(), _folder); }

TEST_F(EngineOverNats, KilledWhileStoppedWithRequestsWaitingAnswersEachOnce)
{
    killAndStartAgain(*this, true, url(), _folder);
}

// About 30 seconds at 10 000 requests a second, across processes: every
// request answered, no report twice, the engine's memory flat once warm.
TEST_F(EngineOverNats, SoakAtASteadyRateAnswersEveryRequestOnceWithFlatMemory)
{
    // The steady flow alone: no recovery, so no order-state service beside it.
    const std::string config = natsConfig(_folder, url());
    const std::string withoutRecovery =
        replaced(readFile(config), "disableRecovery=\"false\"", "disableRecovery=\"true\"");
    std::ofstream(config) << withoutRecovery;
    Program engine(engineProgram(), {config}, _folder);
    ASSERT_TRUE(engine.waitForErr("Application started")) << engine.errText();
    // config/orders.txt is seven requests: 43 000 passes are 301 000.
    std::vector<std::string> args = clientArgs("config/orders.txt");
    args.insert(args.end(),
                {"--rate", "10000", "--repeat", "43000", "--stores", "zarnreq", "--quiet", "--timeout", "90"});
    Program client(ZARNCLIENT_PROGRAM, args, _folder);
    std::vector<long> samples; // about one a second until the client's summary
    do
        samples.push_back(residentKb(engine.pid()));
    while (!client.waitForErr(" requests sent on ", 1s) && samples.size() < 120);
    const int code = client.wait();
    EXPECT_EQ(code, 0) << client.errText();
    EXPECT_NE(find(client.err(), "zarnClient: 301000 requests sent"), std::string::npos) << client.errText();
    EXPECT_EQ(find(client.err(), "repeated an earlier ExecID"), std::string::npos) << client.errText();
    ASSERT_GE(samples.size(), 20u);
    // Warm after five seconds: from then on within 16 MB of that.
    const long warm = samples[5];
    const long highest = *std::max_element(samples.begin() + 5, samples.end());
    EXPECT_LE(highest - warm, 16 * 1024) << "resident kB at 5 s " << warm << ", highest after " << highest;
    engine.signal(SIGTERM);
    EXPECT_EQ(engine.wait(), 0) << engine.errText();
}

} // namespace
