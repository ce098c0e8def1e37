// The router's commands: connections, limits, status and routing tests.
#include "RouterTestSupport.h"

#include <atomic>
#include <thread>

namespace kre::router::vumo::test {
namespace {

class RouterCommands : public RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        ASSERT_TRUE(init("<ZuvEvozor><Subscriptions>"
                         "<Subscription connection=\"A\" criteria=\"35=D\"/><Subscription connection=\"B\" criteria=\"35=D\"/>"
                         "</Subscriptions><Modifications>"
                         "<Modification connection=\"A\" direction=\"in\" set=\"1=in\"/>"
                         "<Modification connection=\"B\" direction=\"out\" set=\"58=out\"/>"
                         "</Modifications></ZuvEvozor>",
                         "<FixRtrTestLine name=\"A\"/><FixRtrTestLine name=\"B\"/><FixSession name=\"S\"/>"));
    }
};

TEST_F(RouterCommands, NineCommandsRouterOnesFirst)
{
    EXPECT_EQ(_admin->order(),
              (std::vector<std::string>{"check_msg_route", "test_subscriptions", "test_modifications", "disable_conn",
                                        "enable_conn", "offline_conn", "setLoggingOnConn", "setPmapLimitOnConnInMB",
                                        "setPmapLimitOnAllConnInMB"}));
    EXPECT_EQ(_admin->usage("setPmapLimitOnConnInMB"), "setPmapLimitOnConnInMB <connName> <MemLimitInMB>");
}

TEST_F(RouterCommands, ConnectionCommandsCheckTheirArgumentCount)
{
    const struct {
        const char* command;
        QVAdminCommandArgList a;
        std::string reply;
    } cases[] = {
        {"disable_conn", args({}), "Usage: disable_conn connName; Prevent connection establishment at startup\n"},
        {"disable_conn", args({"A", "B"}), "Usage: disable_conn connName; Prevent connection establishment at startup\n"},
        {"enable_conn", args({}), "Usage: enable_conn connName; Allow connection establishment at startup\n"},
        {"offline_conn", args({}), "Usage: offline_conn connName; Reduce memory footprints of a connection\n"},
        {"setLoggingOnConn", args({"A"}),
         "Usage: setLoggingOnConn [DisableOutgoing|DisableIncoming|DisableLogging|EnableLogging] [connName]"},
        {"setPmapLimitOnConnInMB", args({"A"}), "setPmapLimitOnConnInMB <connName> <MemLimitInMB>"},
        {"setPmapLimitOnAllConnInMB", args({"1", "2"}), "setPmapLimitOnAllConnInMB <MemLimitInMB>"},
        {"disable_conn", args({"A"}), "Connection A will not be established at startup"},
        {"enable_conn", args({"X"}), "Unknown connection X"},
        {"setLoggingOnConn", args({"DisableIncoming", "A"}), "Logging on A: incoming off, outgoing on"},
        {"setLoggingOnConn", args({"Sometimes", "A"}), "Unknown logging action Sometimes"},
        {"offline_conn", args({"S"}), "Connection S is offline"},
    };
    for (const auto& c : cases) EXPECT_EQ(_admin->run(c.command, c.a), c.reply) << c.command;
}

TEST_F(RouterCommands, PmapLimitMustBePositive)
{
    const char* const NotPositive = "Failed to set Limit. MemLimit can only be a positive value";
    for (const char* bad : {"0", "-5", "abc", "128MB", "99999999999"})
        EXPECT_EQ(run("setPmapLimitOnConnInMB", {"A", bad}), NotPositive) << bad;
    EXPECT_EQ(run("setPmapLimitOnAllConnInMB", {"0"}), NotPositive);
    EXPECT_EQ(line("A")->pmapLimitMB(), 64u);
    EXPECT_EQ(run("setPmapLimitOnConnInMB", {"A", " 128 "}), "Limit successfuly Set");
    EXPECT_EQ(line("A")->pmapLimitMB(), 128u);
    EXPECT_EQ(run("setPmapLimitOnConnInMB", {"X", "128"}), "Failed to set Limit. Unknown connection X");
    EXPECT_EQ(run("setPmapLimitOnAllConnInMB", {"256"}), "Limit successfuly Set");
    EXPECT_EQ(line("B")->pmapLimitMB(), 256u);
}

TEST_F(RouterCommands, StatusForms)
{
    const std::string whole = router().statusAdmin("status", args({})).std();
    EXPECT_EQ(whole.rfind("ZuvEvozor Mode: Resource\nAlertThreshold: 5000\n\n", 0), 0u);
    EXPECT_NE(whole.find("Connections: 3\n"), std::string::npos);
    EXPECT_EQ(router().statusAdmin("status", args({"A", "B", "C"})).std(), whole);
    EXPECT_NE(router().statusAdmin("status", args({"--details"})).std().find("address=test:A"), std::string::npos);
    EXPECT_EQ(router().statusAdmin("rstat", args({"X"})).std(), "Usage: rstat [connName] [--details]\n");
    EXPECT_EQ(router().statusAdmin("rstat", args({"A", "-d"})).std(), "Usage: rstat [connName] [--details]\n");
    const std::string one = router().statusAdmin("rstat", args({"A"})).std();
    EXPECT_EQ(one.rfind("A [FixRtrTestLine] DOWN\n", 0), 0u);
    EXPECT_NE(router().statusAdmin("rstat", args({"A", "--details"})).std().find("address=test:A"), std::string::npos);
}

TEST_F(RouterCommands, CheckMessageRoute)
{
    EXPECT_EQ(run("check_msg_route", {"x"}), "Usage: check_msg_route [sender_name|transient] fixmsg\n");
    EXPECT_EQ(run("check_msg_route", {"X", "35=D;"}), "Unknown connection X\n");
    EXPECT_EQ(run("check_msg_route", {"A", "35=D;55=IBM"}),
              "Original fixmsg from {A}: 35=D;55=IBM;\n\n"
              "modified to: 35=D;55=IBM;1=in;\n\n"
              "Recipient #1: B\n"
              "  message: 35=D;55=IBM;1=in;58=out;\n\n"
              "Total of 1 recipients.\n");
    EXPECT_EQ(run("check_msg_route", {"transient", "35=F;"}),
              "Original fixmsg from {transient}: 35=F;\n\n(not modified)\nTotal of 0 recipients.\n");
    EXPECT_TRUE(line("B")->sent().empty()) << "nothing is sent";
}

TEST_F(RouterCommands, TestSubscriptionsAndModifications)
{
    EXPECT_EQ(run("test_subscriptions", {}), "Usage: test_subscriptions [recipient] fixmsg\n");
    EXPECT_EQ(run("test_subscriptions", {"35=D;"}), "Matching subscriptions: 2\n  A\n  B\n");
    EXPECT_EQ(run("test_subscriptions", {"B", "35=F;"}), "Subscription of {B} does not match\n");
    EXPECT_EQ(run("test_modifications", {"IN", "A", "35=D;"}), "Usage: test_modifications in|out connName fixmsg\n");
    EXPECT_EQ(run("test_modifications", {"in", "A", "35=D;"}), "Inbound rules of {A}: 35=D; -> 35=D;1=in;\n");
    EXPECT_EQ(run("test_modifications", {"out", "A", "35=D;"}), "Outbound rules of {A}: none\n");
}

// Status, routing, mark-down and connections added at run time, all at
// once: every reader of the connection table holds the router's lock.
TEST_F(RouterCommands, ConcurrencyStatusRoutingAndAddedConnections)
{
    std::atomic<bool> done{false};
    std::atomic<int> running{0};
    std::vector<std::thread> readers;
    const auto reader = [&](auto work) {
        readers.emplace_back([&, work] {
            work();
            running.fetch_add(1);
            while (!done.load()) work();
        });
    };
    reader([&] { router().statusAdmin("status", args({"--details"})); });
    reader([&] { router().sendMessage("S", fix("35=D;")); });
    reader([&] {
        RWCString report;
        router().clientNotificationCallback(false, "", report);
    });
    reader([&] { router().handleSpecificEvent(kre::app::proc::HeartbeatEvent()); });
    reader([&] {
        ConnectionSet names;
        router().getConnections(names);
    });
    while (running.load() < 5) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "N" + std::to_string(i);
        EXPECT_EQ(router().addConnection("FixRtrTestLine", block("<FixRtrTestLine name=\"" + name + "\"/>")), name);
    }
    done.store(true);
    for (auto& t : readers) t.join();
    EXPECT_TRUE(router().connectionExists("N199"));
}

} // namespace
} // namespace kre::router::vumo::test
