// The market-state commands as an operator types them: through the
// administration manager to each engine handler's thread and back as one
// reply, over handlers with real books.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/AdminMgrImpl.h>
#include <QVBase/QVSingleton.h>
#include <app/base/ProcAlert.h>
#include <kre/writer/TableWriter.h>
#include <kre/writer/WriterFactory.h>
#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
namespace is = kre::pool::OM::instanceState;
using kre::app::core::AdminMgrImpl;
using kre::app::core::AdminMgrImplPtr;

// One or two handlers of one component, started as after start-up
// (suspended, market closed), answering the operator once recovered.
struct Operated {
    explicit Operated(const std::vector<std::string>& symbols, const std::vector<std::string>& second_ = {})
        : adminMgr(new AdminMgrImpl(std::chrono::seconds(20)), QVExplicitInit()), first(symbols)
    {
        kre::app::core::Event::enableDispatch();
        first.component.setAdminMgr(kre::app::core::AdminMgrPtr(adminMgr));
        if (!second_.empty()) second.emplace(first, second_);
        first.handler.marketStateMgr().initialize();
        if (second) second->handler.marketStateMgr().initialize();
        first.component.start();
    }
    ~Operated()
    {
        first.component.shutdown();
        kre::app::core::Event::disableDispatch();
    }
    Operated(const Operated&) = delete;
    Operated& operator=(const Operated&) = delete;

    static void recovered(EngineHandler& e)
    {
        e.handler.handleSpecificEvent(InternalEvent(InternalEvent::RecoveryComplete));
    }
    // The words of a command line, split at blanks.
    std::string ask(const std::string& line)
    {
        QVAdminCommandArgList words;
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
        return adminMgr->execute(words).std();
    }

    AdminMgrImplPtr adminMgr;
    EngineHandler first;
    std::optional<EngineHandler> second;
};

const std::string ResumeUsage = "Usage: mkt_state_resume {--instance | --mdSymbol [v1 v2 v3 ..]} (-l,--level "
                                "[suspended] | mkt_closed | filter_conn | exegy_conn|msg_send_failed (only valid "
                                "for instance level))";
const std::string SuspendUsage = "Usage: mkt_state_suspend {--instance | --mdSymbol [v1 v2 v3 ..]}";

TEST(MarketStateAdmin, UsageTextsFromTheirPieces)
{
    EXPECT_EQ(ResumeAdminUsage, ResumeUsage);
    EXPECT_EQ(SuspendAdminUsage, SuspendUsage);
    EXPECT_EQ(StatusAdminUsage, "Usage: mkt_state_status");
}

TEST(MarketStateAdmin, AbsentUntilRecoveryComplete)
{
    Operated o({"A", "B"});
    for (const char* command : {"mkt_state_status", "mkt_state_suspend", "mkt_state_resume"})
        EXPECT_EQ(o.ask(command), "Unknown command {" + std::string(command) + "}; try help");
    Operated::recovered(o.first);
    EXPECT_EQ(o.ask("mkt_state_resume"), ResumeUsage);
    // Its usage serves as its detail too.
    EXPECT_EQ(o.ask("help mkt_state_status"), "Usage: mkt_state_status\nUsage: mkt_state_status");
}

// The option sets declare the long forms the bodies read.
TEST(MarketStateAdmin, OptionsUnderTheirLongForms)
{
    Operated o({"A"});
    Operated::recovered(o.first);
    MarketStateMgrUS& m = o.first.handler.marketStateMgr();
    for (auto* options : {&m.resumeAdminOptions(), &m.suspendAdminOptions()}) {
        EXPECT_TRUE(options->isFlag(RWCString(Instance)));
        EXPECT_TRUE(options->canHaveMultipleValues(RWCString(MDSymbol)));
    }
    RWCString level;
    EXPECT_TRUE(m.resumeAdminOptions().getLongForm("l", level));
    EXPECT_EQ(level.std(), MarketStateLvl);
    EXPECT_FALSE(m.suspendAdminOptions().hasOption(RWCString(MarketStateLvl)));
    EXPECT_EQ(Cancel, Replace);
}

// Without a table writer the status is an error message.
TEST(MarketStateAdmin, StatusWithoutTableWriter)
{
    Operated o({"A"});
    Operated::recovered(o.first);
    auto& factory = QVSingleton<kre::writer::WriterFactory>::instance();
    factory.deregister(kre::writer::TableWriter::ClassName);
    EXPECT_EQ(o.ask("mkt_state_status"), "Table writer not found\n");
    factory.registerCreator(kre::writer::TableWriter::ClassName,
                            kre::writer::WriterFactory::DefaultCreator<kre::writer::TableWriter>::value());
    EXPECT_NE(o.ask("mkt_state_status").find("Instance"), std::string::npos);
}

// One handler's session: every answer, and the books locked or crossed
// after each command.
TEST(MarketStateAdmin, CommandsAndAnswers)
{
    Operated o({"A", "B"});
    EngineHandler& e = o.first;
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    // A crossable buy and sell on A, booked while every book is locked.
    e.order(0, "1");
    e.order(0, "2");
    Operated::recovered(e);
    MarketStateMgrUS& m = e.handler.marketStateMgr();
    const std::string resumeDetails = m.resumeAdminOptions().details().std();
    const std::string suspendDetails = m.suspendAdminOptions().details().std();

    struct Step {
        const char* line;
        std::string reply;
        bool locked[2];
        size_t fills;  // fill reports sent when the reply is in
        std::function<void()> before = {};
    };
    const Step steps[] = {
        {"mkt_state_status",
         "Level     Symbol  State        Reason                Handler\n"
         "--------  ------  -----------  --------------------  -------\n"
         "Instance          UNAVAILABLE  suspended mkt_closed  0\n",
         {true, true}, 0},
        {"mkt_state_resume", ResumeUsage, {true, true}, 0},
        {"mkt_state_suspend", SuspendUsage, {true, true}, 0},
        {"mkt_state_suspend --instance --mdSymbol A", SuspendUsage, {true, true}, 0},
        {"mkt_state_resume -l mkt_closed", ResumeUsage, {true, true}, 0},
        {"mkt_state_resume --help", resumeDetails, {true, true}, 0},
        {"mkt_state_suspend --bogus", "Unknown option {bogus}" + suspendDetails, {true, true}, 0},
        {"mkt_state_resume --instance", "Instance resumed [suspended] - still unavailable due to mkt_closed",
         {true, true}, 0},
        {"mkt_state_resume --instance", "Instance already resumed for suspended", {true, true}, 0},
        {"mkt_state_resume --instance -l filter_conn", "Instance already resumed for filter_conn", {true, true}, 0},
        {"mkt_state_resume --instance -l bogus", "unknown instance level", {true, true}, 0},
        {"mkt_state_resume --mdSymbol A -l suspended", "level option only available for instance level",
         {true, true}, 0},
        {"mkt_state_resume --instance -l mdSymbol", "", {true, true}, 0},
        {"mkt_state_suspend --mdSymbol A --mdSymbol A", "Symbol A suspended\nSymbol A already suspended\n",
         {true, true}, 0},
        {"mkt_state_suspend --mdSymbol B --mdSymbol Z",
         "MDSymbol Z is either invalid or not available in product cache.\n", {true, true}, 0},
        {"mkt_state_status",
         "Level     Symbol  State        Reason      Handler\n"
         "--------  ------  -----------  ----------  -------\n"
         "Instance          UNAVAILABLE  mkt_closed  0\n"
         "MDSymbol  A       SUSPENDED\n",
         {true, true}, 0},
        {"mkt_state_resume --instance -l mkt_closed", "Instance resumed [mkt_closed]", {true, false}, 0},
        {"mkt_state_resume --mdSymbol A", "Symbol A resumed\n", {false, false}, 2},
        {"mkt_state_resume --mdSymbol A", "Symbol A already resumed\n", {false, false}, 2},
        {"mkt_state_status",
         "Level     Symbol  State   Reason  Handler\n"
         "--------  ------  ------  ------  -------\n"
         "Instance          ACTIVE          0\n",
         {false, false}, 2},
        {"mkt_state_suspend --instance", "Instance suspended", {true, true}, 2},
        {"mkt_state_suspend --instance", "Instance already suspended", {true, true}, 2},
        {"mkt_state_resume --instance", "Instance resumed [suspended]", {false, false}, 2},
        // Only its own level clears a send failure.
        {"mkt_state_resume --instance", "Instance already resumed for suspended", {true, true}, 2,
         [&] { m.suspendInstance<is::msg_send_failed>(); }},
        {"mkt_state_resume --instance -l exegy_conn", "Instance already resumed for exegy_conn", {true, true}, 2},
        {"mkt_state_resume --instance -l msg_send_failed", "Instance resumed [msg_send_failed]", {false, false}, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        if (s.before) s.before();
        EXPECT_EQ(o.ask(s.line), s.reply);
        EXPECT_EQ(e.locked(0), s.locked[0]);
        EXPECT_EQ(e.locked(1), s.locked[1]);
        EXPECT_EQ(fills(line), s.fills);
    }
}

// Unlocking by command crosses at once: the fills are out before the reply.
TEST(MarketStateAdmin, ResumeFillsCrossableBooksBeforeReplying)
{
    Operated o({"A"});
    auto& line = replyLine();
    line.clear();
    line.setFail(false);
    o.first.order(0, "1");
    o.first.order(0, "2");
    Operated::recovered(o.first);
    EXPECT_EQ(o.ask("mkt_state_resume --instance"), "Instance resumed [suspended] - still unavailable due to mkt_closed");
    EXPECT_EQ(fills(line), 0u);
    // The reply is back only once the handler has answered.
    EXPECT_EQ(o.ask("mkt_state_resume --instance --level mkt_closed"), "Instance resumed [mkt_closed]");
    EXPECT_EQ(fills(line), 2u);
    EXPECT_FALSE(o.first.locked(0));
}

// Each handler shows its own levels on its own Instance row; a symbol
// command is answered by the handler that owns the symbol.
TEST(MarketStateAdmin, EveryHandlerShowsItsInstanceRow)
{
    Operated o({"A"}, {"B"});
    EngineHandler& h1 = *o.second;
    Operated::recovered(o.first);
    Operated::recovered(h1);
    EXPECT_EQ(h1.handler.instanceID(), 1);
    EXPECT_EQ(o.ask("mkt_state_suspend --instance"), "Instance already suspended") << "the same answer once";
    h1.handler.marketStateMgr().suspendInstance<is::exegy_conn>();
    EXPECT_EQ(o.ask("mkt_state_resume --instance"),
              "Instance resumed [suspended] - still unavailable due to mkt_closed"
              "Instance resumed [suspended] - still unavailable due to mkt_closed exegy_conn");
    EXPECT_EQ(o.ask("mkt_state_suspend --mdSymbol B"), "Symbol B suspended\n");
    EXPECT_EQ(o.ask("mkt_state_status"),
              "Level     Symbol  State        Reason                 Handler\n"
              "--------  ------  -----------  ---------------------  -------\n"
              "Instance          UNAVAILABLE  mkt_closed             0\n"
              "Instance          UNAVAILABLE  mkt_closed exegy_conn  1\n"
              "MDSymbol  B       SUSPENDED\n");
    EXPECT_EQ(o.ask("mkt_state_resume --instance -l mkt_closed"),
              "Instance resumed [mkt_closed]"
              "Instance resumed [mkt_closed] - still unavailable due to exegy_conn");
    EXPECT_FALSE(o.first.locked(0));
    EXPECT_TRUE(h1.locked(0));
}

// A book that cannot be resumed (no product data) is named in the answer
// and in the status, not hidden behind a bare error.
TEST(MarketStateAdmin, LockedRowIsNamed)
{
    kre::app::proc::Manager::instance().reset();
    Operated o({"A", "B"});
    EngineHandler& e = o.first;
    Operated::recovered(e);
    EXPECT_EQ(o.ask("mkt_state_suspend --mdSymbol B"), "Symbol B suspended\n");
    EXPECT_EQ(o.ask("mkt_state_resume --instance"), "Instance resumed [suspended] - still unavailable due to mkt_closed");
    e.row(0).productPtr() = kre::product::ProductPtr();
    e.row(1).productPtr() = kre::product::ProductPtr();
    EXPECT_EQ(o.ask("mkt_state_resume --instance -l mkt_closed"),
              "Instance resumed [mkt_closed]\nSymbol A still suspended: no product data");
    EXPECT_TRUE(e.locked(0));
    EXPECT_TRUE(e.locked(1));
    EXPECT_EQ(o.ask("mkt_state_resume --mdSymbol B"), "Symbol B still suspended: no product data\n");
    EXPECT_TRUE(e.locked(1));
    EXPECT_EQ(o.ask("mkt_state_status"),
              "Level     Symbol  State      Reason           Handler\n"
              "--------  ------  ---------  ---------------  -------\n"
              "Instance          ACTIVE                      0\n"
              "MDSymbol  A       SUSPENDED  no product data\n"
              "MDSymbol  B       SUSPENDED  no product data\n");
    EXPECT_EQ(kre::app::proc::Manager::instance().records("MarketStateResumeFailed").size(), 3u);
}

}
