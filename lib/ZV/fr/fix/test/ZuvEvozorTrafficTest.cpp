// The router's traffic: the message log, outbound routing, inbound
// delivery and the mark-down notice.
#include "RouterTestSupport.h"

#include <ZV/fr/fix/FixMsgEvent.h>

namespace kre::router::vumo::test {
namespace {

using D = LogCallbackData;
using M = ZuvEvozorLogModeTraits;

class RouterLog : public RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        ASSERT_TRUE(init("<ZuvEvozor/>", ""));
    }
    std::vector<std::string> logged(const D& data)
    {
        QVScopedLogCapture log;
        router().logCallback(data);
        return log.texts();
    }
};

TEST_F(RouterLog, LineShowsDirectionFormatsNameDataAndSequence)
{
    const RWCString a("A");
    const std::string text = "8=FIX.4.2\x01" "9=5\x01" "10=000\x01";
    const std::string ctl = std::string("58=a\tb\x7f") + "\xc3\xa9" + std::string(1, '\0') + "\x01";
    const std::string big(3000, 'x');
    const struct {
        D data;
        std::string line;
    } cases[] = {
        {D(D::Outgoing, a, text.data(), text.size(), 17, D::RAW, D::DONTLOG),
         "Sent FixMsg (msgFormat: RAW, destination: A): 8=FIX.4.2;9=5;10=000; (SeqNo:17)"},
        {D(D::Incoming, a, text.data(), text.size(), 0, D::SFIX, D::BFIX),
         "Received FixMsg (msgFormat: SFIX, wireFormat: BFIX, source: A): 8=FIX.4.2;9=5;10=000; (SeqNo:0)"},
        {D(D::Outgoing, a, text.data(), text.size(), 0, D::DONTLOG, D::DONTLOG),
         "Sent FixMsg (destination: A): 8=FIX.4.2;9=5;10=000;"},
        {D(D::Outgoing, a, text.data(), 0, 3, D::XML, D::XML), "Sent FixMsg (destination: A):  (SeqNo:3)"},
        {D(D::Outgoing, a, ctl.data(), ctl.size(), 0, D::BFIX, D::RAW),
         "Sent FixMsg (msgFormat: BFIX, wireFormat: RAW, destination: A): 58=a\\x09b\\x7F\\xC3\\xA9\\x00;"},
        {D(D::Outgoing, a, big.data(), big.size(), 0, D::RAW, D::RAW),
         "Sent FixMsg (msgFormat: RAW, wireFormat: RAW, destination: A): " + std::string(2048, 'x') +
             "... (3000 bytes)"},
    };
    for (const auto& c : cases) {
        const auto lines = logged(c.data);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST_F(RouterLog, ModeOffCostsNoLineAndCallbacksTakeOver)
{
    const RWCString a("A");
    const std::string text = "35=D\x01";
    const D out(D::Outgoing, a, text.data(), text.size(), 1, D::SFIX, D::SFIX);
    const D in(D::Incoming, a, text.data(), text.size(), 1, D::SFIX, D::SFIX);
    {
        ScopedLogMode off(router(), M::LogOutgoingFix, false);
        EXPECT_TRUE(logged(out).empty());
        EXPECT_EQ(logged(in).size(), 1u);
    }
    {
        ScopedLogMode off(router(), M::LogIncomingFix, false);
        EXPECT_TRUE(logged(in).empty());
        EXPECT_EQ(logged(out).size(), 1u);
    }
    std::vector<std::string> strings;
    router().logStringCallback(RWTFunctor1<const RWCString&>([&](const RWCString& s) { strings.push_back(s.std()); }));
    EXPECT_TRUE(logged(out).empty());
    EXPECT_EQ(strings, std::vector<std::string>{"Sent FixMsg (msgFormat: SFIX, wireFormat: SFIX, destination: A): 35=D; (SeqNo:1)"});
    int records = 0;
    router().logMessageCallback(RWTFunctor1<const D&>([&](const D&) { ++records; }));
    ScopedLogMode off(router(), M::LogOutgoingFix, false);
    EXPECT_TRUE(logged(out).empty());
    EXPECT_EQ(records, 1) << "the record callback comes before the modes";
    EXPECT_EQ(strings.size(), 1u);
}

// The line leaves through the router's formatter: every SOH in it, the
// connection's name included, shows as ";", also for the string callback.
TEST_F(RouterLog, EverySohOfTheLineShowsAsSemicolon)
{
    const RWCString name("A\x01" "B");
    const std::string text = "35=D\x01";
    const D out(D::Outgoing, name, text.data(), text.size(), 0, D::SFIX, D::DONTLOG);
    const std::vector<std::string> expected{"Sent FixMsg (msgFormat: SFIX, destination: A;B): 35=D;"};
    EXPECT_EQ(logged(out), expected);
    std::vector<std::string> strings;
    router().logStringCallback(RWTFunctor1<const RWCString&>([&](const RWCString& s) { strings.push_back(s.std()); }));
    EXPECT_TRUE(logged(out).empty());
    EXPECT_EQ(strings, expected);
}

// A FIX session's own sends reach the log through the connection manager.
TEST_F(RouterLog, SessionSendsAreLogged)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixSession name=\"S\" up=\"true\"/>"));
    router().start();
    QVScopedLogCapture log;
    EXPECT_TRUE(router().sendMessage("X", fix("35=D;55=IBM;"), RWCString("S")));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Sent FixMsg (msgFormat: SFIX, wireFormat: SFIX, destination: S): 35=D;55=IBM; (SeqNo:1)"});
    EXPECT_EQ(router().connectionNumMsgsPersisted("S"), 1u);
}

class RouterRouting : public RouterFixture {
protected:
    void SetUp() override
    {
        RouterFixture::SetUp();
        ASSERT_TRUE(init("<ZuvEvozor><Subscriptions>"
                         "<Subscription connection=\"A\" criteria=\"35=D\"/>"
                         "<Subscription connection=\"B\" criteria=\"35=D\"/>"
                         "<Subscription connection=\"C\" criteria=\"35=D\"/>"
                         "</Subscriptions><Modifications>"
                         "<Modification connection=\"B\" direction=\"out\" set=\"58=toB\" erase=\"55\"/>"
                         "</Modifications></ZuvEvozor>",
                         "<FixRtrTestLine name=\"A\"/><FixRtrTestLine name=\"B\"/>"
                         "<FixRtrTestLine name=\"C\" refuse=\"true\"/><FixRtrTestLine name=\"S\"/>"));
    }
};

TEST_F(RouterRouting, AllSubscribersTriedOneRefusingStillSucceeds)
{
    EXPECT_TRUE(router().sendMessage("S", fix("35=D;55=IBM;")));
    ASSERT_EQ(line("A")->sent().size(), 1u);
    ASSERT_EQ(line("B")->sent().size(), 1u);
    EXPECT_EQ(line("A")->sent()[0].message.asString(';'), "35=D;55=IBM;");
    EXPECT_EQ(line("B")->sent()[0].message.asString(';'), "35=D;58=toB;");
    EXPECT_FALSE(line("B")->sent()[0].withUnchanged);
    EXPECT_TRUE(line("S")->sent().empty());
}

TEST_F(RouterRouting, NeverBackToTheSourceUnlessNamed)
{
    QVScopedLogCapture log;
    line("A")->setRefuse(true);
    line("B")->setRefuse(true);
    EXPECT_FALSE(router().sendMessage("A", fix("35=D;")));
    EXPECT_TRUE(line("A")->sent().empty());
    EXPECT_TRUE(log.texts().empty()) << "there were subscribers";
    EXPECT_FALSE(router().sendMessage("A", fix("35=F;")));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Unmatched FixMsg (source: A): 35=F;"});

    line("A")->setRefuse(false);
    ConnectionSet set;
    set.insert("A");
    EXPECT_TRUE(router().sendMessage("A", fix("35=F;"), set));
    EXPECT_EQ(line("A")->sent().size(), 1u);
    EXPECT_FALSE(router().sendMessage("A", fix("35=F;"), ConnectionSet()));
    ConnectionSet matched;
    router().getMatchedConnections(fix("35=D;"), matched);
    EXPECT_EQ(matched.size(), 3u) << "the source is not taken out";
}

TEST_F(RouterRouting, DestinationsLineAndTheMessageBeforeItsRules)
{
    ScopedLogMode destinations(router(), M::LogOutgoingFixDestinations, true);
    ScopedLogMode before(router(), M::LogOutgoingFixBeforeModify, true);
    ConnectionSet one;
    one.insert("B");
    QVScopedLogCapture log;
    EXPECT_TRUE(router().sendMessage("S", fix("35=D;55=IBM;"), one));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Sending FixMsg (source: S): 35=D;55=IBM; to destinations: {B}"});
    ASSERT_EQ(line("B")->sent().size(), 1u);
    EXPECT_TRUE(line("B")->sent()[0].withUnchanged);
    EXPECT_EQ(line("B")->sent()[0].unchanged.asString(';'), "35=D;55=IBM;");
}

class RouterDelivery : public RouterFixture {};

TEST_F(RouterDelivery, ResourceModeHandsTheApplicationOneEventAckedOnce)
{
    ASSERT_TRUE(init("<ZuvEvozor><Modifications><Modification connection=\"T\" direction=\"in\" set=\"1=acct\"/>"
                     "</Modifications></ZuvEvozor>",
                     "<FixRtrTestLine name=\"T\"/>"));
    std::vector<unsigned> acks;
    line("T")->inject(fix("35=D;55=IBM;"), 42, AckFunctor([&](unsigned s) { acks.push_back(s); }));
    auto events = _recorder->of<FixMsgEvent>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->eventMask().value(), 6u);
    EXPECT_EQ(events[0]->body()->source(), "T");
    EXPECT_EQ(events[0]->body()->seqNo(), 42u);
    EXPECT_EQ(events[0]->fixMessage()->asString(';'), "35=D;55=IBM;1=acct;");
    EXPECT_TRUE(acks.empty()) << "not before the application is done with it";
    _recorder->clear();
    EXPECT_EQ(acks, std::vector<unsigned>{42});

    line("T")->inject(fix("35=D;"), 43);
    events = _recorder->of<FixMsgEvent>();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->eventMask().value(), 0u);
}

TEST_F(RouterDelivery, InvalidMessageIsDroppedWithItsSender)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixRtrTestLine name=\"T\"/>"));
    int acks = 0;
    QVScopedLogCapture log;
    line("T")->inject(ZVFixMessagePtr(), 1, AckFunctor([&](unsigned) { ++acks; }));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"received an invalid message which cannot be deserilized from the sender T ."});
    EXPECT_TRUE(_recorder->of<FixMsgEvent>().empty());
    EXPECT_EQ(acks, 0);
}

TEST_F(RouterDelivery, StandAloneForwardsToSubscribersButNotTheSource)
{
    ASSERT_TRUE(init("<ZuvEvozor mode=\"StandAlone\"><Subscriptions>"
                     "<Subscription connection=\"T\" criteria=\"35=D\"/><Subscription connection=\"U\" criteria=\"35=D\"/>"
                     "</Subscriptions><Modifications><Modification connection=\"T\" direction=\"in\" set=\"1=x\"/>"
                     "</Modifications></ZuvEvozor>",
                     "<FixRtrTestLine name=\"T\"/><FixRtrTestLine name=\"U\"/>"));
    int acks = 0;
    ScopedLogMode after(router(), M::LogIncomingFixAfterModify, true);
    QVScopedLogCapture log;
    line("T")->inject(fix("35=D;"), 5, AckFunctor([&](unsigned) { ++acks; }));
    EXPECT_TRUE(_recorder->of<FixMsgEvent>().empty());
    EXPECT_TRUE(line("T")->sent().empty());
    ASSERT_EQ(line("U")->sent().size(), 1u);
    EXPECT_EQ(line("U")->sent()[0].message.asString(';'), "35=D;1=x;");
    EXPECT_EQ(acks, 0);
    EXPECT_EQ(log.size(), 1u) << "the received line only: this thread did not ask for the modified one";
    FixRtrTSD::setLogIncomingAfterModify(true);
    log.clear();
    line("T")->inject(fix("35=D;"), 6);
    FixRtrTSD::setLogIncomingAfterModify(false);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.texts()[1], "Inbound FixMsg (source: T) modified to 35=D;1=x;");
}

class RouterMarkDown : public RouterFixture {};

// One connection of each kind: the session and the publishing line get no
// notice, the receiving line's goes to the bus, the other line gets "US".
TEST_F(RouterMarkDown, UpstreamConnectionsToldTheProcessIsDown)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", "<FixSession name=\"S\" up=\"true\"/>"
                                     "<FixRtrTestLine name=\"P\" lineType=\"FixRtrUMPSrcLine\"/>"
                                     "<FixRtrUMPRcvLine topic=\"prod/us/zarn/1/oms/REQ/b1\"/>"
                                     "<FixRtrTestLine name=\"T\" up=\"true\" transient=\"true\"/>"));
    router().start();
    RWCString report;
    QVScopedLogCapture log;
    EXPECT_FALSE(kre::app::proc::MarkDown::markDown(false, "line7", report));
    EXPECT_EQ(report.std(), "Sent 35=US [DOWN] message to 4 upstream connections\n"
                            "T {connected} \n"
                            "prod/us/zarn/1/oms/REQ/b1 {disconnected} (Failed to send)\n");
    ASSERT_EQ(line("T")->sent().size(), 1u);
    EXPECT_EQ(line("T")->sent()[0].message.asString(';'), "35=US;9606=line7;9604=0;9605=N;");
    EXPECT_TRUE(line("P")->sent().empty());
    EXPECT_EQ(log.texts().back(), "Failed to send 35=US [DOWN] notification to connection "
                                  "'prod/us/zarn/1/oms/REQ/b1' [LineType : FixRtrUMPRcvLine]");

    line("T")->setRefuse(true);
    EXPECT_FALSE(kre::app::proc::MarkDown::markUp(true, "", report));
    EXPECT_NE(report.std().find("Sent 35=US [UP] message to 4 upstream connections\n"), std::string::npos);
    EXPECT_NE(report.std().find("T {connected} (Failed to send)\n"), std::string::npos);
}

TEST_F(RouterMarkDown, NoConnectionsNothingToTell)
{
    ASSERT_TRUE(init("<ZuvEvozor/>", ""));
    RWCString report;
    EXPECT_TRUE(kre::app::proc::MarkDown::markDown(false, "", report));
    EXPECT_EQ(report.std(), "Sent 35=US [DOWN] message to 0 upstream connections\n");
}

} // namespace
} // namespace kre::router::vumo::test
