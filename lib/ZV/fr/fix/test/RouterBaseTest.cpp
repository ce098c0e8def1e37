// The router base: configuration, the start-up check, status and alert
// events, connections added at run time.
#include "RouterTestSupport.h"

namespace kre::router::vumo::test {
namespace {

using kre::app::proc::AlertEvent;
using kre::app::proc::Message;

class RouterBase : public RouterFixture {};

TEST_F(RouterBase, AlertThresholdDefaultsUnlessAPositiveNumber)
{
    const struct {
        const char* element;
        std::uint64_t expected;
    } cases[] = {
        {"", 5000},
        {"<AlertThreshold>0</AlertThreshold>", 5000},
        {"<AlertThreshold>abc</AlertThreshold>", 5000},
        {"<AlertThreshold>-1</AlertThreshold>", 5000},
        {"<AlertThreshold> 7000 </AlertThreshold>", 7000},
        {"<AlertThreshold>7000x</AlertThreshold>", 5000},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(init("<ZuvEvozor/>", "", c.element)) << c.element;
        EXPECT_EQ(router().alertThreshold(), c.expected) << c.element;
    }
}

TEST_F(RouterBase, MissingConnectionElementOrRefusedConnectionFailsInitialisation)
{
    QVScopedLogCapture log;
    _router = std::make_unique<ZuvEvozor>();
    EXPECT_FALSE(_router->initialize(block("<ZuvEvozor><ZuvEvozor/></ZuvEvozor>")));
    EXPECT_EQ(log.texts().back(), "Can't find FixRouter child");
    log.clear();
    EXPECT_FALSE(init("<ZuvEvozor/>", "<NoSuchKind name=\"X\"/>"));
    EXPECT_EQ(log.texts().back(), "Failed to initialize FixRouter  Connection Mgr");
}

// Five seconds after start, on the test clock: one down event for the
// connection still down, none for the one that is up, none for the one
// that asks for no check.
TEST_F(RouterBase, StartupCheckReportsConnectionsStillDownOnce)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixSession name=\"S\" up=\"true\"/>"
                                     "<FixRtrTestLine name=\"T\"/>"
                                     "<FixRtrTestLine name=\"Q\" startupStatusAlert=\"false\"/>"));
    router().start();
    EXPECT_EQ(App::netLoop().pending(), 2u);
    App::netLoop().advance(4999);
    EXPECT_TRUE(_recorder->of<ZuvEvozorConnStatusEvent>().empty());
    App::netLoop().advance(1);
    const auto events = _recorder->of<ZuvEvozorConnStatusEvent>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->connName(), "T");
    EXPECT_FALSE(events[0]->isUp());
    EXPECT_FALSE(events[0]->isTransient());
    EXPECT_EQ(events[0]->reason(), "checked in initialization timer callback");
    EXPECT_EQ(events[0]->lineType(), "FixRtrTestLine");
    EXPECT_EQ(events[0]->address(), "test:T");
    EXPECT_TRUE(events[0]->topic().isNull());
}

TEST_F(RouterBase, StatusChangesBecomeEventsOnceTheLoopRuns)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixRtrTestLine name=\"T\" transient=\"true\"/>"));
    QVScopedLogCapture log;
    line("T")->setUp(true, "early");
    EXPECT_TRUE(_recorder->of<ZuvEvozorConnStatusEvent>().empty());
    EXPECT_EQ(log.size(), 0u);

    App::netLoop().setLooping(true);
    line("T")->setUp(true, "logged on");
    ASSERT_EQ(_recorder->of<ZuvEvozorConnStatusEvent>().size(), 1u);
    const auto* e = _recorder->of<ZuvEvozorConnStatusEvent>()[0];
    EXPECT_TRUE(e->isUp());
    EXPECT_TRUE(e->isTransient());
    EXPECT_EQ(e->reason(), "logged on");
    EXPECT_EQ(e->senderLocation(), "test:T");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Transient connection {T} is now UP"});

    log.clear();
    ScopedLogMode off(router(), ZuvEvozorLogModeTraits::LogConnectionStatusChange, false);
    line("T")->setUp(false, "gone");
    EXPECT_EQ(_recorder->of<ZuvEvozorConnStatusEvent>().size(), 2u);
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(RouterBase, ConnectionAlertBecomesAMajorAlertEvent)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixRtrTestLine name=\"A\"/>"));
    line("A")->raise("Kind", "what happened");
    const auto alerts = _recorder->of<AlertEvent>();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->component(), "FixRouter");
    EXPECT_EQ(alerts[0]->name(), "A~Kind");
    EXPECT_EQ(alerts[0]->description(), "what happened");
    EXPECT_EQ(alerts[0]->severity(), Message::Major);
    EXPECT_EQ(alerts[0]->docLink(), kre::app::proc::Constants::KREPARTS_DOC_LINK);
}

TEST_F(RouterBase, AddedConnectionGetsItsCheckAndRefusedOneNothing)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", ""));
    router().start();
    EXPECT_EQ(router().addConnection("FixRtrTestLine", block("<FixRtrTestLine name=\"N\"/>")), "N");
    EXPECT_TRUE(router().connectionExists("N"));
    EXPECT_EQ(App::netLoop().pending(), 1u);
    EXPECT_TRUE(router().addConnection("FixRtrTestLine", block("<FixRtrTestLine/>")).isNull());
    EXPECT_TRUE(router().addConnection("FixRtrTestLine", block("<FixRtrTestLine name=\"N\"/>")).isNull());
    EXPECT_EQ(App::netLoop().pending(), 1u);
    App::netLoop().advance(5000);
    ASSERT_EQ(_recorder->of<ZuvEvozorConnStatusEvent>().size(), 1u);
    EXPECT_EQ(_recorder->of<ZuvEvozorConnStatusEvent>()[0]->connName(), "N");
}

} // namespace
} // namespace kre::router::vumo::test
