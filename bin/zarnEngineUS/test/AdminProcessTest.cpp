// The engine's administration commands as an operator reaches them: through
// the administration server's socket of the engine's program, run as a
// child process with two handlers (IBM.N in bucket AtoM, TSLA.O in NtoZ, test-support/TwoHandlerConfig.h)
// over a nats-server of the test's own, fed orders by bin/zarnClient.
#include <app/AdminClient.h>
#include <app/base/AdminMgr.h>
#include <lbm/test-support/NatsServer.h>
#include <zarnEngineUS/test-support/EngineProcess.h>
#include <zarnEngineUS/test-support/TwoHandlerConfig.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zarnengine::testsupport;

const std::string AtoMRequest = AtoM.request;
const std::string AtoMReply = AtoM.reply;
const std::string NtoZRequest = NtoZ.request;
const std::string NtoZReply = NtoZ.reply;

class AdminOverNats : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_server.running()) << _server.log();
        _engine.emplace(ZARN_ENGINE_PROGRAM, std::vector<std::string>{twoHandlerConfig(_folder, _server.url())},
                        _folder);
        ASSERT_TRUE(_engine->waitForErr("Starting receiver for " + NtoZRequest)) << _engine->errText();
        ASSERT_TRUE(_engine->waitForErr("Starting receiver for " + AtoMRequest)) << _engine->errText();
        ASSERT_TRUE(_engine->waitForErr("received MarketOpenTimer timer event")) << _engine->errText();
        const std::vector<std::string> log = _engine->err();
        // No std::regex: the sanitizer build takes its library's false
        // "may be used uninitialized" warning as an error.
        const std::string listening = "Administration server listening on {127.0.0.1:";
        for (const std::string& line : log) {
            const size_t at = line.find(listening);
            if (at != std::string::npos) _port = static_cast<std::uint16_t>(std::stoi(line.substr(at + listening.size())));
        }
        ASSERT_NE(_port, 0) << _engine->errText();
    }
    void TearDown() override
    {
        if (!_engine) return;
        _engine->signal(SIGTERM);
        EXPECT_EQ(_engine->wait(), 0) << _engine->errText();
    }

    // The reply as the client reads it: without its final line break.
    std::string ask(const std::string& line)
    {
        const std::optional<std::string> reply = kre::app::core::AdminClient::request("127.0.0.1", _port, line);
        EXPECT_TRUE(reply.has_value()) << line;
        return reply.value_or("<no reply>");
    }
    // A client of one bucket sending the orders; it runs until every order
    // has ended or the time-out.
    std::unique_ptr<Program> client(const std::string& orders, const std::string& request, const std::string& reply)
    {
        const std::string file = _folder.write("orders-" + std::to_string(++_clients) + ".txt", orders);
        return std::make_unique<Program>(
            ZARNCLIENT_PROGRAM,
            std::vector<std::string>{"-f", file, "-t", request, "-r", reply, "--nats", _server.url(), "--nats-prefix",
                                     "zarn.us", "--timeout", "60"},
            _folder);
    }
    // ClOrdID -> OrderID (the OrderUUId in Base64) of every acknowledgement.
    static std::map<std::string, std::string> orderIds(Program& p)
    {
        std::map<std::string, std::string> ids;
        for (const std::string& r : p.out())
            if (fieldOf(r, "150") == "0") ids[fieldOf(r, "11")] = fieldOf(r, "37");
        return ids;
    }
    static std::string reportOf(Program& p, const std::string& orderId, const std::string& execType)
    {
        for (const std::string& r : p.out())
            if (fieldOf(r, "37") == orderId && fieldOf(r, "150") == execType) return r;
        return std::string();
    }

    Folder _folder;
    lbm::testing::NatsServer _server;
    std::optional<Program> _engine;
    std::uint16_t _port = 0;
    int _clients = 0;
};

const std::string Tail = " {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} ";

TEST_F(AdminOverNats, BookCommands)
{
    struct Case {
        const char* line;
        std::string reply;
    };
    const Case cases[] = {
        {"trigger_cross", "Usage: trigger_cross" + Tail},
        {"disp_book", "Usage: disp_book" + Tail},
        {"trigger_cross --mdExch N --mdSymbol IBM.N", "Usage: trigger_cross" + Tail},
        {"disp_book --mdExch N --mdSymbol IBM.N", "Usage: disp_book" + Tail},
        {"toggle_vexo start", "OK"},
        {"toggle_vexo Start", "Invalid usage"},
        {"trigger_cross start", "start"},
        {"disp_book --mdSymbol IBM.N ZZZ",
         "Error : MDSymbol ZZZ is either invalid or not available in product cache. Operation aborted."},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.line), c.reply) << c.line;
    const std::string books = ask("disp_book --mdSymbol IBM.N TSLA.O");
    EXPECT_EQ(books.rfind("Book for IBM.N:\n\n", 0), 0u) << books;
    const size_t tsla = books.find("Book for TSLA.O:\n\n");
    ASSERT_NE(tsla, std::string::npos) << books;
    EXPECT_NE(books.find("No entries.\n", tsla), std::string::npos) << books;
    EXPECT_EQ(ask("mkt_state_suspend --mdSymbol TSLA.O"), "Symbol TSLA.O suspended");
    EXPECT_EQ(ask("trigger_cross --mdSymbol TSLA.O"), "Skipping TSLA.O, symbol is suspended.");
    const std::string round = ask("trigger_cross --mdSymbol IBM.N");
    EXPECT_EQ(round.rfind("Triggering crossing round for IBM.N:\n\n", 0), 0u) << round;
    EXPECT_NE(round.find("trigger_cross admin"), std::string::npos) << round;
}

// The order commands on orders that clients of both buckets sent: one order
// shown, refused input, the operator's cancel reaching its client, the
// listing, and the bulk commands; the clients end once every order has.
TEST_F(AdminOverNats, OrderCommands)
{
    auto ibm = client("35=D;11=B1;55=IBM;7319=IBM.N;54=1;38=100;40=2;44=149.00;59=0;47=A;10197=TNL000000001\n"
                      "35=D;11=S1;55=IBM;7319=IBM.N;54=2;38=100;40=2;44=151.00;59=0;47=A;10197=TNL000000002\n",
                      AtoMRequest, AtoMReply);
    auto tsla = client("35=D;11=T1;55=TSLA;7319=TSLA.O;54=1;38=100;40=2;44=249.00;59=0;47=A;10197=TNL000000003\n",
                       NtoZRequest, NtoZReply);
    ASSERT_TRUE(ibm->waitForOut("11=S1;")) << ibm->errText() << _engine->errText();
    ASSERT_TRUE(tsla->waitForOut("11=T1;")) << tsla->errText() << _engine->errText();
    std::map<std::string, std::string> ids = orderIds(*ibm);
    const std::map<std::string, std::string> tslaIds = orderIds(*tsla);
    ids.insert(tslaIds.begin(), tslaIds.end());
    ASSERT_EQ(ids.size(), 3u);
    const std::string b1 = ids["B1"], s1 = ids["S1"], t1 = ids["T1"];

    // One order, from the handler that holds it.
    const std::string shown = ask("disp_client_order --id " + t1);
    EXPECT_EQ(shown.rfind("OrderUUId", 0), 0u) << shown;
    EXPECT_NE(shown.find(t1), std::string::npos) << shown;
    EXPECT_NE(shown.find("TSLA.O"), std::string::npos) << shown;
    const std::string unknown = "AAAAAAAAAAAAAAAAAAAAAA==";
    EXPECT_EQ(ask("disp_client_order --id " + unknown), "Error : No open order found for OrderUUId = " + unknown);
    EXPECT_EQ(ask("disp_client_order --id nonsense"), "Invalid QVUuid");
    EXPECT_EQ(ask("cancel_client_order --id " + b1 + " -t \"\""), "Error parsing tag value group []");
    EXPECT_EQ(ask("cancel_client_order --id " + b1 + " -t 7202=elsewhere"),
              "Error: tag 7202 may not be set or removed by an operator");
    const std::string replaceHelp = ask("replace_client_order --help");
    EXPECT_EQ(replaceHelp.rfind("Need atleast 2 valid arguments:   --id <value>", 0), 0u) << replaceHelp;
    EXPECT_EQ(ask("replace_client_order --id " + s1 + " -r \"44;x\""), "Remove Tag Parsing Error");

    // The listing: the default columns, the options and their refusals.
    const std::string all = ask("disp_client_orders");
    EXPECT_EQ(all.substr(0, all.find('\n')).find("OrderUUId"), 0u) << all;
    for (const char* column : {"OrderQty", "OrdType", "Price", "Side", "CumQty", "LeavesQty", "AvgPx", "OrdStatus",
                               "MDSymbol"})
        EXPECT_NE(all.substr(0, all.find('\n')).find(column), std::string::npos) << column << all;
    for (const std::string& id : {b1, s1, t1}) EXPECT_NE(all.find(id), std::string::npos) << all;
    EXPECT_NE(ask("disp_client_orders --fix").find("35=8"), std::string::npos);
    EXPECT_EQ(ask("disp_client_orders --no-default -c 38").rfind("38\n---\n", 0), 0u);
    EXPECT_EQ(ask("disp_client_orders --format Table"), "Format Table not supported");
    EXPECT_NE(ask("disp_client_orders --format TableWriter").find(t1), std::string::npos);
    EXPECT_EQ(ask("disp_client_orders -c product(foo)"), "Error parsing columns, invalid product attribute foo");
    EXPECT_EQ(ask("disp_client_orders -p mdSymbol=IBM.N -r mdSymbol=IBM"),
              "Error: use either -p(product) or -r(product-regex), not both.");
    EXPECT_EQ(ask("disp_client_orders -r mdSymbol=("), "Error parsing product regex: invalid regex (");

    // The operator's cancel reaches the order's own client, in the
    // operator's name; a second one finds nothing.
    const std::string cancelled = ask("cancel_client_order --id " + b1);
    EXPECT_EQ(cancelled.rfind("OrderUUId", 0), 0u) << cancelled;
    EXPECT_NE(cancelled.find(b1), std::string::npos) << cancelled;
    ASSERT_TRUE(ibm->waitForOut("150=4;")) << ibm->errText();
    const std::string report = reportOf(*ibm, b1, "4");
    EXPECT_EQ(fieldOf(report, "39"), "4") << report;
    EXPECT_EQ(fieldOf(report, "378"), "4") << report;
    EXPECT_EQ(fieldOf(report, "151"), "0") << report;
    // The test and the engine run as the same user: the operator found for
    // the loopback connection.
    EXPECT_EQ(fieldOf(report, "7338"), kre::app::core::AdminMgr::processUser()) << report;
    EXPECT_EQ(fieldOf(report, "10641"), kre::app::core::AdminMgr::processUser()) << report;
    EXPECT_EQ(ask("cancel_client_order --id " + b1), "Error : No open order found for OrderUUId = " + b1);

    // Bulk: the refusals, then a replace and a cancel of every open order.
    EXPECT_EQ(ask("cancel_client_orders -t 7201=X;"), "Error: no filter criteria specified");
    const std::string details = ask("replace_client_orders");
    EXPECT_EQ(ask("replace_client_orders --open"), details);
    EXPECT_EQ(ask("replace_client_orders --open -t 10914=" + unknown),
              "Error: tag 10914 may not be set or removed by an operator");
    const std::string replaced = ask("replace_client_orders --open -t 58=desk");
    EXPECT_EQ(replaced.rfind("OrderUUId", 0), 0u) << replaced;
    for (const std::string& id : {s1, t1}) EXPECT_NE(replaced.find(id), std::string::npos) << replaced;
    const std::string closed = ask("cancel_client_orders --open");
    for (const std::string& id : {s1, t1}) EXPECT_NE(closed.find(id), std::string::npos) << closed;
    EXPECT_EQ(ibm->wait(), 0) << ibm->errText();
    EXPECT_EQ(tsla->wait(), 0) << tsla->errText();
    EXPECT_EQ(fieldOf(reportOf(*tsla, t1, "4"), "58"), "desk");
    EXPECT_NE(find(_engine->err(), "} runs {cancel_client_orders} --open"), std::string::npos) << _engine->errText();
}

}
