#include <ZV/fixMessage/fixMessage/ZVFixMessageType.h>

#include <fix/ZVFixProtocol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using MT = ZVFixMessageType;

const std::string Invalid = "*** Invalid ***";

struct Row {
    int value;
    const char* name;
    const char* fixValue;
    bool admin;
};

// Rows from all parts of the table: the standard codes, the two-letter ones,
// the system's own "U..." values and those that start with other letters.
const Row Rows[] = {
    {0, "Heartbeat", "0", true},
    {1, "TestRequest", "1", true},
    {2, "ResendRequest", "2", true},
    {3, "Reject", "3", true},
    {4, "SequenceReset", "4", true},
    {5, "Logout", "5", true},
    {6, "IndicationOfInterest", "6", false},
    {8, "ExecutionReport", "8", false},
    {9, "OrderCancelReject", "9", false},
    {10, "Logon", "A", true},
    {13, "OrderSingle", "D", false},
    {15, "OrderCancelRequest", "F", false},
    {16, "OrderReplaceRequest", "G", false},
    {18, "Allocation", "J", false},
    {23, "AllocationAck", "P", false},
    {27, "QuoteCancel", "Z", false},
    {28, "QuoteAck", "b", false},
    {29, "SettlementInstructions", "T", false},
    {34, "MassQuote", "i", false},
    {35, "QuoteStatusRequest", "a", false},
    {42, "BusinessMessageReject", "j", false},
    {44, "ConnectionStatus", "US", false},
    {47, "Subscription", "USUB", false},
    {49, "OrderAdmin", "UOAD", false},
    {51, "SwingTrade", "ST", false},
    {55, "BidRequest", "k", false},
    {60, "TradeReport", "UATR", false},
    {75, "ClientNoticeChargeEntry", "UCNCE", false},
    {88, "CrossOrder", "s", false},
    {89, "CrossOrderCancel", "u", false},
    {90, "CrossOrderModification", "t", false},
    {99, "AllocationReport", "AS", false},
    {100, "DerivativeSecurityListRequest", "z", false},
    {101, "DerivativeSecurityList", "AA", false},
    {107, "QVMktDataSnapshot", "UW", false},
    {116, "AmexNewCrossEntry", "UAMXDCE", false},
    {124, "AmexExecReport", "UAMX8", false},
    {132, "LMEExecutionReport", "ULME8", false},
    {136, "MultiLegOrderLegEntry", "MLOLE", false},
    {137, "InstrumentLeg", "IL", false},
    {141, "UserRequestMessage", "BE", true},
    {142, "UserResponseMessage", "BF", true},
    {145, "OrderMassCancelReq", "q", false},
    {147, "StdCrossOrder", "Us", false},
    {157, "ZVBOXFixPIPOrder", "UPI", false},
    {161, "TrdRegTimeStamps", "TRTSE", false},
    {163, "ContraBrokerEntry", "CBE", false},
    {170, "ZVGenericEntry1", "UZVGE1", false},
    {175, "TrdInstrmtLegEntry", "TILE", false},
    {184, "QVUserRequest", "UR", false},
    {199, "Figuration", "UF", false},
    {202, "OrderMassActionReport", "BZ", false},
    {205, "SecurityList", "y", false},
    {207, "BIDSClientConn", "U91", false},
    {221, "TradewebQuoteAck", "UQ", false},
    {222, "TradewebExecutionAck", "UX", false},
    {224, "AllocationReportAck", "AT", false},
    {229, "B2CQuoteIRSLegEntry", "UBCQILE", false},
    {233, "UserDefinedEntry", "UUDE", false},
    {236, "RootSubPartiesEntry", "URSPE", false},
};

TEST(ZVFixMessageType, TableRows)
{
    for (const Row& r : Rows) {
        SCOPED_TRACE(r.name);
        const MT byEnum(static_cast<MT::Enum>(r.value));
        EXPECT_EQ(byEnum.value(), r.value);
        EXPECT_EQ(byEnum.asString(), r.name);
        EXPECT_EQ(byEnum.fixValue(), r.fixValue);
        EXPECT_EQ(byEnum.isAdminType(), r.admin);
        EXPECT_FALSE(byEnum.isUserDefined());

        const MT byWire{std::string(r.fixValue)};
        EXPECT_EQ(byWire.value(), r.value);
        EXPECT_TRUE(byWire == byEnum);

        MT byName;
        byName.set(r.name);
        EXPECT_EQ(byName.value(), r.value);
    }
    EXPECT_EQ(MT::OrderSingle, 13);
    EXPECT_EQ(MT::UserDefined, 43);
    EXPECT_EQ(MT::GroupOrderEntry, 50);
    EXPECT_EQ(MT::TradewebQuoteAck, 221);
    EXPECT_EQ(MT::cardinality(), 237);
}

// Every slot but the one without a row: distinct non-empty texts that lead
// back to the slot, by name and by wire value.
TEST(ZVFixMessageType, EverySlotRoundTrips)
{
    std::set<std::string> names;
    std::set<std::string> fixValues;
    for (int v = 0; v < MT::cardinality(); ++v) {
        if (v == MT::GroupOrderEntry) continue;
        SCOPED_TRACE(v);
        const MT t(static_cast<MT::Enum>(v));
        ASSERT_TRUE(t.isValid());
        ASSERT_FALSE(t.asString().empty());
        ASSERT_FALSE(t.fixValue().empty());
        EXPECT_TRUE(names.insert(t.asString()).second);
        EXPECT_TRUE(fixValues.insert(t.fixValue()).second);

        MT byName;
        byName.set(t.asString());
        EXPECT_EQ(byName.value(), v);
        EXPECT_EQ(MT(t.fixValue()).value(), v);
        EXPECT_EQ(MT(t.fixValue()).asString(), t.asString());
    }
    EXPECT_EQ(names.size(), 236u);
}

TEST(ZVFixMessageType, UnknownWireValueIsUserDefined)
{
    const MT xyz(std::string("XYZ"));
    EXPECT_EQ(xyz.value(), MT::UserDefined);
    EXPECT_TRUE(xyz.isUserDefined());
    EXPECT_TRUE(xyz.isValid());
    EXPECT_FALSE(xyz.isAdminType());
    EXPECT_EQ(xyz.fixValue(), "XYZ");
    EXPECT_EQ(xyz.asString(), "UserDefined");

    EXPECT_TRUE(xyz == MT(std::string("XYZ")));
    EXPECT_FALSE(xyz != MT(std::string("XYZ")));
    EXPECT_TRUE(xyz != MT(std::string("XYW")));
    EXPECT_TRUE(xyz != MT(std::string("XYZZ")));
    EXPECT_TRUE(xyz != MT(MT::UserDefined));
    EXPECT_TRUE(xyz != MT(MT::OrderSingle));

    // The table's own "U" is a user-defined type with that text.
    const MT u(std::string("U"));
    EXPECT_TRUE(u.isUserDefined());
    EXPECT_EQ(u.fixValue(), "U");

    const MT bare(MT::UserDefined);
    EXPECT_TRUE(bare.isUserDefined());
    EXPECT_EQ(bare.fixValue(), "U");
    EXPECT_EQ(bare.asString(), "UserDefined");
}

TEST(ZVFixMessageType, WireValueViewKeepsOnlyItsBytes)
{
    const std::string field = "USQ|ABCDEF";
    MT t;
    t.setFixValue(field.data(), 2);
    EXPECT_EQ(t.value(), MT::ConnectionStatus);
    t.setFixValue(field.data(), 3);
    EXPECT_EQ(t.value(), MT::UserDefined);
    EXPECT_EQ(t.fixValue(), "USQ");
    t.setFixValue(field.data() + 4, 3);
    EXPECT_EQ(t.fixValue(), "ABC");
    EXPECT_EQ(t.fixValue().size(), 3u);

    // A known value after a user-defined one drops back to the table.
    t.setFixValue(field.data(), 1);
    EXPECT_EQ(t.value(), MT::UserDefined);
    EXPECT_EQ(t.fixValue(), "U");
    t.setFixValue(std::string("8"));
    EXPECT_EQ(t.value(), MT::ExecutionReport);
    EXPECT_EQ(t.fixValue(), "8");
}

TEST(ZVFixMessageType, InvalidTypes)
{
    const MT none;
    EXPECT_EQ(none.value(), MT::Invalid);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.asString(), Invalid);
    EXPECT_EQ(none.fixValue(), Invalid);
    EXPECT_FALSE(none.isAdminType());
    EXPECT_FALSE(none.isUserDefined());

    MT t(MT::OrderSingle);
    t.setFixValue("", 0);
    EXPECT_EQ(t.value(), MT::Invalid);
    EXPECT_EQ(t.asString(), Invalid);
    EXPECT_EQ(t.fixValue(), Invalid);
    EXPECT_EQ(MT(std::string()).value(), MT::Invalid);

    for (int v : {237, 1000, -1, -5}) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(MT::isValid(v));
        EXPECT_EQ(MT(static_cast<MT::Enum>(v)).value(), MT::Invalid);
    }
    EXPECT_TRUE(MT::isValid(0));
    EXPECT_TRUE(MT::isValid(236));
    EXPECT_TRUE(MT() == MT(static_cast<MT::Enum>(300)));
}

TEST(ZVFixMessageType, SlotWithoutRow)
{
    const MT t(MT::GroupOrderEntry);
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.value(), MT::GroupOrderEntry);
    EXPECT_EQ(t.asString(), "");
    EXPECT_EQ(t.fixValue(), "");

    MT byName(MT::Logon);
    byName.set("GroupOrderEntry");
    EXPECT_EQ(byName.value(), MT::Invalid);
    byName.set("");
    EXPECT_EQ(byName.value(), MT::Invalid);
}

TEST(ZVFixMessageType, SetByName)
{
    MT t;
    t.set("Logon");
    EXPECT_EQ(t.value(), MT::Logon);
    EXPECT_TRUE(t.isAdminType());
    for (const char* unknown : {"logon", "Logon ", "OrderSingleX", "D", "*** Invalid ***"}) {
        SCOPED_TRACE(unknown);
        MT u(MT::OrderSingle);
        u.set(unknown);
        EXPECT_EQ(u.value(), MT::Invalid);
    }

    // The name of a user-defined type keeps its text.
    MT xyz(std::string("XYZ"));
    xyz.set("UserDefined");
    EXPECT_TRUE(xyz.isUserDefined());
    EXPECT_EQ(xyz.fixValue(), "XYZ");
}

TEST(ZVFixMessageType, AdminTypesAreExactlyTheSessionOnes)
{
    const std::set<int> admin = {0, 1, 2, 3, 4, 5, 10, 141, 142};
    for (int v = 0; v < MT::cardinality(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(MT(static_cast<MT::Enum>(v)).isAdminType(), admin.count(v) == 1);
    }
    EXPECT_FALSE(MT(std::string("XYZ")).isAdminType());
}

TEST(ZVFixMessageType, FromTextMessage)
{
    struct Case {
        std::string text;
        char tag;
        char pair;
        int expected;
        const char* fixValue;
    };
    const Case cases[] = {
        {"8=FIX.4.2\x01" "9=5\x01" "35=D\x01" "10=000\x01", '=', '\x01', MT::OrderSingle, "D"},
        {"35=8|49=X|", '=', '|', MT::ExecutionReport, "8"},
        {"8:FIX.4.2;35:UQ;", ':', ';', MT::TradewebQuoteAck, "UQ"},
        {"8=FIX.4.2|35=ZZTOP|52=x|", '=', '|', MT::UserDefined, "ZZTOP"},
        // Tag 135 is not tag 35.
        {"135=D|35=A|", '=', '|', MT::Logon, "A"},
        {"8=FIX.4.2|135=D|49=X|", '=', '|', MT::Invalid, "*** Invalid ***"},
        {"8=FIX.4.2|35=|49=X|", '=', '|', MT::Invalid, "*** Invalid ***"},
        {"", '=', '|', MT::Invalid, "*** Invalid ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MT t(MT::Heartbeat);
        t.setFromFixMessage(c.text, c.tag, c.pair);
        EXPECT_EQ(t.value(), c.expected);
        EXPECT_EQ(t.fixValue(), c.fixValue);

        MT byPointer(MT::Heartbeat);
        byPointer.setFromFixMessage(c.text.data(), c.text.size(), c.tag, c.pair);
        EXPECT_TRUE(byPointer == t);
    }

    // The protocol's own delimiters by default.
    const std::string text = std::string("8=FIX.4.2") + ZVFixProtocol::pairDelimiter()[0] + "35" +
                             ZVFixProtocol::tagDelimiter()[0] + "G" + ZVFixProtocol::pairDelimiter()[0];
    MT t;
    t.setFromFixMessage(text);
    EXPECT_EQ(t.value(), MT::OrderReplaceRequest);
    MT byPointer;
    byPointer.setFromFixMessage(text.data(), text.size());
    EXPECT_EQ(byPointer.value(), MT::OrderReplaceRequest);
}

TEST(ZVFixMessageType, AllNamesInSlotOrder)
{
    const std::string all = MT::all(',');
    EXPECT_EQ(all.rfind("Heartbeat,TestRequest,ResendRequest,", 0), 0u);
    const std::string tail = "RootSubPartiesEntry,";
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
    EXPECT_NE(all.find(",OrderAdmin,,SwingTrade,"), std::string::npos);
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), 237);
    EXPECT_EQ(MT::all('\n').find("Heartbeat\nTestRequest\n"), 0u);
}

TEST(ZVFixMessageType, ComparisonsAndCopies)
{
    MT a(MT::OrderSingle);
    EXPECT_TRUE(a == MT::OrderSingle);
    EXPECT_TRUE(a != MT::ExecutionReport);
    EXPECT_TRUE(MT(MT::Heartbeat) < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(MT(std::string("ABC")) < MT(std::string("ABD")));
    const std::string& name = a;
    EXPECT_EQ(name, "OrderSingle");

    MT copy(std::string("XYZ"));
    MT assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == copy);
    EXPECT_EQ(assigned.fixValue(), "XYZ");
}

// First use from many threads at once: one build, every thread sees it whole.
TEST(ZVFixMessageTypeConcurrency, FirstUseFromManyThreads)
{
    constexpr int NumThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < NumThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < NumThreads) {
            }
            MT t;
            if (i % 2 == 0)
                t.setFixValue(std::string("D"));
            else
                t.set("OrderSingle");
            if (t.value() != MT::OrderSingle || t.fixValue() != "D" || MT::cardinality() != 237 ||
                MT(std::string("UQ")).value() != MT::TradewebQuoteAck)
                failures.fetch_add(1);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
