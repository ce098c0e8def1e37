#include <kre/wlt/core/WLTAdminFunctionMgr.h>
#include <kre/wlt/core/WLTFunction.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include <rw/RWTHRxmsg.h>

#include "WLTTestSupport.h"

using namespace wlttest;

namespace {

using Mgr = WLTAdminFunctionMgr;

static_assert(std::is_same_v<WLTFunction::unbindTuple<Mgr::Async<std::string>::BoundFunction>::Function,
                             Mgr::Async<std::string>::Function>);
static_assert(std::is_same_v<WLTFunction::unbindTuple<Mgr::Async<std::string>::BoundAggregator>::Function,
                             Mgr::Async<std::string>::Aggregator>);
static_assert(std::is_same_v<Mgr::Sync<std::string>::Function,
                             boost::function<std::string(RWCString, QVAdminCommandArgList)>>);

TEST(WLTFunction, BindTupleTakesTheTupleApart)
{
    boost::function<std::string(RWCString, QVAdminCommandArgList, int)> f = [](RWCString name,
                                                                               QVAdminCommandArgList args, int n) {
        return name.std() + ":" + args.asString(",") + std::to_string(n);
    };
    const auto bound = WLTFunction::bindTuple(f);
    EXPECT_EQ(bound(Tuple("cancel", QVAdminCommandArgList{"ABC", "5"}), 7), "cancel:ABC,5,7");

    Tuple t("disp_book", QVAdminCommandArgList{"x"});
    EXPECT_EQ(&WLTFunction::get<0>(t), &boost::get<0>(t));
    EXPECT_EQ(&WLTFunction::get<1>(t), &boost::get<1>(t));
}

// The escrow of a request, with the outcome the operator gets.
struct Outcome {
    bool exception;
    std::string text;
};

Outcome outcome(const AdminEvent& event)
{
    const AdminEvent::AdminResult& result = event.result();
    EXPECT_TRUE(result.redeemable());
    try {
        return Outcome{false, result.redeem().std()};
    } catch (const RWTHRxmsg& e) {
        return Outcome{true, e.why()};
    }
}

TEST(WLTFunction, ExceptionSafeAggregatorCompletesTheEscrow)
{
    using Sync = Mgr::Sync<std::string>::Aggregator;
    const std::string prefix = "Exception caught in aggregation performing request: ";
    struct Case {
        const char* name;
        Sync aggregator;
        QVAdminCommandArgList args;
        Outcome expected;
    };
    const Case cases[] = {
        {"reply", [](RWCString n, QVAdminCommandArgList, const AggList<std::string>&) { return n; }, {},
         {false, "disp_book"}},
        {"empty reply is a reply", [](RWCString, QVAdminCommandArgList, const AggList<std::string>&) {
             return RWCString();
         },
         {"a"}, {false, ""}},
        {"throws, with arguments",
         [](RWCString, QVAdminCommandArgList, const AggList<std::string>&) -> RWCString {
             throw std::runtime_error("boom");
         },
         {"--mdSymbol", "XYZ"}, {true, prefix + "--mdSymbol XYZ "}},
        {"throws, no arguments",
         [](RWCString, QVAdminCommandArgList, const AggList<std::string>&) -> RWCString { throw 42; }, {},
         {true, prefix}},
        {"empty aggregator", Sync(), {"ABC"}, {true, prefix + "ABC "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdminEvent event;
        const AggList<std::string> answers;
        Mgr::bindAggregator<std::string>(c.aggregator)("disp_book", c.args, answers, event);
        const Outcome got = outcome(event);
        EXPECT_EQ(got.exception, c.expected.exception);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.text.find("disp_book") != std::string::npos, !c.expected.exception && c.args.empty());
    }
}

TEST(WLTFunction, BindFunctionClosesTheSlotWithTheAnswer)
{
    AggList<std::string> seen;
    List<std::string>::Ptr list = List<std::string>::makePtr([&](AggList<std::string>& l) { seen = l; });
    list->addTuple(Tuple("disp_book", QVAdminCommandArgList{}));
    List<std::string>::ElementPtr ok = List<std::string>::assignElementPtr(list);
    List<std::string>::ElementPtr thrown = List<std::string>::assignElementPtr(list);

    const auto answer = Mgr::bindFunction<std::string>([](RWCString, QVAdminCommandArgList) { return "OK"; });
    answer("disp_book", {}, ok);
    EXPECT_EQ(ok->iou().redeem(), "OK");

    const auto throwing = Mgr::bindFunction<std::string>(
        [](RWCString, QVAdminCommandArgList) -> std::string { throw std::runtime_error("no"); });
    EXPECT_THROW(throwing("disp_book", {}, thrown), std::runtime_error);
    EXPECT_FALSE(thrown->iou().closed());
    EXPECT_FALSE(thrown->iou().error());

    list.unset();
    ok.unset();
    thrown.unset();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(listText("", {}, seen), "disp_book[]:OK,!x");
}

} // namespace
