// The zarnClient program as a child process, meeting a fake engine of this
// process over a nats-server that the test starts: its output and exit
// codes, the time-out included.
#include "FakeEngine.h"

#include <lbm/test-support/NatsServer.h>

#include <ZV/utility/core/test-support/ChildProcess.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kre::utility::testsupport::ChildProcess;
using zarnclienttest::FakeEngine;

class ZarnClient : public ChildProcess {
public:
    explicit ZarnClient(const std::vector<std::string>& args) : ChildProcess(ZARNCLIENT_PROGRAM, args) {}
};

class ZarnClientProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_server.running()) << _server.log();
        std::ofstream(_orders) << "# one order filled, one left resting\n"
                                  "35=D;11=f;55=IBM;54=1;38=100\n"
                                  "35=D;11=r;55=IBM;54=2;38=100;44=99\n";
    }
    void TearDown() override { std::remove(_orders.c_str()); }

    const std::string& url() const { return _server.url(); }
    const std::string& orders() const { return _orders; }

private:
    lbm::testing::NatsServer _server;
    const std::string _orders = ::testing::TempDir() + "zarnclient-proc-" + std::to_string(::getpid()) + ".txt";
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    return out;
}

TEST_F(ZarnClientProcess, PrintsEveryReportAndEndsOnTheLastOrOnTheTimeout)
{
    struct Case {
        const char* name;
        zarnclienttest::Script script;
        std::vector<std::string> timeout;
        size_t reports;
        int exit;
        std::vector<std::string> errTail; // the lines after the summary, order ids cut off
    };
    const Case cases[] = {
        {"every order ends", {{'D', {{"8", "0"}, {"8", "2"}}}}, {"--timeout", "30"}, 4, 0, {}},
        {"one order never ends",
         {{'D', {{"8", "0"}}}},
         {"--timeout", "0.5"},
         2,
         3,
         {"zarnClient: timed out after 500 ms, still waiting for:", "(line 2): no final state",
          "(line 3): no final state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string request = "zarnclient.proc.REQ", reply = "zarnclient.proc.RSP";
        FakeEngine engine(request, reply, c.script, url());
        ASSERT_TRUE(engine.ready()) << lbm_errmsg();
        std::vector<std::string> args{"-f", orders(), "-t", request, "-r", reply, "--nats", url()};
        args.insert(args.end(), c.timeout.begin(), c.timeout.end());
        ZarnClient client(args);
        ASSERT_TRUE(client.started());
        const std::vector<std::string> out = lines(client.outRest());
        const std::vector<std::string> err = lines(client.errRest());
        EXPECT_EQ(client.wait(), c.exit);
        ASSERT_EQ(out.size(), c.reports) << ::testing::PrintToString(out);
        for (const std::string& l : out) {
            EXPECT_NE(l.find("35=8;"), std::string::npos) << l;
            EXPECT_NE(l.find("11="), std::string::npos) << l;
        }
        // The summary, then the round trips (every request is answered).
        ASSERT_EQ(err.size(), 2 + c.errTail.size()) << ::testing::PrintToString(err);
        EXPECT_EQ(err[0], "zarnClient: 2 requests sent on " + request + ", " + std::to_string(c.reports)
                              + " reports on " + reply);
        EXPECT_EQ(err[1].rfind("zarnClient: round trip p50 ", 0), 0u) << err[1];
        EXPECT_NE(err[1].find(" us, p99 "), std::string::npos) << err[1];
        EXPECT_NE(err[1].find(" 2 requests in "), std::string::npos) << err[1];
        for (size_t i = 0; i < c.errTail.size(); ++i) {
            const std::string& l = err[2 + i];
            EXPECT_EQ(l.substr(l.size() - std::min(l.size(), c.errTail[i].size())), c.errTail[i]) << l;
        }
        EXPECT_EQ(engine.returnAddresses(), std::vector<std::string>(2, reply));
    }
}

TEST_F(ZarnClientProcess, RefusesWhatItCannotRun)
{
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* firstErr;
    };
    const Case cases[] = {
        {{"-t", "a", "-r", "b"}, 2, "zarnClient: option -f is missing"},
        {{"-f", orders(), "-t", "a", "-r", "b", "--timeout", "0"}, 2,
         "zarnClient: --timeout: not a number of seconds above zero: 0"},
        {{"-f", orders(), "-t", "a", "-r", "b", "--nats-prefix", "p"}, 2, "zarnClient: --nats-prefix needs --nats"},
        {{"-f", "/nonexistent/orders", "-t", "a", "-r", "b"}, 2,
         "zarnClient: cannot read the orders file /nonexistent/orders"},
        {{"-f", orders(), "-t", "a", "-r", "b", "--nats", "nats://127.0.0.1:1"}, 1,
         "zarnClient: cannot reach the bus at nats://127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ZarnClient client(c.args);
        ASSERT_TRUE(client.started());
        std::string first;
        ASSERT_TRUE(client.errLine(first));
        EXPECT_EQ(first.substr(0, std::string(c.firstErr).size()), c.firstErr);
        client.errRest();
        EXPECT_EQ(client.wait(), c.exit);
    }
}

}
