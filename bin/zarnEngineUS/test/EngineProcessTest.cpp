// The engine's program as a child process on the sample configuration: in
// one process with the sample client inside it, and over a nats-server of
// the test's own with bin/zarnClient as another process; its start-up log,
// its exit codes, and a soak at a steady rate.
#include <ZV/utility/core/test-support/ChildProcess.h>
#include <lbm/test-support/NatsServer.h>
#include <oom/BusTransport.h>
#include <zarnEngineUS/test-support/EngineProcess.h>
#include <zarnEngineUS/test-support/SampleConfig.h>
#include <zarnEngineUS/test-support/TwoHandlerConfig.h>

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The requests the order-state service holds unanswered in both buckets:
// pending new, replace and cancel orders, by its own answers to queries.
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
        for (const char* bucket : {"AtoM", "NtoZ"}) {
            const kre::oom::RecoveryResult r =
                client.recover(RWCString(std::string("prod/us/zarn/1/oms/REC/") + bucket), nullptr, 10000);
            for (const auto& o : r.orders) {
                counts[0] += o.state().isPendingNew() ? 1 : 0;
                counts[1] += o.state().isPendingReplace() ? 1 : 0;
                counts[2] += o.state().isPendingCancel() ? 1 : 0;
            }
        }
    }
    lbm_context_delete(ctx);
    return counts;
}

using zarnengine::testsupport::Bucket;
using zarnengine::testsupport::Symbol;

std::string price(const char* base, double delta)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", std::stod(base) + delta);
    return text;
}

// config/orders.txt (seven requests, eleven reports a pass) in a symbol:
// its IBM prices moved to the symbol's quote.
std::string flowOrders(const Symbol& s)
{
    std::string text = readFile(SourceDir + "/config/orders.txt");
    const std::string market = std::string(s.tick) + "." + s.exchange;
    text = replaced(text, "55=IBM;7319=IBM.N", std::string("55=") + s.tick + ";7319=" + market);
    for (const auto& [from, to] : {std::pair{"150.10", price(s.ask, 0)}, std::pair{"150.00", price(s.bid, 0)},
                                   std::pair{"149.00", price(s.bid, -1)}, std::pair{"151.00", price(s.bid, 1)}})
        text = replaced(text, std::string("44=") + from, "44=" + to);
    return text;
}

// A buy of 500 that a sell of 200 fills in part, and after the restart a
// sell of 800 (cancelled right after) that the buy's remaining 300 fill.
std::string restingOrders(const Symbol& s)
{
    const std::string order = std::string(";55=") + s.tick + ";7319=" + s.tick + "." + s.exchange;
    return "35=D;11=R1" + order + ";54=1;38=500;40=2;44=" + s.ask + ";59=0;47=A;10197=TNL000000011\n" +
           "35=D;11=R2" + order + ";54=2;38=200;40=2;44=" + s.bid + ";59=0;47=A;10197=TNL000000012\n";
}
std::string contraOrders(const Symbol& s)
{
    const std::string order = std::string(";55=") + s.tick + ";7319=" + s.tick + "." + s.exchange;
    return "35=D;11=C1" + order + ";54=2;38=800;40=2;44=" + s.bid + ";59=0;47=A;10197=TNL000000013\n" +
           "35=F;11=C1C;41=C1" + order + ";54=2;38=800\n";
}

struct Fills {
    double sum = 0, cum = 0; // LastQty added up, the last CumQty
};
// The fills of each order, by the value of `tag` (10914 OrderUUId, 11 ClOrdID).
std::map<std::string, Fills> fillsOf(const std::vector<std::string>& reports, const std::string& tag)
{
    std::map<std::string, Fills> fills;
    for (const std::string& r : reports) {
        const std::string exec = fieldOf(r, "150");
        if (exec != "1" && exec != "2") continue;
        Fills& f = fills[fieldOf(r, tag)];
        f.sum += std::stod(fieldOf(r, "32"));
        f.cum = std::stod(fieldOf(r, "14"));
    }
    return fills;
}

// The reports a client sees of its own orders, those whose ClOrdID begins
// with one of `leads`: every client of a bucket hears the bucket's whole
// reply topic.
std::vector<std::string> reportsOf(Program& p, const std::vector<std::string>& leads)
{
    std::vector<std::string> own;
    for (const std::string& r : p.out())
        if (std::any_of(leads.begin(), leads.end(), [&](const std::string& l) { return fieldOf(r, "11").rfind(l, 0) == 0; }))
            own.push_back(r);
    return own;
}

bool hasReport(Program& p, const std::string& clOrdId, const std::string& execType)
{
    for (int i = 0; i < 6000; ++i) {
        for (const std::string& r : p.out())
            if (fieldOf(r, "11") == clOrdId && fieldOf(r, "150") == execType) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A report more than the flow's: the order, request and kind it repeats.
std::string repeated(const std::vector<std::string>& reports)
{
    std::map<std::string, std::vector<std::string>> seen;
    for (const std::string& r : reports)
        seen[fieldOf(r, "10914") + " 11=" + fieldOf(r, "11") + " 150=" + fieldOf(r, "150") + " 39=" + fieldOf(r, "39")]
            .push_back(r);
    std::string twice;
    for (const auto& [key, all] : seen)
        if (all.size() > 1)
            for (const std::string& r : all) twice += r + "\n";
    return twice;
}

// The engine with two handlers is killed in the middle of the flows of both
// buckets (or stopped first, until new, replace and cancel requests wait at
// the service, then killed) and started again beside the same order-state
// service. Both handlers recover; every request the clients sent is
// answered and every order of the flows ends, each pending request once;
// the clients, which outlive the engine, see no ExecID twice. A resting
// order filled in part before the kill is back with its remaining quantity.
void killAndStartAgain(EngineOverNats& t, bool stopFirst, const std::string& url, const Folder& folder)
{
    using zarnengine::testsupport::TwoHandlerSymbols;
    struct Side {
        const Bucket& bucket;
        const Symbol &flow, &rest;
        std::unique_ptr<Program> flowClient, restClient, contraClient;
    };
    Side sides[] = {{zarnengine::testsupport::AtoM, TwoHandlerSymbols[0], TwoHandlerSymbols[1], {}, {}, {}},
                    {zarnengine::testsupport::NtoZ, TwoHandlerSymbols[2], TwoHandlerSymbols[3], {}, {}, {}}};
    const auto client = [&](const Side& side, const std::string& name, const std::string& orders,
                            std::vector<std::string> more) {
        std::vector<std::string> args = {"-f",     folder.write(side.bucket.name + "-" + name + ".txt", orders),
                                         "-t",     side.bucket.request,
                                         "-r",     side.bucket.reply,
                                         "--nats", url,
                                         "--nats-prefix", "zarn.us",
                                         "--stores", "zarnreq",
                                         "--timeout", "120"};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<Program>(ZARNCLIENT_PROGRAM, args, folder);
    };
    const std::string config = zarnengine::testsupport::twoHandlerConfig(folder, url, true);
    const auto service = t.startService();
    auto engine = std::make_unique<Program>(engineProgram(), std::vector<std::string>{config}, folder);
    // Orders cross once the market has opened.
    ASSERT_TRUE(engine->waitForErr("received MarketOpenTimer timer event")) << engine->errText();
    for (Side& s : sides) s.restClient = client(s, "rest", restingOrders(s.rest), {});
    for (Side& s : sides) {
        ASSERT_TRUE(hasReport(*s.restClient, "R1", "1")) << s.restClient->errText() << engine->errText();
        ASSERT_TRUE(hasReport(*s.restClient, "R2", "2")) << s.restClient->errText();
    }
    for (Side& s : sides)
        s.flowClient = client(s, "flow", flowOrders(s.flow), {"--rate", "2000", "--repeat", "200", "--receivers", "2"});
    for (Side& s : sides) {
        for (int i = 0; i < 6000 && s.flowClient->out().size() < 500; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_GE(s.flowClient->out().size(), 500u) << s.flowClient->errText() << engine->errText();
    }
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
    std::vector<size_t> before;
    for (Side& s : sides) before.push_back(s.flowClient->out().size());
    engine = std::make_unique<Program>(engineProgram(), std::vector<std::string>{config}, folder);
    for (const char* id : {"0", "1"})
        ASSERT_TRUE(engine->waitForErr(std::string(" HandlerID=") + id + "; recovered fully. Starting up now"))
            << engine->errText();
    ASSERT_TRUE(engine->waitForErr("received MarketOpenTimer timer event")) << engine->errText();
    for (Side& s : sides) s.contraClient = client(s, "contra", contraOrders(s.rest), {});

    for (size_t i = 0; i < 2; ++i) {
        Side& s = sides[i];
        SCOPED_TRACE(s.bucket.name);
        // Crosses made just before the kill whose reports never left may
        // pair up otherwise after the restart (rebuilt orders book before
        // pending requests re-run), so a flow order can end resting: the
        // flow's client may time out on orders without a final state, never
        // on a request without its answer.
        const int flowCode = s.flowClient->wait();
        EXPECT_TRUE(flowCode == 0 || (flowCode == 3 && find(s.flowClient->err(), " not answered") == std::string::npos))
            << flowCode << s.flowClient->errText() << engine->errText();
        for (Program* p : {s.restClient.get(), s.contraClient.get()})
            EXPECT_EQ(p->wait(), 0) << p->errText() << engine->errText();
        for (Program* p : {s.flowClient.get(), s.restClient.get(), s.contraClient.get()})
            EXPECT_EQ(find(p->err(), "repeated an earlier ExecID"), std::string::npos) << p->errText();
        EXPECT_GT(s.flowClient->out().size(), before[i]);
        EXPECT_NE(find(s.flowClient->err(), "zarnClient: 1400 requests sent"), std::string::npos)
            << s.flowClient->errText();
        // Each request answered once (fills apart, which a different pairing
        // may split), and every order's fills add up to its CumQty.
        const std::vector<std::string> reports = reportsOf(*s.flowClient, {"B", "S"});
        std::map<std::string, size_t> answers;
        for (const std::string& r : reports) {
            const std::string exec = fieldOf(r, "150");
            if (exec != "1" && exec != "2") ++answers[fieldOf(r, "10914") + " 11=" + fieldOf(r, "11") + " 150=" + exec];
        }
        for (const auto& [answer, count] : answers) EXPECT_EQ(count, 1u) << answer << "\n" << repeated(reports);
        const std::map<std::string, Fills> fills = fillsOf(reports, "10914");
        EXPECT_LE(fills.size(), 200u * 4);
        for (const auto& [uuid, f] : fills) EXPECT_EQ(f.sum, f.cum) << uuid;
        // The resting buy came back with 300 of its 500: the contra sell of
        // 800 is filled exactly that, the buy then whole.
        const std::vector<std::string> restReports = reportsOf(*s.restClient, {"R"});
        const std::vector<std::string> contraReports = reportsOf(*s.contraClient, {"C"});
        const std::map<std::string, Fills> rest = fillsOf(restReports, "11");
        const std::map<std::string, Fills> contra = fillsOf(contraReports, "11");
        ASSERT_EQ(rest.count("R1"), 1u) << s.restClient->errText();
        ASSERT_EQ(contra.count("C1"), 1u) << s.contraClient->errText() << engine->errText();
        EXPECT_EQ(rest.at("R1").sum, 500);
        EXPECT_EQ(rest.at("R1").cum, 500);
        EXPECT_EQ(contra.at("C1").sum, 300);
        EXPECT_EQ(contra.at("C1").cum, 300);
        EXPECT_EQ(restReports.size(), 5u) << repeated(restReports);
        EXPECT_EQ(contraReports.size(), 3u) << repeated(contraReports);
    }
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
#ifndef __SANITIZE_ADDRESS__
    // Warm after five seconds: from then on within 16 MB of that. (The
    // address sanitizer's quarantine holds freed memory back: there resident
    // memory grows by design.)
    const long warm = samples[5];
    const long highest = *std::max_element(samples.begin() + 5, samples.end());
    EXPECT_LE(highest - warm, 16 * 1024) << "resident kB at 5 s " << warm << ", highest after " << highest;
#endif
    engine.signal(SIGTERM);
    EXPECT_EQ(engine.wait(), 0) << engine.errText();
}

} // namespace
