// Reading the orders file, reading reports, and which requests and orders
// still wait.
#include <zarnClient/Orders.h>

#include <ZV/fixMessage/fixBinMessage/Message.h>
#include <ZV/fixMessage/fixBinMessage/MessageFactory.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zarnclient;

const char* const Reply = "test/reply";

std::vector<Request> read(const std::string& text, std::string* error = nullptr)
{
    std::istringstream in(text);
    std::vector<Request> requests;
    std::string e;
    const bool ok = readOrders(in, Reply, requests, e);
    if (error) *error = e;
    if (!ok) requests.clear();
    return requests;
}

std::unique_ptr<kre::fix::bin::Message> wireOf(const Request& r)
{
    return std::unique_ptr<kre::fix::bin::Message>(kre::fix::bin::MessageFactory::allocate(r.wire.data(), r.wire.size()));
}

std::string tag(const kre::fix::bin::Message& m, int t)
{
    std::string v;
    m.getPair(t, v);
    return v;
}

// The wire holds the reply topic, the request's order id and version.
void expectWireCarriesItsFields(const Request& r)
{
    const auto m = wireOf(r);
    ASSERT_TRUE(m);
    EXPECT_EQ(tag(*m, 7202), Reply);
    QVUuid u;
    ASSERT_TRUE(m->getPair(10914, u));
    EXPECT_EQ(u, r.orderUUId);
    unsigned int v = 0;
    ASSERT_TRUE(m->getPair(10916, v));
    EXPECT_EQ(v, r.orderVId);
}

const QVUuid Given("0f7a3a52-0f4c-4d3c-9d3f-6d1e2b3c4d5e");

TEST(ReadOrders, FillsInReturnAddressIdentityAndVersions)
{
    const std::vector<Request> r = read("# a comment\n"
                                        "8=FIX.4.2;35=D;11=a;55=IBM;54=1;38=100;7202=someone/else\n"
                                        "\n"
                                        "35=G|11=a2|41=a|38=50\n"
                                        "35=F;11=a3;41=a2\r\n"
                                        "35=D;11=b;10914=" + Given.asString() + ";10916=7\n"
                                        "35=F;41=b\n"
                                        "   # indented comment\n"
                                        "35=G;41=zz;10914=" + Given.asString() + ";10916=3\n");
    ASSERT_EQ(r.size(), 6u);
    struct Expect {
        int line;
        char type;
        int order; // 0: the generated one, 1: Given
        uint32_t vid;
    };
    const Expect expected[] = {{2, 'D', 0, 1}, {4, 'G', 0, 2}, {5, 'F', 0, 3}, {6, 'D', 1, 7}, {7, 'F', 1, 8}, {9, 'G', 1, 3}};
    const QVUuid generated = r[0].orderUUId;
    EXPECT_TRUE(generated.notNull());
    EXPECT_NE(generated, Given);
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].line, expected[i].line);
        EXPECT_EQ(r[i].msgType, expected[i].type);
        EXPECT_EQ(r[i].orderUUId, expected[i].order == 0 ? generated : Given);
        EXPECT_EQ(r[i].orderVId, expected[i].vid);
        expectWireCarriesItsFields(r[i]);
        EXPECT_EQ(tag(*wireOf(r[i]), 35), std::string(1, expected[i].type));
    }
    EXPECT_EQ(tag(*wireOf(r[0]), 55), "IBM");
    EXPECT_EQ(tag(*wireOf(r[1]), 41), "a");
    // Two files give two orders apart.
    EXPECT_NE(read("35=D;11=a\n")[0].orderUUId, read("35=D;11=a\n")[0].orderUUId);
}

TEST(ReadOrders, RenewedIdsAreFreshInTheWireTooAndKeepTheirLinks)
{
    std::vector<Request> r = read("35=D;11=a;55=IBM;54=1;38=100\n"
                                  "35=G;11=a2;41=a;38=50\n"
                                  "35=D;11=b;10914=" + Given.asString() + ";10916=7\n"
                                  "35=F;41=b\n"
                                  "35=D;11=c\n"
                                  "35=F;11=c2;41=c\n");
    ASSERT_EQ(r.size(), 6u);
    const std::vector<Request> before = r;
    renewOrderIds(r);
    const int sameAs[] = {-1, 0, -1, -1, -1, 4}; // the request whose new id it takes
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        if (before[i].orderUUId == Given) EXPECT_EQ(r[i].orderUUId, Given);
        else if (sameAs[i] < 0) EXPECT_NE(r[i].orderUUId, before[i].orderUUId);
        else EXPECT_EQ(r[i].orderUUId, r[static_cast<size_t>(sameAs[i])].orderUUId);
        EXPECT_EQ(r[i].orderVId, before[i].orderVId);
        expectWireCarriesItsFields(r[i]);
        for (int t : {35, 41}) EXPECT_EQ(tag(*wireOf(r[i]), t), tag(*wireOf(before[i]), t));
    }
    EXPECT_NE(r[0].orderUUId, r[4].orderUUId);
    EXPECT_EQ(tag(*wireOf(r[0]), 55), "IBM");
}

TEST(ReadOrders, RefusesUnusableLines)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"35=D;11=a\n35=8;11=b\n", "line 2: MsgType(35) must be D, F or G"},
        {"11=a;55=IBM\n", "line 1: MsgType(35) must be D, F or G"},
        {"35=DD;11=a\n", "line 1: MsgType(35) must be D, F or G"},
        {"35=D;garbage\n", "line 1: not a FIX message"},
        {"35=F;11=c;41=nobody\n", "line 1: without OrderUUId(10914), OrigClOrdID(41) must name an earlier request's ClOrdID(11)"},
        {"35=G;11=c\n", "line 1: without OrderUUId(10914), OrigClOrdID(41) must name an earlier request's ClOrdID(11)"},
        {"35=D;10914=not-a-uuid\n", "line 1: OrderUUId(10914) is not a UUID"},
        {"35=D;10916=x\n", "line 1: OrderVId(10916) is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_TRUE(read(c.text, &error).empty());
        EXPECT_EQ(error, c.error);
    }
}

std::string binaryReport(const std::vector<std::pair<int, std::string>>& fields)
{
    kre::fix::bin::Message m;
    for (const auto& [t, v] : fields) m.setPair(t, v);
    return m.asBinBuffer();
}

TEST(ReadReport, BinaryAndTextFix)
{
    const std::string uuid = Given.asString();
    const std::string texts[] = {
        binaryReport({{35, "8"}, {10914, uuid}, {10916, "2"}, {39, "4"}}),
        "8=FIX.4.2\x01" "35=8\x01" "10914=" + uuid + "\x01" "10916=2\x01" "39=4\x01",
    };
    for (const std::string& t : texts) {
        Report r;
        ASSERT_TRUE(readReport(t.data(), t.size(), r));
        EXPECT_EQ(r.msgType, "8");
        EXPECT_TRUE(r.hasOrder);
        EXPECT_EQ(r.orderUUId, Given);
        EXPECT_TRUE(r.hasVersion);
        EXPECT_EQ(r.orderVId, 2u);
        EXPECT_EQ(r.ordStatus, "4");
    }
    Report r;
    const std::string bare = "35=9\x01";
    ASSERT_TRUE(readReport(bare.data(), bare.size(), r));
    EXPECT_FALSE(r.hasOrder);
    EXPECT_FALSE(r.hasVersion);
    const std::string junk = "no fix here";
    EXPECT_FALSE(readReport(junk.data(), junk.size(), r));
}

// Reports of the orders of one file, as the engine could send them.
TEST(Progress, DoneOnceEveryRequestIsAnsweredAndEveryOrderFinal)
{
    const std::vector<Request> r = read("35=D;11=a\n"    // a: new
                                        "35=D;11=b\n"    // b: new, filled, its cancel too late
                                        "35=F;41=b\n"
                                        "35=D;11=c\n"    // c: new, replace, fill
                                        "35=G;41=c\n"
                                        "35=F;41=zz;10914=" + Given.asString() + "\n"); // unknown order
    ASSERT_EQ(r.size(), 6u);
    const QVUuid a = r[0].orderUUId, b = r[1].orderUUId, c = r[3].orderUUId;
    auto report = [](const char* type, const QVUuid& u, uint32_t v, const char* status) {
        Report rep;
        rep.msgType = type;
        rep.hasOrder = true;
        rep.orderUUId = u;
        rep.hasVersion = true;
        rep.orderVId = v;
        rep.ordStatus = status;
        return rep;
    };
    struct Step {
        Report report;
        size_t waitingAfter;
    };
    const Step steps[] = {
        {report("8", a, 1, "0"), 9},            // a acked: its request answered, the order open
        {report("8", QVUuid(true), 1, "2"), 9}, // another client's order
        {report("D", a, 1, "2"), 9},            // not a report
        {report("8", a, 1, "2"), 8},            // a filled: final
        {report("8", a, 1, "2"), 8},            // again: nothing more
        {report("9", Given, 1, "8"), 6},        // cancel of an unknown order rejected
        {report("8", c, 1, "0"), 5},
        {report("9", c, 2, "0"), 4},            // replace rejected: answered, c still live
        {report("8", c, 1, "2"), 3},            // c filled under its old version
        {report("8", b, 1, "0"), 2},
        {report("8", b, 1, "2"), 1},            // every order final, b's cancel unanswered
        {report("9", b, 2, "8"), 0},            // ... until it is rejected
    };
    Progress p;
    for (const Request& req : r) p.expect(req);
    EXPECT_EQ(p.waiting().size(), 10u); // six requests, four orders
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        p.seen(steps[i].report);
        EXPECT_EQ(p.waiting().size(), steps[i].waitingAfter) << ::testing::PrintToString(p.waiting());
        EXPECT_EQ(p.done(), steps[i].waitingAfter == 0);
    }
}

TEST(Progress, WaitingNamesTheLinesInFileOrder)
{
    const std::vector<Request> r = read("35=D;11=a\n35=D;11=b\n35=F;41=a\n");
    Progress p;
    for (const Request& req : r) p.expect(req);
    Report ack;
    ack.msgType = "8";
    ack.hasOrder = ack.hasVersion = true;
    ack.orderUUId = r[0].orderUUId;
    ack.orderVId = 1;
    ack.ordStatus = "0";
    p.seen(ack);
    const std::string a = r[0].orderUUId.asString(), b = r[1].orderUUId.asString();
    EXPECT_EQ(p.waiting(), (std::vector<std::string>{
                               "order " + a + " (line 1): no final state",
                               "line 2: 35=D request of order " + b + " version 1 not answered",
                               "order " + b + " (line 2): no final state",
                               "line 3: 35=F request of order " + a + " version 2 not answered",
                           }));
}

TEST(Progress, RoundTripOfEachAnsweredRequestAndReportsWhoseExecIdCameBefore)
{
    const std::vector<Request> r = read("35=D;11=a\n35=D;11=b\n");
    using Clock = Progress::Clock;
    const Clock::time_point t0 = Clock::now();
    Progress p;
    p.expect(r[0], t0);
    p.expect(r[1], t0 + std::chrono::microseconds(10));
    auto report = [&](const Request& req, const char* status, const char* execId) {
        Report rep;
        rep.msgType = "8";
        rep.hasOrder = rep.hasVersion = true;
        rep.orderUUId = req.orderUUId;
        rep.orderVId = 1;
        rep.ordStatus = status;
        rep.execId = execId;
        return rep;
    };
    p.seen(report(r[1], "0", "E1"), t0 + std::chrono::microseconds(40));
    p.seen(report(r[0], "0", "E2"), t0 + std::chrono::microseconds(50));
    p.seen(report(r[0], "2", "E3"), t0 + std::chrono::microseconds(60)); // not the answer: no round trip
    p.seen(report(r[0], "2", "E3"), t0 + std::chrono::microseconds(70)); // the same report again
    p.seen(report(r[1], "2", ""), t0 + std::chrono::microseconds(80));   // no ExecID: not compared
    p.seen(report(r[1], "2", ""), t0 + std::chrono::microseconds(90));
    EXPECT_EQ(p.roundTrips(), (std::vector<std::chrono::nanoseconds>{std::chrono::microseconds(30),
                                                                     std::chrono::microseconds(50)}));
    EXPECT_EQ(p.repeatedReports(), 1u);
    EXPECT_TRUE(p.done());
}

}
