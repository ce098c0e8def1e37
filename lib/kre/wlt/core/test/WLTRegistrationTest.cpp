#include <kre/wlt/core/WLTAdminFunctionMgr.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <toolkit/QVLog.h>

#include "WLTTestSupport.h"

using namespace wlttest;

namespace {

using Pair = std::pair<bool, std::string>;

// Each handler answers with its own name.
std::function<std::string(RWCString, QVAdminCommandArgList)> nameOf(Rig& rig, int i)
{
    const std::string name = rig.handler(i).name().std();
    return [name](RWCString, QVAdminCommandArgList) { return name; };
}

TEST(WLTRegistration, FourHandlersOneCommand)
{
    // A started component takes the manager's administration events.
    EXPECT_EQ(Rig(1, false).adminMgr->eventTargetCount(), 0u);
    Rig rig(4);
    EXPECT_EQ(rig.adminMgr->eventTargetCount(), 1u);
    for (int i = 0; i < 4; ++i) {
        rig.handler(i).adminFunctions().addAdminCommand(
            wlt::command = "disp_book", wlt::function = nameOf(rig, i), wlt::usage = "Usage: disp_book #" + std::to_string(i),
            wlt::detail = "Shows a book", wlt::aggregator = listText);
        EXPECT_TRUE(rig.adminMgr->hasAdminCommand("disp_book"));
        EXPECT_TRUE(rig.actions().hasAction("disp_book"));
        for (int j = 0; j < 4; ++j) EXPECT_EQ(rig.handler(j).adminFunctions().hasAction("disp_book"), j <= i);
    }
    EXPECT_EQ(rig.adminMgr->help("disp_book"), "Usage: disp_book #0\nShows a book");
    EXPECT_EQ(rig.ask({"disp_book", "--mdSymbol", "XYZ"}), "disp_book[--mdSymbol XYZ ]:h0,h1,h2,h3");
}

// The handler runs its newest function; the component keeps the first
// aggregator.
TEST(WLTRegistration, SameHandlerTwice)
{
    Rig rig(1);
    rig.addText("trigger_cross", [](RWCString, QVAdminCommandArgList) { return std::string("first"); },
                [](const std::string&, const QVAdminCommandArgList&, const AggList<std::string>& answers) {
                    return "agg1:" + boost::get<1>(answers.front()).front().redeem();
                });
    rig.addText("trigger_cross", [](RWCString, QVAdminCommandArgList) { return std::string("second"); },
                [](const std::string&, const QVAdminCommandArgList&, const AggList<std::string>&) {
                    return std::string("agg2");
                });
    EXPECT_EQ(rig.ask({"trigger_cross"}), "agg1:second");
}

// The word's key is the same whatever text type names it; the first usage
// and details stay.
TEST(WLTRegistration, WordAsAnyTextType)
{
    Rig rig(3);
    auto& h0 = rig.handler(0).adminFunctions();
    auto& h1 = rig.handler(1).adminFunctions();
    auto& h2 = rig.handler(2).adminFunctions();
    h0.addAdminCommand(wlt::command = "toggle_vexo", wlt::function = nameOf(rig, 0), wlt::usage = "first usage",
                       wlt::detail = "first details", wlt::aggregator = listText);
    h1.addAdminCommand(wlt::command = std::string("toggle_vexo"), wlt::function = nameOf(rig, 1),
                       wlt::usage = std::string("second usage"), wlt::detail = std::string("second details"),
                       wlt::aggregator = listText);
    h2.addAdminCommand(wlt::command = RWCString("toggle_vexo"), wlt::function = nameOf(rig, 2),
                       wlt::usage = RWCString("third usage"), wlt::detail = RWCString("third details"),
                       wlt::aggregator = listText);
    EXPECT_EQ(rig.adminMgr->help("toggle_vexo"), "first usage\nfirst details");
    // Without preprocessor the request is the command itself, once.
    EXPECT_EQ(rig.ask({"toggle_vexo", "on"}), "toggle_vexo[on ]:h0,h1,h2");
}

// A second answer type for the word: the action keeps the first, the
// handler registered with the second answers "not present", and the
// mismatch is logged.
TEST(WLTRegistration, AnotherResultKind)
{
    QVScopedLogCapture log;
    Rig rig(2);
    rig.addText("disp_client_orders", nameOf(rig, 0), listText, {0});
    rig.handler(1).adminFunctions().addAdminCommand(
        wlt::command = "disp_client_orders",
        wlt::function = [](RWCString, QVAdminCommandArgList) { return Pair(true, "h1"); }, wlt::usage = "",
        wlt::detail = "", wlt::aggregator = [](RWCString, QVAdminCommandArgList, const AggList<Pair>&) {
            return RWCString("pair aggregator");
        });
    const std::vector<std::string> logged = errorTexts(log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("{disp_client_orders}"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("{std::string}"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("{std::pair<bool, std::string>}"), std::string::npos) << logged[0];
    EXPECT_EQ(rig.ask({"disp_client_orders"}), "disp_client_orders[]:h0,!n");
}

TEST(WLTRegistration, NoAdministrationManagerThrows)
{
    App::setAdminMgr(AdminMgrPtr());
    const auto attempt = [](WLTAdminFunctionMgr& mgr) {
        mgr.addAdminCommand(wlt::command = "disp_book", wlt::function = answerAny, wlt::usage = "",
                            wlt::detail = "", wlt::aggregator = listText);
    };
    struct Case {
        const char* name;
        bool inComponent;
        std::string text;
    };
    const Case cases[] = {
        {"no component", false,
         "WLTAdminFunctionMgr::addAdminCommand : command {disp_book} cannot be registered: handler {lone} belongs "
         "to no component"},
        {"component without manager", true,
         "WLTAdminFunctionMgr::addAdminCommand : command {disp_book} cannot be registered: the component of "
         "handler {lone} has no administration manager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestComponent component;
        WLTHandlerPtr handler(new TestHandler("lone"), QVExplicitInit());
        if (c.inComponent) component.addHandler(handler);
        try {
            attempt(*handler->wltAdminFunctionMgrPtr());
            ADD_FAILURE() << "no exception";
        } catch (const ShutdownException& e) {
            EXPECT_EQ(std::string(e.why()), c.text);
        }
        EXPECT_FALSE(handler->wltAdminFunctionMgrPtr()->hasAction("disp_book"));
        EXPECT_FALSE(component.wltAdminMgrPtr()->hasAction("disp_book"));
        component.shutdown();
    }
}

// Without the component's action table the function stays in the
// handler's table, the manager still learns the word, and the refusal is
// logged.
TEST(WLTRegistration, NoActionTable)
{
    QVScopedLogCapture log;
    Rig rig(1);
    rig.component->deregisterPlugIn(WLTAdminMgr::classPlugInType());
    rig.addText("disp_book", answerAny, listText);
    EXPECT_TRUE(rig.handler(0).adminFunctions().hasAction("disp_book"));
    EXPECT_TRUE(rig.adminMgr->hasAdminCommand("disp_book"));
    const std::vector<std::string> logged = errorTexts(log);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("{disp_book}"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("{h0}"), std::string::npos) << logged[0];
}

// Handlers registering one word at once from their own threads leave one
// action and one command.
TEST(WLTRegistrationConcurrency, HandlersRegisterAtOnce)
{
    for (int round = 0; round < 20; ++round) {
        Rig rig(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&rig, i, f = nameOf(rig, i)] { rig.addText("mkt_state_suspend", f, listText, {i}); });
        for (auto& t : threads) t.join();
        EXPECT_TRUE(rig.actions().hasAction("mkt_state_suspend"));
        EXPECT_EQ(rig.ask({"mkt_state_suspend"}), "mkt_state_suspend[]:h0,h1,h2,h3");
    }
}

} // namespace
