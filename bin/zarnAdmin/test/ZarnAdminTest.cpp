// The zarnAdmin program: its command line, the quoting of command words,
// and the program as a child process against an administration server of
// this process on loopback.
#include <zarnAdmin/Run.h>

#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>
#include <app/base/AdminMgr.h>
#include <kre/kreApp/core/Event.h>

#include <ZV/utility/core/test-support/ChildProcess.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kre::app::core::AdminMgr;
using kre::app::core::AdminMgrImpl;
using kre::app::core::AdminMgrImplPtr;
using kre::app::core::AdminServer;
using kre::utility::testsupport::ChildProcess;

namespace {

zarnadmin::ParseResult parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "zarnAdmin");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return zarnadmin::parseArgs(static_cast<int>(argv.size()), argv.data());
}

// "echo a b" answers "echo|a|b".
std::string echoWords(const std::string& name, const QVAdminCommandArgList& args)
{
    std::string text = name;
    for (const std::string& a : args) text += "|" + a;
    return text;
}

class ZarnAdminProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr->addAdminCommand("echo", echoWords, "Usage: echo [<word>...]", "");
        mgr->addAdminCommand("whoami",
                             [](const std::string&, const QVAdminCommandArgList&) { return AdminMgr::getAdminUserID(); },
                             "", "");
        ASSERT_TRUE(server.start());
    }

    std::string port() const { return std::to_string(server.port()); }

    AdminMgrImplPtr mgr{new AdminMgrImpl, QVExplicitInit()};
    AdminServer server{mgr};
};

struct ProgramRun {
    int exit;
    std::string out, err;
};

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& input = std::string())
{
    ChildProcess child(ZARNADMIN_PROGRAM, args);
    EXPECT_TRUE(child.started());
    if (!input.empty()) child.write(input);
    child.closeInput();
    ProgramRun r;
    r.out = child.outRest();
    r.err = child.errRest();
    r.exit = child.wait();
    return r;
}

}

TEST(ZarnAdminArgs, CommandLine)
{
    const zarnadmin::ParseResult full = parse({"--host", "localhost", "--port", "7070", "--timeout", "0.5", "disp_book",
                                               "--mdSymbol", "A", "B"});
    EXPECT_EQ(full.error, "");
    EXPECT_EQ(full.options.host, "localhost");
    EXPECT_EQ(full.options.port, 7070);
    EXPECT_EQ(full.options.timeout.count(), 500);
    EXPECT_EQ(full.options.words, (std::vector<std::string>{"disp_book", "--mdSymbol", "A", "B"}));

    const zarnadmin::ParseResult stdinMode = parse({"--port", "1"});
    EXPECT_EQ(stdinMode.error, "");
    EXPECT_EQ(stdinMode.options.host, "127.0.0.1");
    EXPECT_TRUE(stdinMode.options.words.empty());
    // After "--" a command may begin with dashes.
    EXPECT_EQ(parse({"--port", "1", "--", "--odd"}).options.words, std::vector<std::string>{"--odd"});
    EXPECT_TRUE(parse({"--help"}).help);

    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{}, "option --port is missing"},
        {{"--port"}, "--port needs a value"},
        {{"--port", "0"}, "--port: not a port from 1 to 65535: 0"},
        {{"--port", "65536"}, "--port: not a port from 1 to 65535: 65536"},
        {{"--port", "7x"}, "--port: not a port from 1 to 65535: 7x"},
        {{"--port", "1", "--timeout", "0"}, "--timeout: not a number of seconds above zero: 0"},
        {{"--port", "1", "--host", ""}, "--host: empty host"},
        {{"--port", "1", "--verbose"}, "unknown option --verbose"},
    };
    for (const auto& [args, error] : refused) EXPECT_EQ(parse(args).error, error);
}

// Every word comes back from the server's reading of the line as it was.
TEST(ZarnAdminArgs, WordsAreQuotedAsTheServerReadsThem)
{
    const std::vector<std::vector<std::string>> cases = {
        {"echo"},
        {"cancel_client_orders", "-t", "7201=X;", "--filter", "38>50|55=IBM"},
        {"echo", "", "a b", "tab\there", "say \"hi\"", "back\\slash", "\\\"", "\"\""},
    };
    for (const auto& words : cases) {
        std::string line, error;
        ASSERT_TRUE(zarnadmin::commandLine(words, line, error));
        QVNetAdminArgs read;
        ASSERT_TRUE(AdminServer::splitCommandLine(line, read, error)) << line;
        EXPECT_EQ(std::vector<std::string>(read.begin(), read.end()), words) << line;
    }
    std::string line, error;
    EXPECT_FALSE(zarnadmin::commandLine({"echo", "a\nb"}, line, error));
    EXPECT_EQ(error, "a command word holds a line break");
}

TEST_F(ZarnAdminProcess, OneCommandFromTheArguments)
{
    const ProgramRun r = runProgram({"--port", port(), "echo", "a", "b c", ""});
    EXPECT_EQ(r.exit, zarnadmin::ExitOk) << r.err;
    EXPECT_EQ(r.out, "echo|a|b c|\n");
    EXPECT_EQ(r.err, "");

    // The server sees the program's user.
    const ProgramRun who = runProgram({"--host", "127.0.0.1", "--port", port(), "whoami"});
    EXPECT_EQ(who.exit, zarnadmin::ExitOk);
    EXPECT_EQ(who.out, AdminMgr::processUser() + "\n");
}

TEST_F(ZarnAdminProcess, CommandLinesFromStandardInput)
{
    const ProgramRun r = runProgram({"--port", port()}, "echo x\n\n  \necho \"y z\" w\r\nnosuch\n");
    EXPECT_EQ(r.exit, zarnadmin::ExitOk) << r.err;
    EXPECT_EQ(r.out, "echo|x\necho|y z|w\n" + mgr->execute(QVNetAdminArgs{"nosuch"}).std() + "\n");
}

TEST_F(ZarnAdminProcess, ExitsOneWhenItCannotConnect)
{
    const std::string closed = port();
    server.stop();
    const ProgramRun r = runProgram({"--port", closed, "echo"});
    EXPECT_EQ(r.exit, zarnadmin::ExitConnection);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("zarnAdmin: cannot connect to 127.0.0.1:" + closed + ": ", 0), 0u) << r.err;

    const ProgramRun usage = runProgram({"echo"});
    EXPECT_EQ(usage.exit, zarnadmin::ExitUsage);
    EXPECT_EQ(usage.err, "zarnAdmin: option --port is missing\n" + zarnadmin::usage());
}
