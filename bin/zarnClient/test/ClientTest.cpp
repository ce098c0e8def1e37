// The client against a fake engine on the in-process bus: when it is done,
// what it prints, and its start failures.
#include "FakeEngine.h"

#include <zarnClient/Client.h>

#include <lbm/lbm_test.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace zarnclient;
using zarnclienttest::FakeEngine;
using zarnclienttest::Script;

// An orders file for one test, removed after it.
class OrdersFile {
public:
    explicit OrdersFile(const std::string& text)
        : _path(::testing::TempDir() + "zarnclient-orders-" + std::to_string(::getpid()) + "-"
                + std::to_string(_serial++) + ".txt")
    {
        std::ofstream(_path) << text;
    }
    ~OrdersFile() { std::remove(_path.c_str()); }
    const std::string& path() const noexcept { return _path; }

private:
    static inline int _serial = 0;
    std::string _path;
};

struct Printed {
    std::mutex mutex;
    std::vector<std::string> lines;
    Client::Sink sink()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        };
    }
    // The OrdStatus of each line, in order.
    std::vector<std::string> statuses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            const size_t at = (";" + l).find(";39=");
            out.push_back(at == std::string::npos ? "?" : l.substr(at + 3, l.find(';', at + 3) - at - 3));
        }
        return out;
    }
};

Options options(const std::string& file, std::chrono::milliseconds timeout)
{
    Options o;
    o.ordersFile = file;
    o.requestTopic = "zarnclient/test/REQ";
    o.replyTopic = "zarnclient/test/RSP";
    o.timeout = timeout;
    return o;
}

TEST(Client, EndsOnceEveryOrderHasItsLastReport)
{
    struct Case {
        const char* name;
        const char* orders;
        Script script;
        std::vector<std::string> statuses; // of the printed reports, in order
    };
    const Case cases[] = {
        {"filled", "35=D;11=a;55=IBM\n", {{'D', {{"8", "0"}, {"8", "2"}}}}, {"0", "2"}},
        {"immediate-or-cancel remainder cancelled", "35=D;11=a;59=3\n", {{'D', {{"8", "0"}, {"8", "4"}}}}, {"0", "4"}},
        {"rejected", "35=D;11=a\n", {{'D', {{"8", "8"}}}}, {"8"}},
        {"replaced, then cancelled",
         "35=D;11=a\n35=G;11=a2;41=a\n35=F;11=a3;41=a2\n",
         {{'D', {{"8", "0"}}}, {'G', {{"8", "5"}}}, {'F', {{"8", "4"}}}},
         {"0", "5", "4"}},
        // The fill makes the order final, but its cancel still waits for
        // its answer.
        {"filled, then its cancel rejected",
         "35=D;11=a\n35=F;11=a2;41=a\n",
         {{'D', {{"8", "0"}, {"8", "2"}}}, {'F', {{"9", "8"}}}},
         {"0", "2", "8"}},
        {"two orders crossing",
         "35=D;11=b;54=1\n35=D;11=s;54=2\n",
         {{'D', {{"8", "0"}, {"8", "2"}}}},
         {"0", "2", "0", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrdersFile file(c.orders);
        const Options o = options(file.path(), std::chrono::seconds(30));
        FakeEngine engine(o.requestTopic, o.replyTopic, c.script);
        ASSERT_TRUE(engine.ready()) << lbm_errmsg();
        Printed printed;
        Client client(o, printed.sink());
        std::string error;
        ASSERT_TRUE(client.start(error)) << error;
        EXPECT_TRUE(client.wait()) << ::testing::PrintToString(client.waiting());
        client.stop();
        EXPECT_TRUE(client.done());
        EXPECT_EQ(printed.statuses(), c.statuses);
        EXPECT_EQ(client.reportsSeen(), c.statuses.size());
        EXPECT_EQ(client.requestsSent(), engine.returnAddresses().size());
        for (const std::string& a : engine.returnAddresses()) EXPECT_EQ(a, o.replyTopic);
        for (const std::string& l : printed.lines) EXPECT_EQ(l.back(), '\n');
    }
}

TEST(Client, SendsNothingUntilARequestReceiverIsThereAndGivesUpAtTheTimeout)
{
    const OrdersFile file("35=D;11=a\n");
    const Options o = options(file.path(), std::chrono::milliseconds(300));
    Printed printed;
    Client client(o, printed.sink());
    std::string error;
    EXPECT_FALSE(client.start(error));
    EXPECT_EQ(client.failure(), Client::Failure::NoReceiver);
    EXPECT_EQ(error, "no receiver of " + o.requestTopic + " within the time-out");
    EXPECT_EQ(client.requestsSent(), 0u);
}

// Asked for two receivers of the request topic, one is not enough.
TEST(Client, WaitsForAsManyReceiversAsAskedFor)
{
    const OrdersFile file("35=D;11=a\n");
    Options o = options(file.path(), std::chrono::milliseconds(300));
    o.receivers = 2;
    FakeEngine engine(o.requestTopic, o.replyTopic, {{'D', {{"8", "0"}}}});
    Printed printed;
    Client client(o, printed.sink());
    std::string error;
    EXPECT_FALSE(client.start(error));
    EXPECT_EQ(client.failure(), Client::Failure::NoReceiver);
    EXPECT_EQ(client.requestsSent(), 0u);
}

TEST(Client, TimesOutOnAnOrderLeftInTheBook)
{
    const OrdersFile file("35=D;11=a\n35=D;11=b\n");
    const Options o = options(file.path(), std::chrono::milliseconds(300));
    // Every order is acknowledged and none ends.
    FakeEngine engine(o.requestTopic, o.replyTopic, {{'D', {{"8", "0"}}}});
    ASSERT_TRUE(engine.ready()) << lbm_errmsg();
    Printed printed;
    Client client(o, printed.sink());
    std::string error;
    ASSERT_TRUE(client.start(error)) << error;
    EXPECT_FALSE(client.wait());
    client.stop();
    const std::vector<std::string> waiting = client.waiting();
    ASSERT_EQ(waiting.size(), 2u) << ::testing::PrintToString(waiting);
    EXPECT_NE(waiting[0].find("(line 1): no final state"), std::string::npos) << waiting[0];
    EXPECT_NE(waiting[1].find("(line 2): no final state"), std::string::npos) << waiting[1];
    EXPECT_EQ(printed.statuses(), (std::vector<std::string>{"0", "0"}));
}

TEST(Client, StartFailures)
{
    const OrdersFile good("35=D;11=a\n");
    const OrdersFile bad("35=D;11=a\n35=X\n");
    struct Case {
        const char* name;
        std::string file;
        const char* failCall; // made to fail once; null: none
        Client::Failure failure;
        std::string error;
    };
    const Case cases[] = {
        {"no orders file", "/nonexistent/orders.txt", nullptr, Client::Failure::Orders,
         "cannot read the orders file /nonexistent/orders.txt"},
        {"bad line", bad.path(), nullptr, Client::Failure::Orders, bad.path() + ": line 2: MsgType(35) must be D, F or G"},
        {"bus", good.path(), "lbm_context_create", Client::Failure::Bus, "cannot open the bus: injected"},
        {"reply topic", good.path(), "lbm_rcv_create", Client::Failure::Bus, "cannot receive on zarnclient/test/RSP: injected"},
        {"request topic", good.path(), "lbm_src_create", Client::Failure::Bus,
         "cannot publish on zarnclient/test/REQ: injected"},
        {"send", good.path(), "lbm_src_send", Client::Failure::Bus, "the request of line 1 was not sent: injected"},
    };
    // A receiver of the requests, so that the client goes as far as sending.
    const Options o = options(good.path(), std::chrono::seconds(1));
    FakeEngine engine(o.requestTopic, o.replyTopic, {});
    ASSERT_TRUE(engine.ready()) << lbm_errmsg();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failCall) lbm_test_fail_next(c.failCall, 1, LBM_EINVAL, "injected");
        Printed printed;
        Client client(options(c.file, std::chrono::seconds(1)), printed.sink());
        std::string error;
        EXPECT_FALSE(client.start(error));
        lbm_test_fail_clear();
        EXPECT_EQ(client.failure(), c.failure);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(client.requestsSent(), 0u);
    }
}

}
