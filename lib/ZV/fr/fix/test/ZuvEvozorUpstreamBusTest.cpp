// The mark-down notice of a receiving line leaves on the bus, on the
// publishing line paired with the line's request topic. This file
// initialises the bus registry singleton, so it links after the tests that
// read it uninitialised.
#include "RouterTestSupport.h"

#include <algorithm>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/FixRtrUMPSrcLine.h>
#include <ZV/fr/ump/UMPCommon.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <ZV/fr/ump/test-support/ControlListener.h>
#include <fixrtr/UMPContext.h>

namespace kre::router::vumo::test {
namespace {

constexpr const char* Request = "prod/us/zarn/1/oms/REQ/b7";
constexpr const char* Reply = "prod/us/oms/1/zarn/RSP/b7";

class RouterUpstreamBus : public RouterFixture {};

TEST_F(RouterUpstreamBus, ReceivingLineNoticeLeavesOnThePairedPublishingLine)
{
    UMPConfigMgr& bus = QVSingleton<UMPConfigMgr>::instance();
    if (bus.isInitialized() && !bus.getDomain("east")) GTEST_SKIP() << "another test marked the registry initialised";
    const char* xml = R"(<UMPConfig product="zarnEngine">
  <Admin address="host1:7070"/>
  <Domain name="east" prefix="zv.router"/>
  <Context id="up" domain="east"><Source topic="prod/us/oms/1/zarn/RSP/b7"/></Context>
  <AccessControl><Publish product="zarnEngine"><Allow topic="prod/.*"/></Publish></AccessControl>
</UMPConfig>)";
    ASSERT_TRUE(bus.initialize(QVHDOMDocument::parseString(xml)->getRootElement()));
    static UMPContext up("up", "east", "", {});
    ASSERT_TRUE(bus.addContext(&up));
    ASSERT_TRUE(bus.createSources("up"));
    FixRtrUMPSrcLine* line = bus.getSource(Reply);
    ASSERT_NE(line, nullptr);

    ASSERT_TRUE(init("<ZuvEvozor/>", std::string("<FixSession name=\"S\" up=\"true\"/>") +
                                         "<FixRtrUMPSrcLine topic=\"" + Reply + "\"/>" +
                                         "<FixRtrUMPRcvLine topic=\"" + Request + "\"/>" +
                                         "<FixRtrTestLine name=\"T\" up=\"true\"/>"));
    EXPECT_EQ(router().connectionLineType(Reply), "FixRtrUMPSrcLine");
    ControlListener listener(Reply);
    bool started = false;
    up.execute([&] { started = line->startSource(); });
    ASSERT_TRUE(started);

    RWCString report;
    EXPECT_TRUE(kre::app::proc::MarkDown::markDown(false, "", report));
    const std::string text = report.std();
    EXPECT_EQ(text.rfind("Sent 35=US [DOWN] message to 4 upstream connections\n", 0), 0u);
    EXPECT_NE(text.find(std::string(Request) + " {disconnected} \n"), std::string::npos);
    EXPECT_NE(text.find("T {connected} \n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "no lines for the session and the publishing line";
    listener.awaitType(UMPCommon::US);
    up.execute([&] { line->stopSource(false); });
}

} // namespace
} // namespace kre::router::vumo::test
