// The router component: mode, rules and their reload, the persistence
// path, the log modes.
#include "RouterTestSupport.h"

namespace kre::router::vumo::test {
namespace {

class RouterComponent : public RouterFixture {};

TEST_F(RouterComponent, OnlyStandAloneExactlyGivesTheStandAloneMode)
{
    const struct {
        const char* own;
        ZuvEvozor::Mode mode;
    } cases[] = {
        {"<ZuvEvozor mode=\"StandAlone\"/>", ZuvEvozor::StandAloneProcess},
        {"<ZuvEvozor mode=\"standalone\"/>", ZuvEvozor::Resource},
        {"<ZuvEvozor mode=\"StandAloneProcess\"/>", ZuvEvozor::Resource},
        {"<ZuvEvozor mode=\"Resource\"/>", ZuvEvozor::Resource},
        {"<ZuvEvozor mode=\"\"/>", ZuvEvozor::Resource},
        {"<ZuvEvozor/>", ZuvEvozor::Resource},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(init(c.own, "")) << c.own;
        EXPECT_EQ(router().mode(), c.mode) << c.own;
    }
}

TEST_F(RouterComponent, WithoutItsOwnChildNothingIsSet)
{
    QVScopedLogCapture log;
    _router = std::make_unique<ZuvEvozor>();
    EXPECT_FALSE(_router->initialize(block("<ZuvEvozor><FixRouter/></ZuvEvozor>")));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Can't find fixrouter child"});
    RWCString report;
    EXPECT_TRUE(kre::app::proc::MarkDown::markDown(false, "", report));
    EXPECT_TRUE(report.isNull()) << "no notification registered";
}

TEST_F(RouterComponent, SessionPersistencePathDefaultsUnderTheRuntimeDirectory)
{
    App::setRuntimePath("/run/zarn");
    std::string path;
    ASSERT_TRUE(init("<ZuvEvozor><Protocols><FixSession/></Protocols></ZuvEvozor>", ""));
    ASSERT_TRUE(_config->getValue(path, "ZuvEvozor/Protocols/FixSession/FixSessionPersistencePath"));
    EXPECT_EQ(path, "/run/zarn/FIX");
    ASSERT_TRUE(init("<ZuvEvozor><Protocols><FixSession><FixSessionPersistencePath>/keep</FixSessionPersistencePath>"
                     "</FixSession></Protocols></ZuvEvozor>",
                     ""));
    ASSERT_TRUE(_config->getValue(path, "ZuvEvozor/Protocols/FixSession/FixSessionPersistencePath"));
    EXPECT_EQ(path, "/keep");
    EXPECT_EQ(_config->getElement("ZuvEvozor/Protocols/FixSession")->getChildElements().size(), 1u);
    ASSERT_TRUE(init("<ZuvEvozor><Protocols/></ZuvEvozor>", ""));
    EXPECT_TRUE(_config->getElement("ZuvEvozor/Protocols")->getChildElements().empty());
    App::setRuntimePath(".");
}

TEST_F(RouterComponent, LogModesStartInTheirDefaultStates)
{
    _router = std::make_unique<ZuvEvozor>();
    using M = ZuvEvozorLogModeTraits;
    const std::set<int> on = {M::LogIncomingFix, M::LogOutgoingFix, M::LogUnmatchedOutgoingFix,
                              M::LogConnectionStatusChange, M::LogUMPFix};
    for (int mode = M::First; mode <= M::Last; ++mode)
        EXPECT_EQ(router().logMode(mode), on.count(mode) != 0) << mode;
    EXPECT_TRUE(AdaptiveTapeDisabled) << "FR_DISABLE_ADAPTIVE_TAPE is not set for the tests";
}

// A reload whose modification rule is refused keeps routing by the rules in
// force: the new subscriptions do not take over on their own.
TEST_F(RouterComponent, RefusedReloadKeepsTheRulesInForce)
{
    const std::string lines = "<FixRtrTestLine name=\"B\"/><FixRtrTestLine name=\"C\"/>";
    ASSERT_TRUE(init("<ZuvEvozor><Subscriptions><Subscription connection=\"B\" criteria=\"35=D\"/></Subscriptions>"
                     "<Modifications><Modification connection=\"B\" direction=\"out\" set=\"58=old\"/></Modifications>"
                     "</ZuvEvozor>",
                     lines));
    QVScopedLogCapture log;
    EXPECT_FALSE(router().reload(block(
        "<ZuvEvozor><ZuvEvozor><Subscriptions><Subscription connection=\"C\" criteria=\"35=D\"/></Subscriptions>"
        "<Modifications><Modification connection=\"C\" direction=\"sideways\"/></Modifications></ZuvEvozor>"
        "<FixRouter/></ZuvEvozor>")));
    EXPECT_EQ(log.texts().back(), "Failed to initialize ZuvEvozor Modification Mgr");
    EXPECT_TRUE(router().sendMessage("X", fix("35=D;55=IBM;")));
    ASSERT_EQ(line("B")->sent().size(), 1u);
    EXPECT_EQ(line("B")->sent()[0].message.asString(';'), "35=D;55=IBM;58=old;");
    EXPECT_TRUE(line("C")->sent().empty());

    EXPECT_FALSE(router().reload(block(
        "<ZuvEvozor><ZuvEvozor><Subscriptions><Subscription connection=\"C\" criteria=\"55\"/></Subscriptions>"
        "</ZuvEvozor></ZuvEvozor>")));
    EXPECT_EQ(log.texts().back(), "Failed to initialize ZuvEvozor Subscription Mgr");
    EXPECT_TRUE(router().sendMessage("X", fix("35=D;")));
    EXPECT_EQ(line("B")->sent().size(), 2u);

    EXPECT_TRUE(router().reload(block(
        "<ZuvEvozor><ZuvEvozor><Subscriptions><Subscription connection=\"C\" criteria=\"35=D\"/></Subscriptions>"
        "</ZuvEvozor><AlertThreshold>9</AlertThreshold></ZuvEvozor>")));
    EXPECT_TRUE(router().sendMessage("X", fix("35=D;")));
    EXPECT_EQ(line("B")->sent().size(), 2u);
    ASSERT_EQ(line("C")->sent().size(), 1u);
    EXPECT_EQ(line("C")->sent()[0].message.asString(';'), "35=D;");
    EXPECT_EQ(router().alertThreshold(), 9u);
}

} // namespace
} // namespace kre::router::vumo::test
