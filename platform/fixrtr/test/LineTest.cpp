#include <fixrtr/Line.h>
#include <fixrtr/UMPSession.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kre::router::vumo;

class TestLine : public Line<FixRtrLineTraits> {
public:
    using Line::Line;
    void setAdminManager(const AdminMgrPtr&) override {}
    void connect() override {}
    bool send(const MessagePtr&) override { return true; }
    const RWCString& type() const override { return _type; }
    RWCString address() const override { return name(); }
    unsigned long numMsgsPersisted() const override { return 0; }
    RWCString printStatus(const RWCString&) const override { return RWCString(); }

private:
    RWCString _type{"TestLine"};
};

TEST(Line, TellsTheRouterOfUpDownAndLoggedMessages)
{
    TestLine line("t/1");
    line.deliverConnect("no callback yet", "t/1", "here");  // nobody listening: kept, not lost state
    EXPECT_TRUE(line.isUp());

    std::vector<StatusChange> changes;
    line.setStatusFunctor([&](const StatusChange& c) { changes.push_back(c); });
    line.deliverDisconnect("STOPPED_BY_APPLICATION", "t/1", "loc");
    line.deliverConnect("HANDSHAKE_SUCCESS", "t/1", "loc2");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]._source, "t/1");
    EXPECT_FALSE(changes[0]._isUp);
    EXPECT_FALSE(changes[0]._isTransient);
    EXPECT_EQ(changes[0]._reason, "STOPPED_BY_APPLICATION");
    EXPECT_EQ(changes[1]._location, "loc2");
    EXPECT_TRUE(changes[1]._isUp);

    line.deliverLogCallback(LogCallbackData(LogCallbackData::Outgoing, line.name(), "x", 1, 0,
                                            LogCallbackData::RAW, LogCallbackData::RAW));  // none set: dropped
    std::string logged;
    line.setLogCallbackFunctor(
        [&](const LogCallbackData& d) { logged = d.connName().std() + ":" + std::string(d.data(), d.length()); });
    line.deliverLogCallback(LogCallbackData(LogCallbackData::Incoming, line.name(), "8=FIX", 5, 3,
                                            LogCallbackData::SFIX, LogCallbackData::BFIX));
    EXPECT_EQ(logged, "t/1:8=FIX");

    RWCString reason;
    EXPECT_TRUE(line.enabled());
    EXPECT_FALSE(line.disable(reason));
    EXPECT_EQ(reason, "line t/1 cannot be disabled");
    EXPECT_TRUE(line.enabled());
    EXPECT_TRUE(line.enable(reason));
    line.setOutgoingMsgLogMode(false);
    EXPECT_FALSE(line.outgoingMsgLogMode());
    EXPECT_TRUE(line.incomingMsgLogMode());
}

TEST(ZuvEvozorConnStatusEvent, CarriesTheStatusUnderItsOwnEventName)
{
    const ZuvEvozorConnStatusEvent e("conn", false, true, "FixRtrUMPRcvLine", "t/1", "Received 35=US", "t/1",
                                     "TCP:1.2.3.4:5", true, "2");
    EXPECT_EQ(ZuvEvozorConnStatusEvent::className(), "ZuvEvozorConnStatusEvent");
    EXPECT_EQ(e.type().asString(), "ZuvEvozorConnStatusEvent");
    const kre::app::proc::ConnStatusEvent& base = e;
    EXPECT_EQ(base.connName(), "conn");
    EXPECT_TRUE(base.isUp());
    EXPECT_EQ(e.reason(), "Received 35=US");
    EXPECT_EQ(e.senderLocation(), "TCP:1.2.3.4:5");
    EXPECT_TRUE(e.isLogical());
    EXPECT_EQ(e.secMsgMode(), "2");
}

TEST(UMPSession, Text)
{
    EXPECT_EQ(UMPSession(UMPSession::EOS, "TCP:1.2.3.4:5", "t/.*", "t/1", nullptr).toString(),
              "EOS of source [TCP:1.2.3.4:5] on topic [t/1] for [t/.*]");
}

}
