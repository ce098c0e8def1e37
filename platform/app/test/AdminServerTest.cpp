#include <app/AdminClient.h>
#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>
#include <app/base/App.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/Event.h>
#include <toolkit/QVLog.h>

#include "AdminTestSupport.h"

using namespace kre::app::core;
using namespace admintest;
using namespace std::chrono_literals;

namespace {

const char* const Loopback = "127.0.0.1";

// "echo a b" answers "echo|a|b".
std::string echoWords(const std::string& name, const QVAdminCommandArgList& args)
{
    std::string text = name;
    for (const std::string& a : args) text += "|" + a;
    return text;
}

// Waits for a condition that another thread makes true; false after 20 s.
template <class F>
bool eventually(F condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class AdminServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Event::enableDispatch();
        mgr.reset(new AdminMgrImpl);
        mgr->addAdminCommand("echo", echoWords, "Usage: echo [<word>...]", "Answers its own words");
        mgr->addAdminCommand("disp_book", QVNetAdminFunctor(), "Usage: disp_book --sym <symbol>", "Shows one book");
    }
    void TearDown() override
    {
        server.reset();
        Event::disableDispatch();
    }

    void startServer(const AdminServer::Config& config = AdminServer::Config())
    {
        server = std::make_unique<AdminServer>(mgr, config);
        ASSERT_TRUE(server->start());
        ASSERT_NE(server->port(), 0);
    }
    std::string ask(const std::string& line)
    {
        const std::optional<std::string> reply = AdminClient::request(Loopback, server->port(), line);
        EXPECT_TRUE(reply) << line;
        return reply.value_or("<no reply>");
    }
    void connect(AdminClient& client) { ASSERT_TRUE(client.connect(Loopback, server->port())) << client.error(); }

    QVScopedLogCapture log;
    TestAdminHandler answering{answerWithWords};
    AdminMgrImplPtr mgr;
    std::unique_ptr<AdminServer> server;
};

TEST_F(AdminServerTest, HelpListsUsagesAndExplainsOneCommand)
{
    startServer();
    EXPECT_EQ(ask("help"), "disp_book  Usage: disp_book --sym <symbol>\n"
                           "echo       Usage: echo [<word>...]\n"
                           "help       Usage: help [<command>]");
    EXPECT_EQ(ask("help disp_book"), "Usage: disp_book --sym <symbol>\nShows one book");
    EXPECT_EQ(ask("help xyz"), "Unknown command {xyz}; try help");
}

TEST_F(AdminServerTest, UnknownCommandIsNamed)
{
    startServer();
    EXPECT_EQ(ask("xyz a b"), "Unknown command {xyz}; try help");
}

TEST_F(AdminServerTest, FunctorCommandsGetTheirArgumentsOnOneConnection)
{
    mgr->addAdminCommand("dots", [](const std::string&, const QVAdminCommandArgList&) { return ".\n..x\n"; }, "", "");
    startServer();
    AdminClient client;
    connect(client);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"echo", "echo"},
        {R"(echo a "b c" "")", "echo|a|b c|"},
        {"  echo\tx  y \r", "echo|x|y"},
        {R"(echo "open)", "Unterminated quote in command line"},
        {"", ""},
        {"dots", ".\n..x"},
    };
    for (const auto& [line, expected] : cases) {
        std::string reply;
        ASSERT_TRUE(client.command(line, reply)) << client.error();
        EXPECT_EQ(reply, expected) << line;
    }
    // Two lines in one write get two replies, in order.
    ASSERT_TRUE(client.send("echo 1\necho 2\n"));
    std::string first, second;
    ASSERT_TRUE(client.readReply(first));
    ASSERT_TRUE(client.readReply(second));
    EXPECT_EQ(first, "echo|1");
    EXPECT_EQ(second, "echo|2");
}

TEST_F(AdminServerTest, EventCommandIsAnsweredByTheHandlerInlineOrOnItsThread)
{
    InlineDispatcher* inlineDispatcher = nullptr;
    ThreadDispatcher* threadDispatcher = nullptr;
    const std::vector<EventDispatcherPtr> kinds = {makeDispatcher(inlineDispatcher, answering),
                                                   makeDispatcher(threadDispatcher, answering)};
    for (const EventDispatcherPtr& target : kinds) {
        mgr.reset(new AdminMgrImpl);
        mgr->addAdminCommand("disp_book", QVNetAdminFunctor(), "", "");
        mgr->addEventTarget(target);
        startServer();
        EXPECT_EQ(ask(R"(disp_book --sym "BRK B")"), "disp_book|--sym|BRK B") << target->name();
    }
    EXPECT_EQ(answering.received(), 2);
}

TEST_F(AdminServerTest, EventCarriesTheCommandWithoutFunctorAndWithAFreshEscrow)
{
    TestAdminHandler inspecting([](const AdminEvent& e) {
        AdminEvent::AdminResult result = e.result();
        const std::string seen = e.alias().std() + "/" + e.name().std() + "/" + std::to_string(e.args().size()) +
                                 "/" + (e.functor().empty() ? "no functor" : "functor") + "/" +
                                 (result.redeemable() ? "closed" : "open");
        result.close(RWCString(seen));
    });
    InlineDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, inspecting));
    startServer();
    EXPECT_EQ(ask("disp_book x y"), "disp_book/disp_book/2/no functor/open");
    EXPECT_EQ(ask("disp_book"), "disp_book/disp_book/0/no functor/open");
}

TEST_F(AdminServerTest, EveryTargetReceivesTheEventAndTheFirstAnswerWins)
{
    DroppingDispatcher* dropping = nullptr;
    InlineDispatcher* answeringDispatcher = nullptr;
    mgr->addEventTarget(makeDispatcher(dropping));
    mgr->addEventTarget(makeDispatcher(answeringDispatcher, answering));
    TestAdminHandler late([](const AdminEvent& e) {
        AdminEvent::AdminResult result = e.result();
        EXPECT_FALSE(result.close("late"));
    });
    InlineDispatcher* lateDispatcher = nullptr;
    mgr->addEventTarget(makeDispatcher(lateDispatcher, late));
    startServer();
    EXPECT_EQ(ask("disp_book 1"), "disp_book|1");
    EXPECT_EQ(dropping->dropped(), 1);
    EXPECT_EQ(late.received(), 1);
}

TEST_F(AdminServerTest, NobodyAnsweringTimesOutAndTheConnectionGoesOn)
{
    DroppingDispatcher* dropping = nullptr;
    mgr->addEventTarget(makeDispatcher(dropping));
    mgr->setReplyTimeout(100ms);
    startServer();
    AdminClient client;
    connect(client);
    std::string reply;
    ASSERT_TRUE(client.command("disp_book", reply));
    EXPECT_EQ(reply, "No reply to command {disp_book} within 100 ms");
    ASSERT_TRUE(client.command("help echo", reply));
    EXPECT_EQ(reply, "Usage: echo [<word>...]\nAnswers its own words");
}

TEST_F(AdminServerTest, EventCommandsThatCannotBeDeliveredSaySo)
{
    startServer();
    EXPECT_EQ(ask("disp_book"), "Command {disp_book} cannot be answered: no component takes administration events");

    ThrowingDispatcher* throwing = nullptr;
    mgr->addEventTarget(makeDispatcher(throwing));
    EXPECT_EQ(ask("disp_book"), "Command {disp_book} failed: dispatcher is down");

    InlineDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, answering));
    EXPECT_EQ(ask("disp_book"), "disp_book");
    Event::disableDispatch();
    EXPECT_EQ(ask("disp_book"), "Command {disp_book} cannot be answered: event dispatch is not enabled");
    EXPECT_EQ(answering.received(), 1);
}

TEST_F(AdminServerTest, ExceptionInTheEscrowBecomesAnErrorReply)
{
    TestAdminHandler failing([](const AdminEvent& e) {
        AdminEvent::AdminResult result = e.result();
        result.setException("book not found");
    });
    InlineDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, failing));
    startServer();
    EXPECT_EQ(ask("disp_book"), "Command {disp_book} failed: book not found");
}

TEST_F(AdminServerTest, ThrowingFunctorGetsAnErrorReplyWithOrWithoutTarget)
{
    mgr->addAdminCommand("bad", [](const std::string&, const QVAdminCommandArgList&) -> std::string {
        throw std::runtime_error("boom");
    }, "", "");
    mgr->addAdminCommand("worse", [](const std::string&, const QVAdminCommandArgList&) -> std::string {
        throw 42;
    }, "", "");
    startServer();
    AdminClient client;
    connect(client);
    std::string reply;
    ASSERT_TRUE(client.command("bad", reply));
    EXPECT_EQ(reply, "Command {bad} failed: boom");
    ASSERT_TRUE(client.command("worse", reply));
    EXPECT_EQ(reply, "Command {worse} failed: unknown exception");

    ThreadDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, answering));
    ASSERT_TRUE(client.command("bad", reply));
    EXPECT_EQ(reply, "Command {bad} failed: boom");
    ASSERT_TRUE(client.command("echo ok", reply));
    EXPECT_EQ(reply, "echo|ok");
}

TEST_F(AdminServerTest, FunctorRunsOnceOnTheFirstTargetsThread)
{
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    mgr->addAdminCommand("where", [&](const std::string&, const QVAdminCommandArgList&) {
        ++runs;
        ranOn = std::this_thread::get_id();
        return std::string("here");
    }, "", "");
    ThreadDispatcher* first = nullptr;
    ThreadDispatcher* second = nullptr;
    TestAdminHandler other(answerWithWords);
    mgr->addEventTarget(makeDispatcher(first, answering));
    mgr->addEventTarget(makeDispatcher(second, other));
    startServer();
    EXPECT_EQ(ask("where"), "here");
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ranOn, first->threadId());
    EXPECT_EQ(other.received(), 0);
}

TEST_F(AdminServerTest, OverLongLineIsRefusedAndTheConnectionClosed)
{
    AdminServer::Config config;
    config.maxLineLength = 1024;
    startServer(config);
    const std::string refusal = "Command line longer than 1024 bytes refused; connection closed";
    const std::vector<std::pair<std::string, bool>> cases = {
        {std::string(1025, 'a'), false},       // no end of line yet
        {std::string(2000, 'a') + "\n", false}, // a whole line, too long
        {"echo " + std::string(1019, 'a') + "\n", true},
    };
    for (const auto& [bytes, accepted] : cases) {
        AdminClient client;
        connect(client);
        ASSERT_TRUE(client.send(bytes));
        std::string reply;
        ASSERT_TRUE(client.readReply(reply)) << client.error();
        if (accepted) {
            EXPECT_EQ(reply, "echo|" + std::string(1019, 'a'));
            ASSERT_TRUE(client.command("echo again", reply));
        } else {
            EXPECT_EQ(reply, refusal);
            EXPECT_TRUE(client.closedByServer());
        }
    }
    EXPECT_EQ(ask("echo fine"), "echo|fine");
}

TEST_F(AdminServerTest, ClientLeavingMidLineOrMidCommandHarmsNothing)
{
    DroppingDispatcher* dropping = nullptr;
    mgr->addEventTarget(makeDispatcher(dropping));
    mgr->setReplyTimeout(50ms);
    startServer();
    {
        AdminClient client;
        connect(client);
        ASSERT_TRUE(client.send("ech"));
    }
    {
        AdminClient client;
        connect(client);
        ASSERT_TRUE(client.send("disp_book\n"));
        ASSERT_TRUE(eventually([&] { return dropping->dropped() == 1; }));
    }
    EXPECT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
    EXPECT_EQ(ask("help help"),
              "Usage: help [<command>]\nLists the usage of every command, or shows the usage and details of one");
}

TEST_F(AdminServerTest, ConnectionsBeyondTheLimitAreRefused)
{
    AdminServer::Config config;
    config.maxConnections = 2;
    startServer(config);
    AdminClient a, b;
    std::string reply;
    connect(a);
    connect(b);
    ASSERT_TRUE(a.command("echo a", reply));
    ASSERT_TRUE(b.command("echo b", reply));

    AdminClient c;
    connect(c);
    ASSERT_TRUE(c.readReply(reply)) << c.error();
    EXPECT_EQ(reply, "Too many administration connections (2); try again later");
    EXPECT_TRUE(c.closedByServer());

    a.close();
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 1; }));
    AdminClient d;
    connect(d);
    ASSERT_TRUE(d.command("echo d", reply));
    EXPECT_EQ(reply, "echo|d");
}

std::size_t countLogLines(const QVScopedLogCapture& log, const std::string& text)
{
    std::size_t n = 0;
    for (const std::string& t : log.texts()) n += t.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Clients that send nothing must not lock operators out for good.
TEST_F(AdminServerTest, IdleConnectionsHoldingEverySlotAreClosedAfterTheIdleTimeOut)
{
    AdminServer::Config config;
    config.idleTimeout = 500ms;
    startServer(config);
    std::vector<std::unique_ptr<AdminClient>> idle;
    std::string reply;
    for (std::size_t i = 0; i < config.maxConnections; ++i) {
        idle.push_back(std::make_unique<AdminClient>());
        connect(*idle.back());
        // Half of them go idle after a command: the time-out counts from the reply.
        if (i % 2 == 1) {
            ASSERT_TRUE(idle.back()->command("echo x", reply)) << idle.back()->error();
        }
    }
    for (const auto& client : idle) {
        ASSERT_TRUE(client->readReply(reply)) << client->error();
        EXPECT_EQ(reply, "Idle for more than 500 ms; connection closed");
        EXPECT_TRUE(client->closedByServer());
    }
    EXPECT_EQ(ask("echo operator"), "echo|operator");
    EXPECT_EQ(countLogLines(log, "} closed: idle for more than 500 ms"), config.maxConnections);
}

TEST_F(AdminServerTest, LineLeftUnfinishedIsClosedAfterTheLineTimeOut)
{
    AdminServer::Config config;
    config.lineTimeout = 100ms;  // the idle time-out stays at minutes
    startServer(config);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"ech", {}},
        {"echo a\r\necho b\nech", {"echo|a", "echo|b"}},
    };
    for (const auto& [bytes, answered] : cases) {
        AdminClient client;
        connect(client);
        ASSERT_TRUE(client.send(bytes));
        std::string reply;
        for (const std::string& expected : answered) {
            ASSERT_TRUE(client.readReply(reply)) << client.error();
            EXPECT_EQ(reply, expected);
        }
        ASSERT_TRUE(client.readReply(reply)) << client.error();
        EXPECT_EQ(reply, "Command line not complete within 100 ms; connection closed") << bytes;
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_EQ(ask("echo operator"), "echo|operator");
    EXPECT_EQ(countLogLines(log, "} closed: command line not complete within 100 ms"), cases.size());
}

TEST_F(AdminServerTest, ConfigurationElementSetsTheServer)
{
    auto read = [](const std::string& xml, AdminServer::Config& config, std::string& error) {
        const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(xml);
        EXPECT_TRUE(doc) << xml;
        return doc && AdminServer::readConfig(doc->getRootElement(), config, error);
    };
    struct Read {
        const char* xml;
        const char* address;
        std::uint16_t port;
        std::chrono::milliseconds idle, line;
    };
    const AdminServer::Config defaults;
    const Read reads[] = {
        {"<AdminServer/>", Loopback, 0, defaults.idleTimeout, defaults.lineTimeout},
        {R"(<AdminServer address="::1" port="7070" idleTimeout="60" lineTimeout="86400"/>)", "::1", 7070, 60s, 86400s},
        {R"(<AdminServer idleTimeout="1"/>)", Loopback, 0, 1s, defaults.lineTimeout},
    };
    for (const Read& r : reads) {
        AdminServer::Config config;
        std::string error;
        EXPECT_TRUE(read(r.xml, config, error)) << r.xml << ": " << error;
        EXPECT_EQ(config.address, r.address) << r.xml;
        EXPECT_EQ(config.port, r.port) << r.xml;
        EXPECT_EQ(config.idleTimeout, r.idle) << r.xml;
        EXPECT_EQ(config.lineTimeout, r.line) << r.xml;
    }
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {R"(<AdminServer address=""/>)", "empty administration server address"},
        {R"(<AdminServer port="70000"/>)", "invalid administration server port {70000}"},
        {R"(<AdminServer port="-1"/>)", "invalid administration server port {-1}"},
        {R"(<AdminServer idleTimeout="0"/>)", "invalid administration server idleTimeout {0}"},
        {R"(<AdminServer idleTimeout="86401"/>)", "invalid administration server idleTimeout {86401}"},
        {R"(<AdminServer lineTimeout="5s"/>)", "invalid administration server lineTimeout {5s}"},
        {R"(<AdminServer lineTimeout=""/>)", "invalid administration server lineTimeout {}"},
    };
    for (const auto& [xml, expected] : refusals) {
        AdminServer::Config config;
        std::string error;
        EXPECT_FALSE(read(xml, config, error)) << xml;
        EXPECT_EQ(error, expected);
    }
    AdminServer::Config config;
    config.port = 7;
    std::string error;
    EXPECT_TRUE(AdminServer::readConfig(QVHDOMElementPtr(), config, error));
    EXPECT_EQ(config.port, 7);
}

TEST_F(AdminServerTest, StartRefusesTimeOutsOutOfRange)
{
    const std::vector<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> cases = {
        {0ms, 1s}, {1s, 0ms}, {-1ms, 1s}, {25h, 1s}, {1s, 25h}};
    for (const auto& [idle, line] : cases) {
        AdminServer::Config config;
        config.idleTimeout = idle;
        config.lineTimeout = line;
        AdminServer other(mgr, config);
        EXPECT_FALSE(other.start()) << idle.count() << " " << line.count();
    }
}

TEST_F(AdminServerTest, StopClosesConnectionsAndFailsWaitingCommands)
{
    DroppingDispatcher* dropping = nullptr;
    mgr->addEventTarget(makeDispatcher(dropping));
    mgr->setReplyTimeout(std::chrono::hours(1));
    startServer();
    AdminClient idle, waiting;
    connect(idle);
    connect(waiting);
    ASSERT_TRUE(waiting.send("disp_book\n"));
    ASSERT_TRUE(eventually([&] { return dropping->dropped() == 1; }));
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 2; }));

    server->stop();
    EXPECT_FALSE(server->running());
    EXPECT_EQ(server->port(), 0);
    EXPECT_EQ(server->connectionCount(), 0u);
    EXPECT_TRUE(idle.closedByServer());
    std::string reply;
    EXPECT_FALSE(waiting.readReply(reply));
    server->stop();

    // The same object starts again.
    ASSERT_TRUE(server->start());
    EXPECT_EQ(ask("xyz"), "Unknown command {xyz}; try help");
}

TEST_F(AdminServerTest, StartFailsWithoutAUsableAddress)
{
    startServer();
    AdminServer::Config config;
    config.port = server->port();
    const std::vector<std::string> addresses = {Loopback, "", "192.0.2.1"};
    for (const std::string& address : addresses) {
        config.address = address;
        AdminServer other(mgr, config);
        EXPECT_FALSE(other.start()) << address;
        EXPECT_FALSE(other.running());
    }
    EXPECT_FALSE(server->setConfig(config));
    EXPECT_EQ(AdminServer(mgr).config().address, Loopback);
}

TEST_F(AdminServerTest, TheProcessFindsTheManagerThroughTheApplication)
{
    App::setAdminMgr(mgr);
    App::adminMgrPtr()->addAdminCommand("ping", [](const std::string&, const QVAdminCommandArgList&) {
        return std::string("pong");
    }, "Usage: ping", "");
    EXPECT_TRUE(App::adminMgrPtr()->hasAdminCommand("ping"));
    App::setAdminMgr(AdminMgrPtr());
    startServer();
    EXPECT_EQ(ask("ping"), "pong");
}

class AdminServerConcurrency : public AdminServerTest {};

// Several clients at once, mixing functor commands (run on a dispatcher
// thread) and event commands, while commands are being added.
TEST_F(AdminServerConcurrency, ManyClientsAtOnce)
{
    ThreadDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, answering));
    startServer();
    constexpr int Clients = 8;
    constexpr int Commands = 40;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Clients; ++t) {
        threads.emplace_back([&, t] {
            AdminClient client;
            if (!client.connect(Loopback, server->port())) return;
            for (int i = 0; i < Commands; ++i) {
                const std::string args = std::to_string(t) + " \"" + std::to_string(i) + " x\"";
                const std::string expected = std::to_string(t) + "|" + std::to_string(i) + " x";
                std::string reply;
                if (client.command("echo " + args, reply) && reply == "echo|" + expected) ++good;
                if (client.command("disp_book " + args, reply) && reply == "disp_book|" + expected) ++good;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 50; ++i) {
            mgr->addAdminCommand("extra" + std::to_string(i), echoWords, "", "");
            (void)mgr->help();
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(good.load(), Clients * Commands * 2);
    EXPECT_TRUE(mgr->hasAdminCommand("extra49"));
}

TEST_F(AdminServerConcurrency, StopWhileClientsAreBusy)
{
    ThreadDispatcher* raw = nullptr;
    mgr->addEventTarget(makeDispatcher(raw, answering));
    startServer();
    const std::uint16_t port = server->port();
    std::atomic<int> replies{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            AdminClient client;
            if (!client.connect(Loopback, port)) return;
            std::string reply;
            while (client.command(replies % 2 ? "echo x" : "disp_book y", reply)) ++replies;
        });
    }
    ASSERT_TRUE(eventually([&] { return replies.load() >= 40; }));
    server->stop();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(server->connectionCount(), 0u);
}

} // namespace

// The user behind a loopback connection, found in the kernel's socket table
// from the peer socket's own entry, on either address family.
TEST(PeerUser, LoopbackPeerIsTheUserOwningItsSocket)
{
    for (const char* address : {"127.0.0.1", "::1"}) {
        AdminMgrImplPtr mgr(new AdminMgrImpl, QVExplicitInit());
        mgr->addAdminCommand("whoami",
                             [](const std::string&, const QVAdminCommandArgList&) { return AdminMgr::getAdminUserID(); },
                             "", "");
        AdminServer::Config config;
        config.address = address;
        AdminServer server(mgr, config);
        if (!server.start()) {
            EXPECT_STREQ(address, "::1") << "loopback must bind";
            continue;
        }
        const std::optional<std::string> reply = AdminClient::request(address, server.port(), "whoami");
        ASSERT_TRUE(reply) << address;
        EXPECT_EQ(*reply, AdminMgr::processUser()) << address;
        EXPECT_NE(*reply, "");
    }
    // Outside a command the thread has no operator.
    EXPECT_EQ(AdminMgr::getAdminUserID(), "");
    EXPECT_EQ(AdminMgr::getAdminTTYOwner(), "");
}

// The operator travels with the command to the thread that answers it, and
// only for the time of the command.
TEST_F(AdminServerTest, OperatorGoesWithTheCommandToTheHandlersThread)
{
    std::thread::id ranOn;
    std::string during;
    mgr->addAdminCommand("whoami", [&](const std::string&, const QVAdminCommandArgList&) {
        ranOn = std::this_thread::get_id();
        during = AdminMgr::getAdminTTYOwner() + "/" + AdminMgr::getAdminUserID();
        return during;
    }, "", "");
    ThreadDispatcher* thread = nullptr;
    mgr->addEventTarget(makeDispatcher(thread, answering));
    startServer();
    const std::string me = AdminMgr::processUser();
    EXPECT_EQ(ask("whoami"), me + "/" + me);
    EXPECT_EQ(ranOn, thread->threadId());

    // An event made outside any command carries no operator.
    AdminEvent::AdminResult result;
    const AdminEvent event(RWCString("x"), RWCString("x"), QVNetAdminArgs(), QVNetAdminFunctor(), result);
    EXPECT_EQ(event.adminUser(), "");
    {
        AdminMgr::OperatorScope scope("alice");
        const AdminEvent made(RWCString("x"), RWCString("x"), QVNetAdminArgs(), QVNetAdminFunctor(), result);
        EXPECT_EQ(made.adminUser(), "alice");
    }
}

TEST(AdminOperators, ConfiguredOperatorsElseTheProcessUser)
{
    const std::string me = AdminMgr::processUser();
    AdminMgr::setAllowedOperators({});
    EXPECT_TRUE(AdminMgr::isAllowedOperator(me));
    EXPECT_FALSE(AdminMgr::isAllowedOperator(""));
    EXPECT_FALSE(AdminMgr::isAllowedOperator(me + "x"));

    const QVHDOMDocumentPtr doc = QVHDOMDocument::parseString(R"(<AdminServer operators=" alice  bob "/>)");
    ASSERT_TRUE(doc);
    AdminServer::Config config;
    std::string error;
    ASSERT_TRUE(AdminServer::readConfig(doc->getRootElement(), config, error)) << error;
    EXPECT_EQ(config.operators, (std::vector<std::string>{"alice", "bob"}));

    AdminMgrImplPtr mgr(new AdminMgrImpl, QVExplicitInit());
    AdminServer server(mgr, config);
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(AdminMgr::isAllowedOperator("alice"));
    EXPECT_TRUE(AdminMgr::isAllowedOperator("bob"));
    EXPECT_EQ(AdminMgr::isAllowedOperator(me), me == "alice" || me == "bob");
    AdminMgr::setAllowedOperators({});
}

// A peer reached over another interface has no user, even on this host.
TEST(PeerUser, OtherPeersHaveNone)
{
    std::string address;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a && address.empty(); a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN];
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
        }
        freeifaddrs(list);
    }
    if (address.empty()) GTEST_SKIP() << "no interface but loopback";
    AdminMgrImplPtr mgr(new AdminMgrImpl, QVExplicitInit());
    mgr->addAdminCommand("whoami",
                         [](const std::string&, const QVAdminCommandArgList&) { return "[" + AdminMgr::getAdminUserID() + "]"; },
                         "", "");
    AdminServer::Config config;
    config.address = address;
    AdminServer server(mgr, config);
    ASSERT_TRUE(server.start()) << address;
    EXPECT_EQ(AdminClient::request(address, server.port(), "whoami").value_or("<no reply>"), "[]");
}
