#include <fix/ZVFixTagTable.h>
#include <fix/ZVFixUserTag.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Named {
    int tag;
    const char* name;
};

TEST(ZVFixTagTable, NamesOfStandardAndUserTags)
{
    const Named rows[] = {
        {1, "Account"},
        {6, "AvgPx"},
        {8, "BeginString"},
        {10, "CheckSum"},
        {22, "SecurityIDSource"},
        {32, "LastShares"},
        {35, "MsgType"},
        {47, "Rule80A"},
        {52, "SendingTime"},
        {76, "ExecBroker"},
        {77, "PositionEffect"},
        {145, "DeliverToLocationID"},
        {218, "Spread"},
        {273, "MDEntryTime"},
        {297, "QuoteStatus"},
        {305, "UnderlyingSecurityIDSource"},
        {378, "ExecRestatementReason"},
        {434, "CxlRejResponseTo"},
        {446, "EncodedListStatusText"},
        {447, "PartyIDSource"},
        {450, "TotalVolumeTradedTime"},
        {956, "LegInterestAccrualDate"},
        {1688, "ShortSaleExemptionReason"},
        {7202, "ReturnAddress"},
        {7203, "OrderSource"},
        {7565, "OMOwnerID"},
        {10914, "OrderUUId"},
        {10916, "OrderVId"},
        {12600, "AppSendTime"},
        {15030, "TRVNPegPrice"},
        // Numbers without a field.
        {0, ""},
        {101, ""},
        {1000, ""},
        {1689, ""},
        {7227, ""},
        {11914, ""},
        {-1, ""},
    };
    for (const auto& r : rows) EXPECT_STREQ(ZVFixTagBase::tagName(r.tag), r.name) << r.tag;
}

TEST(ZVFixTagTable, EveryEngineTagButOneHasAName)
{
    const int engineTags[] = {6,     11,    14,    102,   434,   17,    378,   20,    150,   22,    29,    30,
                              31,    32,    151,   35,    103,   39,    37,    38,    41,    47,    48,    54,
                              58,    59,    60,    11914, 10237, 10705, 12599, 12600, 10009, 7277,  7284,  10827,
                              7276,  7320,  10010, 11090, 11091, 7339,  7338,  76,    7433,  7201,  10904, 10901,
                              10903, 7509,  7523,  7521,  10492, 273,   12461, 7319,  10484, 11129, 7565,  10070,
                              10914, 10916, 7261,  7202,  10346, 12475, 10197, 10600, 10641, 7203,  1688,  40,
                              44,    15030, 18,    7558,  11981, 81,    10724, 10725, 7536,  11973, 10321, 13108,
                              110,   10302, 10729, 10095, 10407, 8,     9,     52,    34};
    for (int tag : engineTags) {
        const FixTagEntry& e = ZVFixTagBase::lookupEntry(tag);
        if (tag == 11914) {
            EXPECT_EQ(e._enum, 0);
            continue;
        }
        EXPECT_EQ(e._enum, tag);
        EXPECT_EQ(std::string(e._fixValue), std::to_string(tag));
        EXPECT_STRNE(e._stringValue, "") << tag;
    }
}

TEST(ZVFixTagTable, TableLayout)
{
    ZVFixTagBase::doInitialize();
    ASSERT_EQ(ZVFixTagBase::_cardinality, 1689);
    ASSERT_NE(ZVFixTagBase::_pEntries, nullptr);
    const FixTagEntry& msgType = ZVFixTagBase::_pEntries[35];
    EXPECT_EQ(msgType._enum, 35);
    EXPECT_STREQ(msgType._fixValue, "35");
    EXPECT_STREQ(msgType._stringValue, "MsgType");
    EXPECT_EQ(msgType._dataLenTag, 0);
    EXPECT_EQ(ZVFixTagBase::_pEntries[101]._enum, 0);
    EXPECT_EQ(ZVFixTagBase::_pEntries[96]._dataLenTag, 95);
    EXPECT_EQ(ZVFixTagBase::_pEntries[89]._dataLenTag, 93);
    EXPECT_EQ(ZVFixTagBase::_pEntries[95]._dataLenTag, 0) << "a length field has no length field";
    // Standard entries are not user entries and the reverse.
    EXPECT_EQ(ZVFixTagBase::lookupUserEntry(35)._enum, 0);
    EXPECT_EQ(ZVFixTagBase::lookupUserEntry(10914)._enum, 10914);
    EXPECT_STREQ(ZVFixTagBase::lookupUserEntry(10914)._fixValue, "10914");
    EXPECT_EQ(ZVFixTagBase::lookupUserEntry(11914)._enum, 0);
}

TEST(ZVFixTagTable, AliasesShareTheirNumber)
{
    EXPECT_EQ(ZVFixTagBase::IDSource, ZVFixTagBase::SecurityIDSource);
    EXPECT_EQ(ZVFixTagBase::OpenClose, 77);
    EXPECT_EQ(ZVFixTagBase::SpreadToBenchmark, ZVFixTagBase::Spread);
    EXPECT_EQ(ZVFixTagBase::QuoteAckStatus, 297);
    EXPECT_EQ(ZVFixTagBase::UnderlyingIDSource, 305);
    EXPECT_EQ(ZVFixTagBase::TotalVolumeTraded_Time, 450);
    EXPECT_EQ(ZVFixUserTag::Application, ZVFixUserTag::OrderSource);
    EXPECT_EQ(ZVFixUserTag::OmOwnerID, 7565);
}

struct ByText {
    const char* text;
    int standard;
    int user;
};

TEST(ZVFixTagTable, TagsByNameOrNumberText)
{
    const ByText rows[] = {
        {"MsgType", 35, 0},
        {"IDSource", 22, 0},
        {"SecurityIDSource", 22, 0},
        {"ShortSaleExemptionReason", 1688, 0},
        {"OrderUUId", 0, 10914},
        {"Application", 0, 7203},
        {"OrderSource", 0, 7203},
        {"CrossID", 548, 7276},
        {"38", 38, 38},
        {"0038", 38, 38},
        {"11914", 11914, 11914},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 0, 0},
        {"99999999999", 0, 0},
        {"38a", 0, 0},
        {"msgtype", 0, 0},
        {"", 0, 0},
        {"Bogus", 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ZVFixTagBase(std::string_view(r.text))._enum, r.standard) << r.text;
        EXPECT_EQ(ZVFixUserTag(std::string_view(r.text))._enum, r.user) << r.text;
    }
}

TEST(ZVFixTagTableConcurrency, FirstUseFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<std::string> names(8);
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&names, i] { names[i] = ZVFixTagBase::tagName(i % 2 == 0 ? 35 : 10914); });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], i % 2 == 0 ? "MsgType" : "OrderUUId");
}

}
