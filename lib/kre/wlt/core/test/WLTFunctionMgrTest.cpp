#include <kre/wlt/core/WLTAdminFunctionMgr.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WLTTestSupport.h"

using namespace wlttest;

namespace {

using Mgr = WLTAdminFunctionMgr;
using Pair = std::pair<bool, std::string>;

std::string slotState(const WLTIOU<std::string>& slot)
{
    if (slot.redeemable()) return slot.redeem();
    if (slot.exception()) return "!x";
    if (slot.cmdNotPresent()) return "!n";
    return "open";
}

std::string answerOK(const std::string&, const QVAdminCommandArgList&) { return "OK"; }

// One command run on handler h0 on this thread, as its dispatcher would.
struct Outcome {
    std::string duringExecute;
    std::string afterRelease;
    std::vector<std::string> calls;
};

Outcome runOnHandler(Rig& rig, const std::string& word)
{
    Outcome run;
    std::string final;
    List<std::string>::Ptr list = List<std::string>::makePtr(
        [&](AggList<std::string>& l) { final = slotState(boost::get<1>(l.front()).front()); });
    list->addTuple(Tuple(word, QVAdminCommandArgList{}));
    List<std::string>::ElementPtr element = List<std::string>::assignElementPtr(list);
    list.unset();
    rig.handler(0).execute<Mgr, Tuple, std::string>(Tuple(word, QVAdminCommandArgList{}), element);
    run.duringExecute = slotState(element->iou());
    element.unset();
    run.afterRelease = final;
    run.calls = rig.handler(0).calls();
    return run;
}

TEST(WLTFunctionMgr, ExecutionOnTheHandler)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> setUp;
        Outcome expected;
    };
    const std::vector<std::string> hooks = {"pre", "post"};
    const Case cases[] = {
        {"a word never registered", [](Rig&) {}, {"!n", "!n", {}}},
        {"registered for another answer type",
         [](Rig& rig) {
             rig.handler(0).adminFunctions().addAdminCommand(
                 wlt::command = "cmd", wlt::function = [](RWCString, QVAdminCommandArgList) { return Pair(); },
                 wlt::usage = "", wlt::detail = "",
                 wlt::aggregator = [](RWCString, QVAdminCommandArgList, const AggList<Pair>&) { return ""; });
         },
         {"!n", "!n", {}}},
        {"answers", [](Rig& rig) { rig.addText("cmd", answerOK, listText); }, {"OK", "OK", hooks}},
        {"throws before answering",
         [](Rig& rig) {
             rig.addText("cmd", [](RWCString, QVAdminCommandArgList) -> std::string { throw std::runtime_error("bad"); },
                         listText);
         },
         {"open", "!x", {"pre", "exception:bad", "post"}}},
        {"preCallback throws",
         [](Rig& rig) {
             rig.addText("cmd", answerOK, listText);
             rig.handler(0).throwInPre = true;
         },
         {"open", "!x", {"pre", "exception:pre failed", "post"}}},
        {"postCallback throws",
         [](Rig& rig) {
             rig.addText("cmd", answerOK, listText);
             rig.handler(0).throwInPost = true;
         },
         {"OK", "OK", {"pre", "post", "exception:post failed"}}},
        {"answers, then throws",
         [](Rig& rig) {
             rig.handler(0).adminFunctions().registerAction<std::string>(
                 "cmd",
                 [](RWCString, QVAdminCommandArgList, List<std::string>::ElementPtr e) {
                     e->close("early");
                     throw std::logic_error("late");
                 },
                 Mgr::Async<std::string>::Aggregator(), Mgr::Preprocessor(), WLTRIEPkgPtr());
         },
         {"early", "early", {"pre", "exception:late", "post"}}},
        {"returns without answering",
         [](Rig& rig) {
             rig.handler(0).adminFunctions().registerAction<std::string>(
                 "cmd", [](RWCString, QVAdminCommandArgList, List<std::string>::ElementPtr) {},
                 Mgr::Async<std::string>::Aggregator(), Mgr::Preprocessor(), WLTRIEPkgPtr());
         },
         {"open", "!x", hooks}},
        {"no administration-function manager",
         [](Rig& rig) {
             rig.addText("cmd", answerOK, listText);
             rig.handler(0).deregisterPlugIn(WLTAdminFunctionMgr::classPlugInType());
         },
         {"open", "!x", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(1, false);
        c.setUp(rig);
        const Outcome run = runOnHandler(rig, "cmd");
        EXPECT_EQ(run.duringExecute, c.expected.duringExecute);
        EXPECT_EQ(run.afterRelease, c.expected.afterRelease);
        EXPECT_EQ(run.calls, c.expected.calls);
    }
}

// Only what handleExceptions throws leaves the handler: the dispatcher logs
// it and asks the application to end; the slot still ends failed.
TEST(WLTFunctionMgr, HandleExceptionsThatThrowsShutsTheApplicationDown)
{
    QVScopedLogCapture log;
    App::resetShutdown();
    {
        Rig rig(1);
        rig.addText("cmd", [](RWCString, QVAdminCommandArgList) -> std::string { throw std::runtime_error("bad"); },
                    listText);
        rig.handler(0).throwInHandleExceptions = true;
        EXPECT_EQ(rig.ask({"cmd"}), "cmd[]:!x");
        EXPECT_EQ(rig.handler(0).calls(), (std::vector<std::string>{"pre", "exception:bad"}));
    }
    EXPECT_TRUE(App::shutdownRequested());
    EXPECT_EQ(App::shutdownCode(), -1);
    App::resetShutdown();
    const std::vector<std::string> errors = errorTexts(log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "{WLTTestComponent} dispatcher; terminating app due to uncaught exception in user handler "
                         "while processing event of type { WLTFunctionEvent}: handler gives up");
}

// Registered again, the handler runs the newer function.
TEST(WLTFunctionMgr, LaterRegistrationReplacesTheFunction)
{
    Rig rig(1, false);
    rig.addText("disp_book", [](RWCString, QVAdminCommandArgList) { return std::string("first"); }, listText);
    rig.addText("disp_book", [](RWCString, QVAdminCommandArgList) { return std::string("second"); }, listText);
    EXPECT_EQ(runOnHandler(rig, "disp_book").duringExecute, "second");
}

// A function that keeps its slot answers later, from its own thread; the
// request completes there.
TEST(WLTFunctionMgrConcurrency, AnswerLaterFromAnotherThread)
{
    Rig rig(1, false);
    List<std::string>::ElementPtr kept;
    rig.handler(0).adminFunctions().registerAction<std::string>(
        "cmd", [&](RWCString, QVAdminCommandArgList, List<std::string>::ElementPtr e) { kept = e; },
        Mgr::Async<std::string>::Aggregator(), Mgr::Preprocessor(), WLTRIEPkgPtr());

    std::string final;
    std::thread::id completedOn;
    List<std::string>::Ptr list = List<std::string>::makePtr([&](AggList<std::string>& l) {
        final = slotState(boost::get<1>(l.front()).front());
        completedOn = std::this_thread::get_id();
    });
    list->addTuple(Tuple("cmd", QVAdminCommandArgList{}));
    List<std::string>::ElementPtr element = List<std::string>::assignElementPtr(list);
    list.unset();
    rig.handler(0).execute<Mgr, Tuple, std::string>(Tuple("cmd", QVAdminCommandArgList{}), element);
    element.unset();
    EXPECT_EQ(final, "");

    std::thread::id timerThread;
    std::thread later([&] {
        timerThread = std::this_thread::get_id();
        kept->close("later");
        kept.unset();
    });
    later.join();
    EXPECT_EQ(final, "later");
    EXPECT_EQ(completedOn, timerThread);
}

TEST(WLTFunctionMgr, FunctorGetByAnswerType)
{
    using Text = Mgr::Async<std::string>::BoundFunction;
    using Pairs = Mgr::Async<Pair>::BoundFunction;
    const Mgr::functor empty;
    EXPECT_TRUE(empty.get<Text>().empty());
    const Mgr::functor text(new Mgr::functor::impl<Text>([](Tuple, List<std::string>::ElementPtr) {}));
    EXPECT_FALSE(text.get<Text>().empty());
    EXPECT_TRUE(text.get<Pairs>().empty());
    // The empty function is shared.
    EXPECT_EQ(&text.get<Pairs>(), &empty.get<Pairs>());
    const Mgr::functor copy = text;
    EXPECT_EQ(&copy.get<Text>(), &text.get<Text>());
}

} // namespace
