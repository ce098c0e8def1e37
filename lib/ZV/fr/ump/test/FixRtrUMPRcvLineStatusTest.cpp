// A receiving line's status text, statistics and option queries, before
// its receiver exists and with a live one hearing a source.
#include <ZV/fr/ump/FixRtrUMPRcvLine.h>

#include <QVBase/QVSingleton.h>
#include <ZV/fr/ump/UMPConfigMgr.h>
#include <fixrtr/UMPContext.h>
#include <lbm/lbm.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "RcvLineProbe.h"

namespace {

using namespace kre::router::vumo;
using kre::router::vumo::rcvtest::ProbeRcvLine;
using SourceInfo = FixRtrUMPRcvLine::SourceInfo;

TEST(RcvLineStatus, WithoutAReceiver)
{
    ProbeRcvLine plain("T.status.plain");
    ProbeRcvLine wildcard("T\\.status\\..*", nullptr, true);
    EXPECT_EQ(wildcard.getStats(), "Receiver stats not supported for wildcard receivers");
    EXPECT_EQ(plain.getStats(), "Receiver for T.status.plain not initialized");
    std::ostringstream dump;
    plain.dump(dump);
    wildcard.dump(dump);
    EXPECT_EQ(dump.str(), "");
    RWCString value("kept");
    EXPECT_FALSE(plain.option("transport", value));
    EXPECT_EQ(value, "kept");

    if (QVSingleton<UMPConfigMgr>::instance().frUMPDebug()) GTEST_SKIP() << "FR_UMP_DEBUG is set";
    SourceInfo* p = plain.publisher("srcUp");
    plain.notice(LBM_MSG_BOS, "srcUp", p);
    plain.publisher("srcDown");
    SourceInfo* gone = plain.publisher("srcGone");
    FixRtrUMPRcvLine::src_delete_notification_callback("srcGone", &plain, gone);
    const std::string status = plain.printStatus("  ").std();
    EXPECT_NE(status.find("  Resolved Topics :\n"), std::string::npos) << status;
    EXPECT_NE(status.find("    srcUp T.status.plain (UP)\n"), std::string::npos) << status;
    EXPECT_NE(status.find("    srcDown  (DOWN)\n"), std::string::npos) << status;
    EXPECT_EQ(status.find("srcGone"), std::string::npos) << status;
    EXPECT_NE(status.find("  LineType     : Subscriber\n  LineStatus   : Stopped\n  Entitlements : Passed\n"),
              std::string::npos)
        << status;
    EXPECT_NE(wildcard.printStatus("").std().find("LineType     : WildCard Subscriber\n"), std::string::npos);
}

TEST(RcvLineStatus, WithALiveReceiver)
{
    UMPContext ctx("statusCtx", "east", "inproc", {});
    UMPLBMOptions options;
    options.insert("status_test_option", "one", false);
    ProbeRcvLine line("T.status.live", &ctx, false, options);
    bool started = false;
    ctx.execute([&] { started = line.startReceiver(); });
    ASSERT_TRUE(started);
    EXPECT_EQ(line.getStats(), "No receivers were created\n");

    RWCString value;
    EXPECT_TRUE(line.option("status_test_option", value));
    EXPECT_EQ(value, "one,");
    EXPECT_FALSE(line.option("no_such_option", value));
    EXPECT_EQ(value, "");
    std::ostringstream dump;
    line.dump(dump);
    EXPECT_EQ(dump.str().rfind("Receiver for topic pattern T.status.live options dump:\n", 0), 0u) << dump.str();

    // A source of the topic in session gives one record.
    lbm_topic_t* topic = nullptr;
    lbm_src_t* src = nullptr;
    ctx.execute([&] {
        ASSERT_EQ(lbm_src_topic_alloc(&topic, ctx.getLbmCtx(), "T.status.live", nullptr), 0);
        ASSERT_EQ(lbm_src_create(&src, ctx.getLbmCtx(), topic, nullptr, nullptr, nullptr), 0);
    });
    ASSERT_NE(src, nullptr);
    ctx.execute([&] { lbm_src_send(src, "x", 1, LBM_MSG_FLUSH); });
    ctx.execute([] {});
    const std::string stats = line.getStats().std();
    EXPECT_EQ(stats.rfind("Source #1", 0), 0u) << stats;
    EXPECT_EQ(stats.find("Source #2"), std::string::npos) << stats;
    EXPECT_EQ(stats.back(), '\n');
    EXPECT_NE(line.printStatus("").std().find("LineStatus   : Started\n"), std::string::npos);

    ctx.execute([&] {
        lbm_src_delete(src);
        line.stopReceiver(false);
    });
    EXPECT_EQ(line.getStats(), "Receiver for T.status.live not initialized");
}

} // namespace
