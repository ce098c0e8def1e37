#include <fixrtr/FixRtrBuiltInLines.h>
#include <fixrtr/FixRtrConnectionMgr.h>
#include <fixrtr/FixRtrRules.h>

#include <app/base/App.h>
#include <toolkit/QVLog.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace kre::router::vumo;

QVHDOMElementPtr xml(const std::string& text) { return QVHDOMDocument::parseString(text)->getRootElement(); }

ZVFixMessagePtr fix(const std::string& text)
{
    std::string soh = text;
    for (char& c : soh)
        if (c == ';') c = '\x01';
    return ZVFixMessageFactory::allocate(soh.data(), soh.size());
}

TEST(FixRtrConnectionMgr, BuildsConnectionsByProtocolAndRefusesDuplicates)
{
    FixRtrConnectionMgr mgr;
    QVScopedLogCapture log;
    ASSERT_TRUE(mgr.initialize(kre::app::core::App::netLoop(),
                               xml("<R><FixSession name=\"S\" up=\"true\"/>"
                                   "<FixRtrTestLine name=\"T\" transient=\"true\" startupStatusAlert=\"false\"/></R>")));
    EXPECT_EQ(mgr.connectionLineType("S"), "FixSession");
    EXPECT_EQ(mgr.connectionLineType("T"), "FixRtrTestLine");
    EXPECT_TRUE(mgr.connectionIsTransient("T"));
    EXPECT_FALSE(mgr.startupConnectionStatusAlertEnabled("T"));
    EXPECT_TRUE(mgr.startupConnectionStatusAlertEnabled("S"));
    EXPECT_TRUE(mgr.connectionLineType("X").isNull());
    EXPECT_TRUE(mgr.addConnection("FixSession", xml("<FixSession name=\"S\"/>")).isNull());
    EXPECT_TRUE(mgr.addConnection("Nothing", xml("<Nothing name=\"N\"/>")).isNull());
    EXPECT_EQ(log.texts().back(), "Failed to add Nothing connection: unknown connection protocol {Nothing}");
    ConnectionSet names;
    mgr.getConnections(names);
    EXPECT_EQ(names.size(), 2u);
}

TEST(FixRtrConnectionMgr, DisabledConnectionsAreNotEstablished)
{
    FixRtrConnectionMgr mgr;
    ASSERT_TRUE(mgr.initialize(kre::app::core::App::netLoop(),
                               xml("<R><FixSession name=\"S\" up=\"true\"/><FixSession name=\"D\" up=\"true\" "
                                   "enabled=\"false\"/><FixSession name=\"E\" up=\"true\"/></R>")));
    RWCString reply;
    mgr.setConnectionStatus("E", false, reply);
    mgr.start();
    EXPECT_TRUE(mgr.connectionIsUp("S"));
    EXPECT_FALSE(mgr.connectionIsUp("D"));
    EXPECT_FALSE(mgr.connectionIsUp("E"));
    EXPECT_EQ(mgr.addConnection("FixSession", xml("<FixSession name=\"L\" up=\"true\"/>")), "L");
    EXPECT_TRUE(mgr.connectionIsUp("L")) << "added after start: starts at once";
    mgr.stop();
    EXPECT_FALSE(mgr.connectionIsUp("S"));
}

TEST(FixRtrConnectionMgr, SessionKeepsWhatItSendsAndMovesItToTape)
{
    FixRtrConnectionMgr mgr;
    ASSERT_TRUE(mgr.initialize(kre::app::core::App::netLoop(), xml("<R><FixSession name=\"S\" up=\"true\"/></R>")));
    EXPECT_FALSE(mgr.send(fix("35=D;"), "S")) << "not started";
    mgr.start();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(mgr.send(fix("35=D;"), "S"));
    EXPECT_FALSE(mgr.send(fix("35=D;"), "X"));
    EXPECT_EQ(mgr.connectionNumMsgsPersisted("S"), 4u);
    EXPECT_EQ(mgr.freePmapMemoryUsingTape(MinLimit), 1u);
    EXPECT_EQ(mgr.numMsgsPersistedWithAdaptiveTape("S", true), 2u);
    EXPECT_EQ(mgr.numMsgsPersistedWithAdaptiveTape("S", false), 4u);
    mgr.freePmapMemoryUsingTape(MaxLimit);
    EXPECT_EQ(mgr.numMsgsPersistedWithAdaptiveTape("S", true), 0u);
}

TEST(FixRtrRules, SubscriptionsMatchByCriteria)
{
    FixRtrSubscriptionMgr subs;
    ASSERT_TRUE(subs.initialize(xml("<Z><Subscriptions><Subscription connection=\"A\" criteria=\"35=D;55=IBM\"/>"
                                    "<Subscription connection=\"B\" criteria=\"35=D|35=F\"/></Subscriptions></Z>")));
    ConnectionSet names;
    subs.getMatches(*fix("35=D;55=IBM;"), names);
    EXPECT_EQ(names.size(), 2u);
    ConnectionSet cancel;
    subs.getMatches(*fix("35=F;55=IBM;"), cancel);
    EXPECT_EQ(cancel.size(), 1u);
    EXPECT_TRUE(cancel.find("B") != cancel.end());
    for (const char* bad : {"<Z><Subscriptions><Subscription criteria=\"35=D\"/></Subscriptions></Z>",
                            "<Z><Subscriptions><Subscription connection=\"A\" criteria=\"35\"/></Subscriptions></Z>"}) {
        FixRtrSubscriptionMgr refused;
        EXPECT_FALSE(refused.initialize(xml(bad))) << bad;
    }
}

TEST(FixRtrRules, ModificationsSetAndEraseByDirection)
{
    FixRtrModifyMgr mods;
    ASSERT_TRUE(mods.initialize(xml("<Z><Modifications>"
                                    "<Modification connection=\"A\" direction=\"in\" set=\"1=x;58=y\" erase=\"55\"/>"
                                    "<Modification connection=\"A\" direction=\"out\" set=\"100=z\"/>"
                                    "</Modifications></Z>")));
    ZVFixMessagePtr in = fix("35=D;55=IBM;");
    const ZVFixMessage* before = in.get();
    EXPECT_TRUE(mods.modifyFrom("A", in));
    EXPECT_NE(in.get(), before) << "a new message";
    EXPECT_EQ(in->asString(';'), "35=D;1=x;58=y;");
    ZVFixMessagePtr same = fix("35=D;");
    EXPECT_FALSE(mods.modifyFrom("B", same));
    const ZVFixMessagePtr out = fix("35=D;");
    ZVFixMessagePtr changed;
    EXPECT_TRUE(mods.modifyTo("A", out, changed));
    EXPECT_EQ(changed->asString(';'), "35=D;100=z;");
    EXPECT_EQ(out->asString(';'), "35=D;") << "the input stays";
    for (const char* bad : {"<Z><Modifications><Modification connection=\"A\" direction=\"up\"/></Modifications></Z>",
                            "<Z><Modifications><Modification connection=\"A\" direction=\"in\" set=\"x=1\"/></Modifications></Z>",
                            "<Z><Modifications><Modification connection=\"A\" direction=\"in\" erase=\"-3\"/></Modifications></Z>",
                            "<Z><Modifications><Modification direction=\"in\"/></Modifications></Z>"}) {
        FixRtrModifyMgr refused;
        EXPECT_FALSE(refused.initialize(xml(bad))) << bad;
    }
}

TEST(FixRtrRules, LogIncomingAfterModifyIsPerThread)
{
    EXPECT_FALSE(FixRtrTSD::isLogIncomingAfterModify());
    FixRtrTSD::setLogIncomingAfterModify(true);
    bool other = true;
    std::thread([&] { other = FixRtrTSD::isLogIncomingAfterModify(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(FixRtrTSD::isLogIncomingAfterModify());
    FixRtrTSD::setLogIncomingAfterModify(false);
}

} // namespace
