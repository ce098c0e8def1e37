#include <app/AdminMgrImpl.h>
#include <app/AdminServer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <toolkit/QVLog.h>

#include "AdminTestSupport.h"

using namespace kre::app::core;

namespace {

QVNetAdminFunctor answer(const std::string& text)
{
    return [text](const std::string&, const QVAdminCommandArgList&) { return text; };
}

TEST(AdminMgrImpl, FirstRegistrationOfAWordStays)
{
    AdminMgrImpl mgr;
    EXPECT_FALSE(mgr.hasAdminCommand("disp_book"));
    mgr.addAdminCommand("disp_book", answer("first"), "Usage: disp_book first", "first details");
    mgr.addAdminCommand("disp_book", answer("second"), "Usage: disp_book second", "second details");
    EXPECT_TRUE(mgr.hasAdminCommand("disp_book"));
    EXPECT_EQ(mgr.execute({"disp_book"}), "first");
    EXPECT_EQ(mgr.help("disp_book"), "Usage: disp_book first\nfirst details");
}

TEST(AdminMgrImpl, RefusesWordsThatCannotBeTyped)
{
    QVScopedLogCapture log;
    AdminMgrImpl mgr;
    for (const char* word : {"", "two words", "tab\there", "help"}) {
        mgr.addAdminCommand(word, answer("x"), "usage", "");
        EXPECT_FALSE(mgr.hasAdminCommand(word)) << '{' << word << '}';
    }
    EXPECT_EQ(log.size(), 4u);
    // The built-in answer is not replaced.
    EXPECT_EQ(mgr.execute({"help", "help"}).std().rfind("Usage: help [<command>]", 0), 0u);
}

TEST(AdminMgrImpl, HelpListsEveryUsageSortedAndAligned)
{
    AdminMgrImpl mgr;
    mgr.addAdminCommand("resources", answer(""), "Outputs state of all resources", "");
    mgr.addAdminCommand("disp_book", answer(""), "Usage: disp_book --sym <symbol>", "Shows one book");
    mgr.addAdminCommand("bare", answer(""), "", "");
    EXPECT_EQ(mgr.help(), "bare\n"
                          "disp_book  Usage: disp_book --sym <symbol>\n"
                          "help       Usage: help [<command>]\n"
                          "resources  Outputs state of all resources");
    EXPECT_EQ(mgr.help("resources"), "Outputs state of all resources");
    EXPECT_EQ(mgr.help("bare"), "bare");
    EXPECT_EQ(mgr.help("nope"), "Unknown command {nope}; try help");
    EXPECT_EQ(mgr.execute({"help", "a", "b"}), "Usage: help [<command>]");
    EXPECT_EQ(mgr.execute({}), "");
}

TEST(AdminMgrImpl, NullAndRepeatedTargetsAreIgnored)
{
    AdminMgrImpl mgr;
    mgr.addEventTarget(EventDispatcherPtr());
    EXPECT_EQ(mgr.eventTargetCount(), 0u);
    admintest::DroppingDispatcher* raw = nullptr;
    const EventDispatcherPtr target = admintest::makeDispatcher(raw);
    mgr.addEventTarget(target);
    mgr.addEventTarget(target);
    EXPECT_EQ(mgr.eventTargetCount(), 1u);
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(AdminServerSplit, WordsAndQuotedArguments)
{
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   \t ", {}},
        {"help", {"help"}},
        {"  disp_book   --sym  IBM ", {"disp_book", "--sym", "IBM"}},
        {"a\tb", {"a", "b"}},
        {R"(cmd "two words" x)", {"cmd", "two words", "x"}},
        {R"(cmd "")", {"cmd", ""}},
        {R"(cmd pre"quoted part"post)", {"cmd", "prequoted partpost"}},
        {R"(cmd "say \"hi\"" "back\\slash")", {"cmd", R"(say "hi")", R"(back\slash)"}},
        {R"(cmd "keep \n as is")", {"cmd", R"(keep \n as is)"}},
        {R"(cmd out\side)", {"cmd", R"(out\side)"}},
    };
    for (const SplitCase& c : cases) {
        QVNetAdminArgs words;
        std::string error;
        ASSERT_TRUE(AdminServer::splitCommandLine(c.line, words, error)) << c.line;
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), c.words) << c.line;
    }
    for (const char* bad : {R"(cmd "open)", R"(cmd "a" "b)", R"(cmd "ends in \")"}) {
        QVNetAdminArgs words;
        std::string error;
        EXPECT_FALSE(AdminServer::splitCommandLine(bad, words, error)) << bad;
        EXPECT_EQ(error, "Unterminated quote in command line");
        EXPECT_TRUE(words.empty());
    }
}

TEST(AdminServerFrame, LinesAreStuffedAndTheReplyEndsWithADotLine)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ".\n"},
        {"one", "one\n.\n"},
        {"one\n", "one\n.\n"},
        {"one\ntwo", "one\ntwo\n.\n"},
        {"a\n\nb", "a\n\nb\n.\n"},
        {".", "..\n.\n"},
        {"x\n.\n..y", "x\n..\n...y\n.\n"},
    };
    for (const auto& [text, framed] : cases) EXPECT_EQ(AdminServer::frameReply(text), framed) << text;
}

} // namespace
