#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <kre/wlt/core/WLTFunctionEvent.h>
#include <kre/wlt/core/WLTMgr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <rw/RWTHRxmsg.h>
#include <toolkit/QVLog.h>
#include <wlt/WLTDispatcher.h>

#include "WLTTestSupport.h"

using namespace wlttest;

namespace {

using Text = List<std::string>;
using TextFunction = boost::function<void(WLTHandler*, Tuple, Text::ElementPtr)>;
using TextEvent = WLTFunctionEvent<TextFunction>;

// Routing decided by a test.
class TestPolicy : public WLTRoutingPolicy {
public:
    using Route = std::function<WLTRouteDecision(const Event&, const WLTRIEPkgPtr&, RWBitVec&)>;
    explicit TestPolicy(Route route) : _route(std::move(route)) {}
    WLTRouteDecision route(const Event& prototype, WLTRIEPkgPtr package, RWBitVec& bits) override
    {
        return _route(prototype, package, bits);
    }

private:
    Route _route;
};

void setPolicy(Rig& rig, TestPolicy::Route route)
{
    rig.component->wltDispatcher()->setRoutingPolicy(WLTRoutingPolicyPtr(new TestPolicy(std::move(route)),
                                                                         QVExplicitInit()));
}

WLTRouteDecision keep(RWBitVec& bits, std::vector<size_t> places)
{
    for (size_t i = 0; i < bits.length(); ++i) bits.clearBit(i);
    for (size_t i : places) bits.setBit(i);
    return WLTRouteDecision(WLTRouteDecision::Final);
}

std::string wordOf(const Event& prototype)
{
    const auto* e = dynamic_cast<const WLTFunctionEventBase<Tuple>*>(&prototype);
    return e ? boost::get<0>(e->getTuple()).std() + "[" + boost::get<1>(e->getTuple()).asString(" ") + "]" : "?";
}

// Completion of a barrier list made by a test: the listing, once, on
// whichever thread.
struct Completion {
    std::mutex mutex;
    int calls = 0;
    std::string listing;
    std::thread::id thread;

    Text::Function function()
    {
        return [this](AggList<std::string>& l) {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            listing = listText("", {}, l);
            thread = std::this_thread::get_id();
        };
    }
    bool done()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls > 0;
    }
};

// Closes the slot with the name of the handler it runs on.
const TextFunction answerWithName = [](WLTHandler* h, Tuple, Text::ElementPtr e) { e->close(h->name().std()); };

TEST(WLTDispatchFunction, RoutingChoosesThePlaces)
{
    struct Case {
        const char* name;
        int places;
        TestPolicy::Route route;
        bool routed;
        std::string listing;
    };
    const Case cases[] = {
        {"bits 1 and 3", 4, [](const Event&, const WLTRIEPkgPtr&, RWBitVec& b) { return keep(b, {1, 3}); }, true,
         "cmd[a ]:h1,h3"},
        {"every bit cleared", 4, [](const Event&, const WLTRIEPkgPtr&, RWBitVec& b) { return keep(b, {}); }, true,
         "cmd[a ]:"},
        {"routing error", 4,
         [](const Event&, const WLTRIEPkgPtr&, RWBitVec&) { return WLTRouteDecision(WLTRouteDecision::Error); }, false,
         "cmd[a ]:"},
        {"no places", 0, [](const Event&, const WLTRIEPkgPtr&, RWBitVec&) { return WLTRouteDecision(); }, true,
         "cmd[a ]:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.places);
        setPolicy(rig, c.route);
        Completion completion;
        Text::Ptr list = Text::makePtr(completion.function());
        Text::Ptr routed = rig.component->wltDispatcher()->dispatchFunction<std::string, WLTHandler, Tuple>(
            answerWithName, Tuple("cmd", QVAdminCommandArgList{"a"}), WLTRIEPkgPtr(), list);
        EXPECT_EQ(routed.isValid(), c.routed);
        if (routed) {
            EXPECT_EQ(routed.get(), list.get());
        }
        list.unset();
        routed.unset();
        ASSERT_TRUE(eventually([&] { return completion.done(); }));
        EXPECT_EQ(completion.listing, c.listing);
    }
}

// Each tuple has its own entry, with the slots of its own places.
TEST(WLTDispatchFunction, EntriesAndSlotsPerTuple)
{
    Rig rig(4);
    std::vector<std::string> seenByPolicy;
    setPolicy(rig, [&](const Event& prototype, const WLTRIEPkgPtr& package, RWBitVec& bits) {
        const auto* e = dynamic_cast<const TextEvent*>(&prototype);
        seenByPolicy.push_back(wordOf(prototype) + (e && !e->getResult() ? " without slot" : " with slot") +
                               (package ? " with package" : "") + " of " + std::to_string(bits.length()));
        return boost::get<0>(e->getTuple()) == "first" ? keep(bits, {0, 2}) : keep(bits, {3});
    });
    Completion completion;
    {
        Text::Ptr list = Text::makePtr(completion.function());
        auto& dispatcher = *rig.component->wltDispatcher();
        dispatcher.dispatchFunction<std::string, WLTHandler, Tuple>(answerWithName, Tuple("first", QVAdminCommandArgList{}),
                                                                    WLTRIEPkgPtr(), list);
        dispatcher.dispatchFunction<std::string, WLTHandler, Tuple>(
            answerWithName, Tuple("second", QVAdminCommandArgList{"x"}), WLTRIEPkgPtr(), list);
    }
    ASSERT_TRUE(eventually([&] { return completion.done(); }));
    EXPECT_EQ(completion.listing, "first[]:h0,h2 / second[x ]:h3");
    EXPECT_EQ(seenByPolicy, (std::vector<std::string>{"first[] without slot of 4", "second[x ] without slot of 4"}));
}

// An event the dispatcher cannot deliver is dropped; its slot ends failed.
TEST(WLTDispatchFunction, UndeliveredEventFailsItsSlot)
{
    QVScopedLogCapture log;
    Rig rig(2);
    rig.component->shutdown();
    setPolicy(rig, [](const Event&, const WLTRIEPkgPtr&, RWBitVec& b) { return keep(b, {0, 1}); });
    Completion completion;
    {
        Text::Ptr list = Text::makePtr(completion.function());
        rig.component->wltDispatcher()->dispatchFunction<std::string, WLTHandler, Tuple>(
            answerWithName, Tuple("cmd", QVAdminCommandArgList{}), WLTRIEPkgPtr(), list);
    }
    ASSERT_TRUE(completion.done());
    EXPECT_EQ(completion.listing, "cmd[]:!x,!x");
}

class PlainEvent : public EventT<PlainEvent, Event> {};

} // namespace

template <>
struct kre::app::core::EventClassName<PlainEvent> {
    static constexpr const char* text = "WLTTestPlainEvent";
};

namespace {

std::vector<size_t> chosen(const RWBitVec& bits)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < bits.length(); ++i)
        if (bits.testBit(i)) out.push_back(i);
    return out;
}

// The default routing: a command goes to the handlers that registered its
// word, any other event to the handlers that take its type.
TEST(WLTRouting, DefaultPolicy)
{
    Rig rig(4);
    rig.addText("disp_book", answerAny, listText, {1, 3});
    rig.handler(2).setCanHandleEvent(PlainEvent::eventType());
    const WLTRoutingPolicyPtr policy = rig.component->wltDispatcher()->routingPolicyPtr();
    struct Case {
        const char* name;
        const Event& prototype;
        std::vector<size_t> places;
    };
    const TextEvent registered(answerWithName, Tuple("disp_book", QVAdminCommandArgList{}), Text::ElementPtr());
    const TextEvent unknown(answerWithName, Tuple("nobody_has_it", QVAdminCommandArgList{}), Text::ElementPtr());
    const PlainEvent plain;
    const Case cases[] = {
        {"registered word", registered, {1, 3}},
        {"word nobody registered", unknown, {}},
        {"other event", plain, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RWBitVec bits(4, true);
        EXPECT_FALSE(policy->route(c.prototype, WLTRIEPkgPtr(), bits).error());
        EXPECT_EQ(chosen(bits), c.places);
    }
    EXPECT_EQ(rig.ask({"disp_book"}), "disp_book[]:any,any");
}

TEST(WLTFunctionEvent, OneTypePerAnswerTypeUnderOneName)
{
    using PairFunction =
        boost::function<void(WLTHandler*, Tuple, List<std::pair<bool, std::string>>::ElementPtr)>;
    using IntFunction = boost::function<void(WLTHandler*, Tuple, List<int>::ElementPtr)>;
    const int text = TextEvent::eventType().value();
    const int pair = WLTFunctionEvent<PairFunction>::eventType().value();
    const int number = WLTFunctionEvent<IntFunction>::eventType().value();
    EXPECT_NE(text, pair);
    EXPECT_NE(pair, number);
    EXPECT_NE(text, number);
    EXPECT_EQ(TextEvent::eventType().asString(), "WLTFunctionEvent");
    EXPECT_EQ(WLTFunctionEvent<PairFunction>::eventType().asString(), "WLTFunctionEvent");
    const TextEvent event(answerWithName, Tuple("w", QVAdminCommandArgList{}), Text::ElementPtr());
    EXPECT_EQ(event.type().value(), text);
    EXPECT_FALSE(event.persistent());
}

// The fan-out, run by the action table on this thread as the dispatcher
// of the administration manager would.
struct Request {
    AdminEvent::AdminResult result;
    EventPtr event;

    Request(const std::string& word, const QVAdminCommandArgList& args)
        : event(new AdminEvent(word, word, args, QVNetAdminFunctor(), result), QVExplicitInit())
    {
    }
    const AdminEvent& adminEvent() const { return static_cast<const AdminEvent&>(*event); }
    // The reply text, or "exception: <text>".
    std::string reply() const
    {
        if (!result.waitFor(std::chrono::seconds(20))) return "no reply";
        try {
            return result.redeem().std();
        } catch (const RWTHRxmsg& e) {
            return std::string("exception: ") + e.why();
        }
    }
};

// Two requests from one command, the first refused by the routing: one log
// line, the second still sent; the aggregator sees both entries.
TEST(WLTFanOut, PreprocessedRequestsAndRouteFailure)
{
    QVScopedLogCapture log;
    Rig rig(2);
    setPolicy(rig, [](const Event& prototype, const WLTRIEPkgPtr&, RWBitVec& b) {
        return wordOf(prototype) == "split[1 ]" ? WLTRouteDecision(WLTRouteDecision::Error) : keep(b, {0, 1});
    });
    for (int i = 0; i < 2; ++i)
        rig.handler(i).adminFunctions().addAdminCommand(
            wlt::command = "split", wlt::function = [](RWCString, QVAdminCommandArgList a) { return a.front(); },
            wlt::usage = "", wlt::detail = "", wlt::preprocessor = splitArguments,
            wlt::aggregator = [](const std::string& name, const QVAdminCommandArgList& args,
                                 const AggList<std::string>& answers) {
                // The command's own tuple comes with the answers.
                return name + "(" + args.asString(",") + ") " + listText(name, args, answers);
            });
    EXPECT_EQ(rig.ask({"split", "1", "2"}), "split(1,2,) split[1 ]: / split[2 ]:2,2");
    EXPECT_EQ(errorTexts(log), std::vector<std::string>{"WLTMgr::execute : failed to dispatch function"});
}

// Nothing to send: the aggregator runs inside the fan-out, with no entry.
TEST(WLTFanOut, EmptyRequestListCompletesAtOnce)
{
    Rig rig(1);
    std::thread::id aggregatedOn;
    rig.handler(0).adminFunctions().addAdminCommand(
        wlt::command = "none", wlt::function = answerAny, wlt::usage = "", wlt::detail = "",
        wlt::preprocessor = [](Tuple, QVFastList<Tuple, QVFastListO1Size>&) { return true; },
        wlt::aggregator = [&](RWCString, QVAdminCommandArgList, const AggList<std::string>& answers) {
            aggregatedOn = std::this_thread::get_id();
            return RWCString("entries " + std::to_string(answers.size()));
        });
    Request request("none", {});
    rig.actions().handleSpecificEvent(request.adminEvent());
    EXPECT_TRUE(request.result.redeemable());
    EXPECT_EQ(request.reply(), "entries 0");
    EXPECT_EQ(aggregatedOn, std::this_thread::get_id());
}

// A preprocessor that throws, and one that copies a tuple that throws:
// the operator gets an error reply at once.
TEST(WLTFanOut, PreparationFailureAnswersTheOperator)
{
    QVScopedLogCapture log;
    Rig rig(1);
    rig.handler(0).adminFunctions().addAdminCommand(
        wlt::command = "broken", wlt::function = answerAny, wlt::usage = "", wlt::detail = "",
        wlt::preprocessor = [](Tuple, QVFastList<Tuple, QVFastListO1Size>&) -> bool {
            throw std::runtime_error("cannot split");
        },
        wlt::aggregator = listText);
    EXPECT_EQ(rig.ask({"broken", "x"}),
              "Command {broken} failed: Exception caught preparing request: cannot split");
    EXPECT_EQ(errorTexts(log),
              std::vector<std::string>{"WLTMgr::execute : failed to prepare command {broken}: cannot split"});
}

// Routing that throws: the exception leaves the fan-out, and the
// aggregator still answers with what was dispatched.
TEST(WLTFanOut, ExceptionWhileDispatching)
{
    Rig rig(2);
    setPolicy(rig, [](const Event& prototype, const WLTRIEPkgPtr&, RWBitVec& b) -> WLTRouteDecision {
        if (wordOf(prototype) == "split[bad ]") throw std::runtime_error("routing broke");
        return keep(b, {1});
    });
    rig.handler(1).adminFunctions().addAdminCommand(
        wlt::command = "split", wlt::function = [](RWCString, QVAdminCommandArgList a) { return a.front(); },
        wlt::usage = "", wlt::detail = "", wlt::preprocessor = splitArguments, wlt::aggregator = listText);
    Request request("split", {"ok", "bad", "never"});
    EXPECT_THROW(rig.actions().handleSpecificEvent(request.adminEvent()), std::runtime_error);
    EXPECT_EQ(request.reply(), "split[ok ]:ok / split[bad ]:");
}

// A chosen handler without an administration-function manager answers
// nothing: its slot ends failed, the others still answer.
TEST(WLTFanOut, HandlerWithoutManager)
{
    Rig rig(2);
    rig.addText("disp_book", [](RWCString, QVAdminCommandArgList) { return std::string("book"); }, listText);
    rig.handler(1).deregisterPlugIn(WLTAdminFunctionMgr::classPlugInType());
    // The default routing would leave that handler out.
    setPolicy(rig, [](const Event&, const WLTRIEPkgPtr&, RWBitVec& b) { return keep(b, {0, 1}); });
    EXPECT_EQ(rig.ask({"disp_book"}), "disp_book[]:book,!x");
}

// The fan-out keeps its own reference until every request is out: a
// handler that answers the first request at once cannot complete the
// command early.
TEST(WLTFanOutConcurrency, FirstAnswerCannotCompleteEarly)
{
    Rig rig(1);
    std::atomic<bool> firstAnswered{false};
    std::atomic<int> completions{0};
    setPolicy(rig, [&](const Event& prototype, const WLTRIEPkgPtr&, RWBitVec& b) {
        if (wordOf(prototype) == "split[2 ]") {
            EXPECT_TRUE(eventually([&] { return firstAnswered.load(); }));
            EXPECT_EQ(completions.load(), 0);
        }
        return keep(b, {0});
    });
    rig.handler(0).adminFunctions().addAdminCommand(
        wlt::command = "split",
        wlt::function = [&](RWCString, QVAdminCommandArgList a) {
            firstAnswered = true;
            return a.front();
        },
        wlt::usage = "", wlt::detail = "",
        wlt::preprocessor = splitArguments,
        wlt::aggregator = [&](const std::string& n, const QVAdminCommandArgList& a, const AggList<std::string>& l) {
            ++completions;
            return listText(n, a, l);
        });
    EXPECT_EQ(rig.ask({"split", "1", "2"}), "split[1 ]:1 / split[2 ]:2");
    EXPECT_EQ(completions.load(), 1);
}

// Three handlers: one aggregation, on the thread of the handler that
// answered last, with the answers in handler order.
TEST(WLTFanOutConcurrency, AggregatesOnTheLastHandlersThread)
{
    Rig rig(3);
    std::atomic<bool> release{false};
    std::atomic<std::thread::id> lastHandler{};
    std::thread::id aggregatedOn;
    std::atomic<int> aggregations{0};
    for (int i = 0; i < 3; ++i)
        rig.handler(i).adminFunctions().addAdminCommand(
            wlt::command = "disp_book",
            wlt::function = [&, i](RWCString, QVAdminCommandArgList) {
                if (i == 0) {
                    lastHandler = std::this_thread::get_id();
                    while (!release) std::this_thread::yield();
                }
                return "h" + std::to_string(i);
            },
            wlt::usage = "", wlt::detail = "",
            wlt::aggregator = [&](const std::string& n, const QVAdminCommandArgList& a,
                                  const AggList<std::string>& l) {
                ++aggregations;
                aggregatedOn = std::this_thread::get_id();
                return listText(n, a, l);
            });
    rig.addText("mark", answerAny, listText, {1, 2});
    Request request("disp_book", {});
    rig.actions().handleSpecificEvent(request.adminEvent());
    // The caller's event goes at once; the aggregator has its own copy.
    request.event.unset();
    // Handlers run their events in order: once h1 and h2 have answered
    // this, they are done with the command, and h0 is the last.
    EXPECT_EQ(rig.ask({"mark"}), "mark[]:any,any");
    EXPECT_FALSE(request.result.redeemable());
    release = true;
    EXPECT_EQ(request.reply(), "disp_book[]:h0,h1,h2");
    EXPECT_EQ(aggregations.load(), 1);
    EXPECT_EQ(aggregatedOn, lastHandler.load());
}

} // namespace

// Every handler runs the command as the operator it came from, on its own
// thread, and is without one afterwards.
TEST(WLTFanOut, HandlersRunTheCommandAsItsOperator)
{
    Rig rig(3);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    rig.addText("whoami", [&](RWCString, QVAdminCommandArgList) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
        return kre::app::core::AdminMgr::getAdminUserID();
    }, listText);
    {
        kre::app::core::AdminMgr::OperatorScope scope("alice");
        EXPECT_EQ(rig.ask({"whoami"}), "whoami[]:alice,alice,alice");
    }
    EXPECT_EQ(rig.ask({"whoami"}), "whoami[]:,,");
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}
