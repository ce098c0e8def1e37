#include <kre/zarnEngine/endpointOM/AdminFilterSet.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <kre/zarnEngine/endpointOM/test/AdminTestOrder.h>

#include <QVTools/QVAdminCommandArgList.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <bmgr/BucketsMgr.h>
#include <product/Data.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace OM = kre::pool::OM;
using namespace kre::pool::OM::admin;
using kre::app::core::admin::AdminOptions;

namespace {

using namespace kre::pool::OM::admin::test;

class AdminFilterSetTest : public ::testing::Test {
protected:
    AdminFilterSetTest() : options(RWCString("filters")) { declareOptions(options); }

    void SetUp() override
    {
        kre::bmgr::BucketsMgr::instance().reset();
        kre::bmgr::BucketsMgr::instance().addBucket("AtoM", 'A', 'M');
        kre::bmgr::BucketsMgr::instance().addBucket("NtoZ", 'N', 'Z');
        ibm._product = product("IBM", "b=c");
        aapl._product = product("AAPL", "apple");
        zzz._product = product("ZZZ", "");

        orders[0].set("A", ZVFixOrderStatusTraits::New, &ibm, "om1", "REQ.A");
        orders[0].message.setPair(38, 100);
        orders[0].message.setPair(7201, std::string("TRVN"));
        orders[0].message.setPair(7202, std::string("RET.A"));
        orders[1].set("B", ZVFixOrderStatusTraits::PartiallyFilled, &aapl, "om2", "REQ.B");
        orders[1].message.setPair(38, 20);
        orders[1].message.setPair(55, std::string("AAPL"));
        orders[2].set("C", ZVFixOrderStatusTraits::PendingNew, &noProduct, "om1", "");
        orders[2].message.setPair(38, 300);
        orders[2].message.setPair(7202, std::string("RET.C"));
        orders[3].set("D", ZVFixOrderStatusTraits::PendingCancel, &zzz, "", "REQ.D");
    }
    void TearDown() override { kre::bmgr::BucketsMgr::instance().reset(); }

    bool parse(AdminFilterSet& set, std::initializer_list<const char*> words, std::string& error)
    {
        kre::app::core::admin::AdminArgs args(&options);
        return parseWords(args, words, error) && set.parse(args, error);
    }

    // The names of the orders the set selects.
    std::string selected(std::initializer_list<const char*> words)
    {
        AdminFilterSet set;
        std::string error;
        if (!parse(set, words, error)) return "refused: " + error;
        std::string names;
        for (const TestOrder& order : orders)
            if (set.match(Wrapper(order))) names += order.name;
        return names;
    }

    AdminOptions options;
    TestRow ibm, aapl, zzz, noProduct;
    TestOrder orders[4];
    QVScopedLogCapture capture;
};

}

TEST_F(AdminFilterSetTest, ValidFiltersCombineByAnd)
{
    struct Case {
        std::initializer_list<const char*> words;
        const char* selected;
    } const cases[] = {
        {{}, ""},
        {{"--open"}, "ABCD"},
        // new: nothing filled yet, pending states included.
        {{"--new"}, "ACD"},
        {{"--partiallyFilled"}, "B"},
        {{"--pendingNew"}, "C"},
        {{"--pendingCancel"}, "D"},
        {{"--pendingReplace"}, ""},
        {{"--pendingReplace", "--open"}, "ABCD"},
        {{"-p", "MDSYMBOL=IBM"}, "A"},
        {{"-p", "mdSymbol=ibm"}, ""},
        {{"-p", "Description=b=c"}, "A"},
        {{"-r", "MdSymbol=P"}, "B"},
        {{"-r", "mdsymbol=^(IBM|ZZZ)$"}, "AD"},
        {{"-f", "38>50;7201=TRVN;"}, "A"},
        {{"-f", "38>500|55=AAPL"}, "B"},
        {{"-f", "38>50"}, "AC"},
        {{"--topic", "RET.A"}, "A"},
        {{"--topic", "REQ.B"}, "B"},
        {{"--topic", "RET"}, ""},
        {{"--topic-regex", "^RET\\.[AC]$"}, "AC"},
        {{"--topic-regex", "Q\\.D"}, "D"},
        {{"--bucket", "AtoM"}, "AB"},
        {{"--bucket", "NtoZ"}, "D"},
        {{"--from", "om1"}, "AC"},
        {{"--open", "-p", "MdSymbol=IBM"}, "A"},
        {{"--partiallyFilled", "-p", "MdSymbol=IBM"}, ""},
        {{"-f", "38>50", "--from", "om1", "--topic-regex", "RET"}, "AC"},
        {{"-f", "38>50", "--bucket", "AtoM"}, "A"},
        // Criteria the registration refuses make a filter that selects nothing.
        {{"-f", "abc=1|38>0"}, ""},
        {{"--open", "-f", "38>many"}, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* w : c.words) text += std::string(w) + " ";
        EXPECT_EQ(selected(c.words), c.selected) << text;
    }
}

TEST_F(AdminFilterSetTest, RefusalTexts)
{
    struct Case {
        std::initializer_list<const char*> words;
        const char* error;
    } const cases[] = {
        {{"-p", "MdSymbol"}, "Error parsing product attribute: Incorrect format, should be ProductAttr=Value."},
        {{"-p", "MdSymbol="}, "Error parsing product attribute: Attribute MdSymbol has empty value."},
        {{"-p", "foo=1"}, "Error parsing product attribute: Invalid product attribute : foo"},
        {{"-p", ""}, "Error parsing product attribute: Null product field."},
        {{"-r", "x=1"}, "Error parsing product regex: Invalid product attribute : x"},
        {{"-r", "MdSymbol=("}, "Error parsing product regex: invalid regex ("},
        {{"-p", "MdSymbol=IBM", "-r", "MdSymbol=I"}, "Error: use either -p(product) or -r(product-regex), not both."},
        {{"--topic-regex", "("}, "Error parsing topic regex: invalid regex ("},
        {{"--topic", "T", "--topic-regex", "T"}, "Use either --topic or --topic-regex, not both."},
    };
    for (const Case& c : cases) {
        AdminFilterSet set;
        std::string error;
        EXPECT_FALSE(parse(set, c.words, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(AdminFilterSetTest, RefusedCriteriaStillParseWithTheirWarning)
{
    AdminFilterSet set;
    std::string error;
    EXPECT_TRUE(parse(set, {"-f", "38>many"}, error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(isFilteringON(set));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.records()[0].priority, QVLog::Warning);
}

TEST_F(AdminFilterSetTest, AnyFilterValid)
{
    struct Case {
        std::initializer_list<const char*> words;
        bool on;
    } const cases[] = {
        {{}, false},
        {{"--open"}, true},
        {{"-r", "MdSymbol=I"}, true},
        {{"-f", "55=IBM"}, true},
        {{"--topic-regex", "x"}, true},
        {{"--bucket", "AtoM"}, true},
        {{"--from", "om1"}, true},
    };
    for (const auto& [words, on] : cases) {
        AdminFilterSet set;
        std::string error;
        ASSERT_TRUE(parse(set, words, error)) << error;
        EXPECT_EQ(isFilteringON(set), on);
    }
    AdminFilterSet set;
    set.get<StatusFilter>().setOpen(true);
    EXPECT_TRUE(isFilteringON(set));
}

TEST_F(AdminFilterSetTest, DisplayColumnsInSetOrder)
{
    AdminFilterSet set;
    std::string error;
    ASSERT_TRUE(parse(set,
                      {"--from", "om1", "--bucket", "AtoM", "--topic", "T", "-f", "38>50|55=IBM;!55!=x", "-p",
                       "mdsymbol=IBM", "--open"},
                      error));
    OM::Header header;
    OM::UniqueCols unique{"38"};
    set.forEachFilter([&](const auto& filter) { EXPECT_TRUE(filter.getDisplayCols(header, unique, error)); });
    const OM::Header expected{{"MdSymbol", OM::ColumnType::ProductAttr}, {"55", OM::ColumnType::FixTag},
                              {"Topic", OM::ColumnType::Topic},          {"Bucket", OM::ColumnType::Bucket},
                              {"OMOwnerId", OM::ColumnType::OMOwnerId}};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(error, "");
}

TEST_F(AdminFilterSetTest, WrapperReadsTheOrder)
{
    const Wrapper a(orders[0]);
    EXPECT_EQ(a.bucket(), "AtoM");
    EXPECT_EQ(a._bucket, "AtoM");
    EXPECT_EQ(a.responseTopic(), "RET.A");
    EXPECT_EQ(a.requestTopic(), "REQ.A");
    EXPECT_EQ(a.omOwnerId(), "om1");
    EXPECT_EQ(Wrapper(orders[3]).responseTopic(), "");
    TestOrder rowless = orders[1];
    rowless.row = nullptr;
    EXPECT_FALSE(Wrapper(rowless).productPtr());
    EXPECT_EQ(Wrapper(rowless).bucket(), "");
    EXPECT_EQ(Wrapper(orders[2]).bucket(), "");
}

// A pattern that runs away selects nothing for that order and is reported
// once for the command, whichever filter and however many orders.
TEST_F(AdminFilterSetTest, PatternPastTheMatchLimitSelectsNothingWithOneWarning)
{
    const std::string runaway = std::string(40, 'a') + "d";
    for (TestOrder& order : orders) order.topic = runaway;
    orders[1].topic = "aab";
    aapl._product = product("aaab", "");
    ibm._product = product(runaway.c_str(), "");
    {
        AdminFilterSet set;
        std::string error;
        ASSERT_TRUE(parse(set, {"--topic-regex", "(a|aa)+(b|c)+$"}, error));
        std::string names;
        for (const TestOrder& order : orders)
            if (set.match(Wrapper(order))) names += order.name;
        EXPECT_EQ(names, "B");
        ASSERT_EQ(capture.size(), 1u);
        EXPECT_EQ(capture.records()[0].priority, QVLog::Warning);
        EXPECT_EQ(capture.texts()[0], "Pattern {(a|aa)+(b|c)+$} of the topic filter ran past the match limit; orders "
                                      "it could not decide are not selected");
    }
    capture.clear();
    AdminFilterSet set;
    std::string error;
    ASSERT_TRUE(parse(set, {"-r", "MdSymbol=(a|aa)+(b|c)+$"}, error));
    EXPECT_TRUE(set.match(Wrapper(orders[1])));
    EXPECT_FALSE(set.match(Wrapper(orders[0])));
    EXPECT_FALSE(set.match(Wrapper(orders[0])));
    EXPECT_EQ(capture.size(), 1u);
}
