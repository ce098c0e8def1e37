// The order commands as an operator types them: through the administration
// manager to each engine handler's thread and back as one reply, over
// handlers with real order stores; what the clients get on their reply
// line.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <app/base/AdminMgr.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::core::AdminMgr;

// One or two started handlers of one component with resting orders; the
// operator is the process's own user unless a test says otherwise.
struct Orders {
    explicit Orders(const std::vector<std::string>& symbols, const std::vector<std::string>& second_ = {})
        : first(symbols), line(replyLine())
    {
        kre::app::core::Event::enableDispatch();
        if (!second_.empty()) second.emplace(first, second_);
        first.component.start();
        line.clear();
        line.setFail(false);
        line.setKeep(true);
    }
    ~Orders()
    {
        first.component.shutdown();
        kre::app::core::Event::disableDispatch();
    }
    Orders(const Orders&) = delete;
    Orders& operator=(const Orders&) = delete;

    std::string ask(const QVAdminCommandArgList& words, const std::optional<std::string>& user = AdminMgr::processUser())
    {
        if (!user) return first.adminMgr->execute(words).std();
        const AdminMgr::OperatorScope scope(*user);
        return first.adminMgr->execute(words).std();
    }
    // A resting order (a buy below or a sell above the mid) and its id.
    static std::string rest(EngineHandler& e, size_t row, const char* side)
    {
        kre::fix::bin::MessagePtr m =
            request({{54, side}, {38, "100"}, {44, side[0] == '1' ? "10.1" : "10.9"}, {7201, "TRVN"}});
        QVUuid id;
        TagAccess(*m).getPair<10914>(id);
        e.handler.orderMgr().transactionStart();
        e.handler.orderMgr().processNewOrder(ZarnBFixProxyPtr(m), &e.row(row), "orders.in");
        return id.asString();
    }
    static size_t open(EngineHandler& e)
    {
        size_t n = 0;
        e.handler.orderMgr().forEachOpenOrder([&](auto*) { ++n; });
        return n;
    }
    // The reports of one order the line has sent, in order.
    std::vector<const kre::fix::bin::Message*> reports(const std::string& id) const
    {
        std::vector<const kre::fix::bin::Message*> out;
        for (const auto& m : line.sent())
            if (field(*m, 37) == id) out.push_back(m.get());
        return out;
    }

    EngineHandler first;
    std::optional<EngineHandler> second;
    kre::router::vumo::test::RecordingSrcLine& line;
};

const std::string NotFound = "Error : No open order found for OrderUUId = ";

TEST(NetAdminCommands, DispOrder)
{
    Orders o({"A"}, {"B"});
    Orders::rest(o.first, 0, "1");
    const std::string b = Orders::rest(*o.second, 0, "2");
    const std::string table = o.ask({"disp_client_order", "--id", b});
    EXPECT_EQ(table.rfind("OrderUUId", 0), 0u) << table;
    EXPECT_NE(table.find(b), std::string::npos) << table;
    EXPECT_NE(table.find("B"), std::string::npos) << table;
    QVUuid unknown;
    EXPECT_EQ(o.ask({"disp_client_order", "--id", unknown.asString()}), NotFound + unknown.asString());
    EXPECT_EQ(o.ask({"disp_client_order", "--id", "xyz"}), "Invalid QVUuid");
}

// The operator's cancel: the id table; the client gets the cancel with the
// operator in 7338 and 10641 where the order had none; the order is gone.
TEST(NetAdminCommands, CancelOrder)
{
    Orders o({"A"}, {"B"});
    const std::string a = Orders::rest(o.first, 0, "1");
    const std::string b = Orders::rest(*o.second, 0, "1");
    QVScopedLogCapture log(QVLog::Info);
    const std::string table = o.ask({"cancel_client_order", "--id", b, "-t", "58=by desk;"});
    EXPECT_EQ(table.rfind("OrderUUId", 0), 0u) << table;
    EXPECT_NE(table.find(b), std::string::npos) << table;
    const auto reports = o.reports(b);
    ASSERT_EQ(reports.size(), 2u);
    const kre::fix::bin::Message& cancel = *reports[1];
    EXPECT_EQ(field(cancel, 39), "4");
    EXPECT_EQ(field(cancel, 150), "4");
    EXPECT_EQ(field(cancel, 378), "4");
    EXPECT_EQ(field(cancel, 151), "0");
    EXPECT_EQ(field(cancel, 58), "by desk");
    EXPECT_EQ(field(cancel, 7338), AdminMgr::processUser());
    EXPECT_EQ(field(cancel, 10641), AdminMgr::processUser());
    EXPECT_EQ(Orders::open(*o.second), 0u);
    EXPECT_EQ(Orders::open(o.first), 1u);
    const std::vector<std::string> texts = log.texts();
    const std::string user = AdminMgr::processUser();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Operator {" + user + "} cancelled order {" + b + "}"),
              texts.end());
    EXPECT_EQ(o.ask({"cancel_client_order", "--id", b}), NotFound + b);
    EXPECT_EQ(o.ask({"cancel_client_order", "--id", a, "-t", ""}), "Error parsing tag value group []");
    EXPECT_EQ(Orders::open(o.first), 1u);
}

// The operator's replace: the current message with the operator's changes,
// the listed tags taken out; the order keeps its OrderVId.
TEST(NetAdminCommands, ReplaceOrder)
{
    Orders o({"A"});
    const std::string a = Orders::rest(o.first, 0, "1");
    const std::string details = o.first.handler.orderMgr().netAdminMgr().replaceOrderOptions().details().std();
    EXPECT_EQ(o.ask({"replace_client_order", "--help"}), "Need atleast 2 valid arguments: " + details);
    EXPECT_EQ(o.ask({"replace_client_order", "--id", a, "-r", "44;x"}), "Remove Tag Parsing Error");
    const std::string table = o.ask({"replace_client_order", "--id", a, "-t", "38=200;", "-r", "7201"});
    EXPECT_NE(table.find(a), std::string::npos) << table;
    const auto reports = o.reports(a);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(field(*reports[1], 150), "D");
    EXPECT_EQ(field(*reports[1], 38), "200");
    EXPECT_EQ(field(*reports[1], 7201), "<absent>");
    EXPECT_EQ(field(*reports[1], 10916), "1");
    EXPECT_EQ(field(*reports[1], 7338), AdminMgr::processUser());
}

// Who may change orders, and which tags an operator may not touch: every
// refusal leaves the orders as they were.
TEST(NetAdminCommands, OperatorAndTagRefusals)
{
    Orders o({"A"});
    const std::string a = Orders::rest(o.first, 0, "1");
    const std::string details =
        o.first.handler.orderMgr().netAdminMgr().replaceOrdersOptions().details().std();
    struct Case {
        QVAdminCommandArgList words;
        std::optional<std::string> user;
        std::string reply;
    };
    const std::string user = AdminMgr::processUser();
    std::vector<Case> cases = {
        {{"cancel_client_order", "--id", a}, std::nullopt, "Error: administrator user id unknown, command refused"},
        {{"cancel_client_order", "--id", a}, std::string("mallory"), "Error: user mallory may not run cancel_client_order"},
        {{"replace_client_order", "--id", a, "-t", "38=5"}, std::string("mallory"),
         "Error: user mallory may not run replace_client_order"},
        {{"cancel_client_orders", "--open"}, std::nullopt,
         "Error: administrator user id unknown, command refused\n"},
        {{"replace_client_orders", "--open", "-t", "38=5"}, std::string("mallory"),
         "Error: user mallory may not run replace_client_orders\n"},
        {{"cancel_client_orders"}, user, o.first.handler.orderMgr().netAdminMgr().cancelOrdersOptions().details().std() + "\n"},
        {{"cancel_client_orders", "-t", "7201=X;"}, user, "Error: no filter criteria specified\n"},
        {{"replace_client_orders", "--open"}, user, details + "\n"},
    };
    for (int tag : {7338, 10641, 7202, 10914, 10916}) {
        const std::string pair = std::to_string(tag) + "=X;";
        const std::string refusal = "Error: tag " + std::to_string(tag) + " may not be set or removed by an operator";
        cases.push_back({{"cancel_client_order", "--id", a, "-t", pair}, user, refusal});
        cases.push_back({{"replace_client_order", "--id", a, "-t", "38=5;" + pair}, user, refusal});
        cases.push_back({{"replace_client_order", "--id", a, "-r", "44;" + std::to_string(tag)}, user, refusal});
        cases.push_back({{"cancel_client_orders", "--open", "-t", pair}, user, refusal + "\n"});
        cases.push_back({{"replace_client_orders", "--open", "-t", pair}, user, refusal + "\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.asString(" "));
        EXPECT_EQ(o.ask(c.words, c.user), c.reply);
        EXPECT_EQ(Orders::open(o.first), 1u);
        EXPECT_EQ(o.reports(a).size(), 1u) << "the acknowledgement only";
    }
}

// Bulk cancel and replace: one table of the orders acted on, in the store's
// walking order, from every handler.
TEST(NetAdminCommands, BulkCancelAndReplace)
{
    Orders o({"A"}, {"B"});
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Orders::rest(o.first, 0, "1"));
    ids.push_back(Orders::rest(*o.second, 0, "2"));
    const std::string replaced = o.ask({"replace_client_orders", "--open", "-t", "58=desk;"});
    EXPECT_EQ(replaced.rfind("OrderUUId", 0), 0u) << replaced;
    for (const std::string& id : ids) {
        EXPECT_NE(replaced.find(id), std::string::npos) << replaced;
        ASSERT_EQ(o.reports(id).size(), 2u) << id;
        EXPECT_EQ(field(*o.reports(id)[1], 58), "desk");
    }
    const std::string cancelled = o.ask({"cancel_client_orders", "-f", "54=1"});
    for (size_t i = 0; i < 3; ++i) EXPECT_NE(cancelled.find(ids[i]), std::string::npos) << cancelled;
    EXPECT_EQ(cancelled.find(ids[3]), std::string::npos) << cancelled;
    EXPECT_EQ(Orders::open(o.first), 0u);
    EXPECT_EQ(Orders::open(*o.second), 1u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(field(*o.reports(ids[i]).back(), 39), "4");
}

// The listing: every open order by default; the writer's and the filters'
// refusals without the details.
TEST(NetAdminCommands, DispOrders)
{
    Orders o({"A"}, {"B"});
    const std::string a = Orders::rest(o.first, 0, "1");
    const std::string b = Orders::rest(*o.second, 0, "2");
    const std::string all = o.ask({"disp_client_orders"});
    for (const char* column : {"OrderUUId", "OrderQty", "OrdType", "Price", "Side", "CumQty", "LeavesQty", "AvgPx",
                               "OrdStatus", "MDSymbol"})
        EXPECT_NE(all.find(column), std::string::npos) << column;
    EXPECT_NE(all.find(a), std::string::npos) << all;
    EXPECT_NE(all.find(b), std::string::npos) << all;
    const std::string sells = o.ask({"disp_client_orders", "-f", "54=2"});
    EXPECT_EQ(sells.find(a), std::string::npos) << sells;
    EXPECT_NE(sells.find(b), std::string::npos) << sells;
    EXPECT_EQ(o.ask({"disp_client_orders", "--format", "Table"}), "Format Table not supported\n");
    EXPECT_EQ(o.ask({"disp_client_orders", "-p", "mdSymbol=A", "-r", "mdSymbol=A"}),
              "Error: use either -p(product) or -r(product-regex), not both.\n");
    EXPECT_EQ(o.ask({"disp_client_orders", "-c", "product(foo)"}),
              "Error parsing columns, invalid product attribute foo\n");
}

}
