// The book commands as an operator types them: through the administration
// manager to each engine handler's thread and back as one reply, over
// handlers with real books.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

// One or two started handlers of one component, their book commands set
// up as the handler's start does.
struct Books {
    explicit Books(const std::vector<std::string>& symbols, const std::vector<std::string>& second_ = {})
        : first(symbols)
    {
        kre::app::core::Event::enableDispatch();
        if (!second_.empty()) second.emplace(first, second_);
        EXPECT_TRUE(first.handler.matcherAdminMgr().initialize());
        if (second) {
            EXPECT_TRUE(second->handler.matcherAdminMgr().initialize());
        }
        first.component.start();
    }
    ~Books()
    {
        first.component.shutdown();
        kre::app::core::Event::disableDispatch();
    }
    Books(const Books&) = delete;
    Books& operator=(const Books&) = delete;

    // The words of a command line, split at blanks.
    std::string ask(const std::string& line)
    {
        QVAdminCommandArgList words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        return first.adminMgr->execute(words).std();
    }
    static std::string book(EngineHandler& e, size_t row)
    {
        std::ostringstream out;
        e.row(row).matcher().logBook(out);
        return out.str();
    }

    EngineHandler first;
    std::optional<EngineHandler> second;
};

const std::string Tail = " {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} ";

TEST(MatcherAdmin, UsageTexts)
{
    EXPECT_EQ(TriggerCrossAdminUsage, "Usage: trigger_cross" + Tail);
    EXPECT_EQ(DispBookAdminUsage, "Usage: disp_book" + Tail);
}

// Both option sets declare the shared long forms; the help lists both.
TEST(MatcherAdmin, OptionSets)
{
    Books b({"A"});
    MatcherAdminMgr<MatcherUS>& m = b.first.handler.matcherAdminMgr();
    for (auto* options : {&m.triggerCrossOptions(), &m.dispBookOptions()}) {
        EXPECT_TRUE(options->hasOption(RWCString(MDExch)));
        EXPECT_FALSE(options->canHaveMultipleValues(RWCString(MDExch)));
        EXPECT_TRUE(options->canHaveMultipleValues(RWCString(MDSymbol)));
        EXPECT_EQ(options->details().std(),
                  "  --mdExch <value>  --mdExch q\n  --mdSymbol <value>  --mdSymbol ibm.n goog.q (repeatable)\n");
    }
    // A second set-up is refused: the options are declared already.
    EXPECT_FALSE(m.initialize());
}

// Every refusal, and the test marks; the same answer from both handlers
// shows once.
TEST(MatcherAdmin, RefusalsAndMarks)
{
    Books b({"A"}, {"B"});
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    b.first.row(0).matcher().context().setSuspended(true);
    b.first.order(0, "1");
    b.first.order(0, "2");
    b.first.row(0).matcher().context().setSuspended(false);
    const std::string details =
        b.first.handler.matcherAdminMgr().triggerCrossOptions().details().std();
    struct Case {
        const char* line;
        std::string reply;
    };
    const Case cases[] = {
        {"trigger_cross", "Usage: trigger_cross" + Tail},
        {"disp_book", "Usage: disp_book" + Tail},
        {"trigger_cross --mdExch N --mdSymbol A", "Usage: trigger_cross" + Tail},
        {"disp_book --mdExch N --mdSymbol A", "Usage: disp_book" + Tail},
        {"trigger_cross --help", details},
        {"trigger_cross --bogus", "Unknown option {bogus}" + details},
        {"trigger_cross start", "start"},
        {"trigger_cross stop", "stop"},
        {"trigger_cross Start", "Unexpected argument {Start}" + details},
        {"toggle_vexo start", "OK"},
        {"toggle_vexo stop", "OK"},
        {"toggle_vexo Start", "Invalid usage"},
        {"toggle_vexo start stop", "Invalid usage"},
        {"toggle_vexo", "Invalid usage"},
        {"disp_book --mdSymbol A ZZZ",
         "Error : MDSymbol ZZZ is either invalid or not available in product cache. Operation aborted.\n"},
        {"trigger_cross --mdSymbol ZZZ A",
         "Error : MDSymbol ZZZ is either invalid or not available in product cache. Operation aborted.\n"},
        {"disp_book --mdExch Q",
         "Error : MDExch Q is either invalid or not available in product cache. Operation aborted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(b.ask(c.line), c.reply);
        EXPECT_EQ(fills(line), 0u) << "no round";
    }
}

// A on one handler, B on the other: each section from its owner, in the
// order asked; an empty book says so.
TEST(MatcherAdmin, DispBookAcrossHandlers)
{
    Books b({"A"}, {"B"});
    b.first.row(0).matcher().context().setSuspended(true);
    b.first.order(0, "1");
    const std::string bookA = Books::book(b.first, 0);
    const std::string bookB = Books::book(*b.second, 0);
    EXPECT_NE(bookA.find("10.6"), std::string::npos) << bookA;
    EXPECT_NE(bookB.find("No entries.\n"), std::string::npos) << bookB;
    EXPECT_EQ(b.ask("disp_book --mdSymbol A B"), "Book for A:\n\n" + bookA + "Book for B:\n\n" + bookB);
    EXPECT_EQ(b.ask("disp_book --mdSymbol B"), "Book for B:\n\n" + bookB);
}

// A suspended symbol is skipped; an open one crosses its book, the round's
// log in the answer and both fills out.
TEST(MatcherAdmin, TriggerCross)
{
    Books b({"A", "C"});
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    for (size_t row : {0u, 1u}) {
        b.first.row(row).matcher().context().setSuspended(true);
        b.first.order(row, "1");
        b.first.order(row, "2");
    }
    b.first.row(0).matcher().context().setSuspended(false);
    const std::string reply = b.ask("trigger_cross --mdSymbol C A");
    EXPECT_EQ(reply.rfind("Skipping C, symbol is suspended.\nTriggering crossing round for A:\n\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("Matching A because of trigger_cross admin, 1 cross pair(s):\n\n"), std::string::npos)
        << reply;
    EXPECT_EQ(fills(line), 2u);
    EXPECT_EQ(b.ask("trigger_cross --mdSymbol C"), "Skipping C, symbol is suspended.\n");
    EXPECT_EQ(fills(line), 2u);
}

}
