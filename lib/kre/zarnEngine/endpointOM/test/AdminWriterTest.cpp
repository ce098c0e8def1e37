#include <kre/zarnEngine/endpointOM/AdminFilterSet.h>
#include <kre/zarnEngine/endpointOM/AdminUtility.h>
#include <kre/zarnEngine/endpointOM/AdminWriter.h>
#include <kre/zarnEngine/endpointOM/WriterUtil.h>
#include <kre/zarnEngine/endpointOM/test/AdminTestOrder.h>

#include <bmgr/BucketsMgr.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace OM = kre::pool::OM;
using namespace kre::pool::OM::admin;
using namespace kre::pool::OM::admin::test;
using kre::app::core::admin::AdminArgs;
using kre::app::core::admin::AdminOptions;
using kre::pool::OM::WriterUtil;

namespace {

const std::vector<std::string> Defaults{"OrderUUId", "OrderQty",  "OrdType", "Price",     "Side",
                                        "CumQty",    "LeavesQty", "AvgPx",   "OrdStatus", "MDSymbol"};

std::vector<std::string> plus(std::initializer_list<const char*> more)
{
    std::vector<std::string> names = Defaults;
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

class AdminWriterTest : public ::testing::Test {
protected:
    AdminWriterTest() : options(RWCString("disp_client_orders")) { declareOptions(options); }

    void SetUp() override
    {
        kre::bmgr::BucketsMgr::instance().reset();
        kre::bmgr::BucketsMgr::instance().addBucket("AtoM", 'A', 'M');
        ibm._product = product("IBM", "big blue");
        order.set("A", ZVFixOrderStatusTraits::New, &ibm, "om1", "REQ.A");
        order.message.setPair(38, 100);
        order.message.setPair(54, '1');
        order.message.setPair(7202, std::string("RET.A"));
    }
    void TearDown() override { kre::bmgr::BucketsMgr::instance().reset(); }

    // The writer parsed from the words, or the refusal.
    bool parse(AdminWriter& writer, std::initializer_list<const char*> words, std::string& error)
    {
        AdminArgs args(&options);
        AdminFilterSet filters;
        return parseWords(args, words, error) && filters.parse(args, error) && writer.parse(args, filters, error);
    }

    std::vector<std::string> names(const AdminWriter& writer)
    {
        AdminWriter::WriterHeader header;
        writer.getWriterHeader(header);
        return header;
    }

    AdminOptions options;
    TestRow ibm, noProduct;
    TestOrder order;
};

}

TEST_F(AdminWriterTest, ColumnsFromTheOptionsAndTheFilters)
{
    struct Case {
        std::initializer_list<const char*> words;
        std::vector<std::string> columns;
    } const cases[] = {
        {{}, Defaults},
        {{"--fix", "-c", "38;55", "--no-default", "--topic", "T"}, {"Fix"}},
        {{"--no-default"}, {}},
        {{"--no-default", "-c", "55;109;product(isin);"}, {"55", "109", "isin"}},
        {{"-c", "38"}, Defaults},
        {{"-c", "OrderQty"}, plus({"OrderQty"})},
        {{"-c", "product(MDSymbol)"}, plus({"MDSymbol"})},
        {{"-c", "product(mdSymbol)"}, Defaults},
        {{"-c", "bucket;topic;;bucket;Symbol"}, plus({"Bucket", "Topic", "Symbol"})},
        {{"-c", "10914;OrderUUId"}, plus({"OrderUUId"})},
        {{"--format", "TableWriter"}, Defaults},
        {{"--format", "json", "--no-default"}, {}},
        {{"-f", "38>50|55=IBM", "--topic", "T", "--bucket", "AtoM", "--from", "om1", "-r", "isin=U"},
         plus({"Isin", "55", "Topic", "Bucket", "OMOwnerId"})},
        {{"-c", "topic", "--topic-regex", "T", "--no-default"}, {"Topic"}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* w : c.words) text += std::string(w) + " ";
        AdminWriter writer(false);
        std::string error;
        EXPECT_TRUE(parse(writer, c.words, error)) << text << error;
        EXPECT_EQ(names(writer), c.columns) << text;
    }
}

TEST_F(AdminWriterTest, RefusalTexts)
{
    struct Case {
        std::initializer_list<const char*> words;
        const char* error;
    } const cases[] = {
        {{"--format", "Table"}, "Format Table not supported"},
        {{"--format", "JSON"}, "Format JSON not supported"},
        {{"-c", "product(foo)"}, "Error parsing columns, invalid product attribute foo"},
        {{"-c", "Product(isin)"}, "Error parsing columns, invalid tag Product(isin)"},
        {{"-c", "product()"}, "Error parsing columns, invalid tag product()"},
        {{"-c", "Bucket"}, "Error parsing columns, invalid tag Bucket"},
        {{"-c", "38;foo;55"}, "Error parsing columns, invalid tag foo"},
    };
    for (const Case& c : cases) {
        AdminWriter writer(false);
        std::string error;
        EXPECT_FALSE(parse(writer, c.words, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    AdminWriter fixed(true);
    EXPECT_EQ(names(fixed), Defaults);
    std::string error;
    EXPECT_FALSE(parse(fixed, {}, error));
    EXPECT_EQ(error, "Only default columns are allowed to be added.");
}

TEST_F(AdminWriterTest, ValuesOfEachKindOfColumn)
{
    AdminWriter writer(false);
    std::string error;
    ASSERT_TRUE(parse(writer, {"--no-default", "-c", "OrderQty;Side;Price;product(description);bucket;topic;38",
                               "--from", "om1", "-f", "99999=x"},
                      error))
        << error;
    TestOrder other;
    other.set("B", ZVFixOrderStatusTraits::New, &noProduct, "om2", "");
    other.message.setPair(7202, std::string("RET.B"));
    TestOrder third;
    third.set("C", ZVFixOrderStatusTraits::New, nullptr, "", "REQ.C");
    std::vector<Wrapper> orders{Wrapper(order), Wrapper(other), Wrapper(third)};

    const std::string text = writer.write(orders.begin(), orders.end())->asString();
    EXPECT_EQ(text,
              "OrderQty  Side  Price  description  Bucket  Topic        38   99999    OMOwnerId\n"
              "--------  ----  -----  -----------  ------  -----------  ---  -------  ---------\n"
              "100       1            big blue     AtoM    REQ.A,RET.A  100  INVALID  om1\n"
              "                                            RET.B             INVALID  om2\n"
              "                                            REQ.C             INVALID\n");
}

TEST_F(AdminWriterTest, FixColumnHoldsTheWholeMessage)
{
    AdminWriter writer(false);
    std::string error;
    ASSERT_TRUE(parse(writer, {"--fix", "--format", "csv"}, error)) << error;
    std::vector<Wrapper> orders{Wrapper(order)};
    EXPECT_EQ(writer.write(orders.begin(), orders.end())->asString(), order.message.asString() + "\n");
}

TEST(AdminWriterFormats, FormatNames)
{
    EXPECT_EQ(WriterUtil::formats(), "[-format pretty|xml|table|csv|perl|terse|json]");
    EXPECT_EQ(&WriterUtil::formats(), &WriterUtil::formats());
}

TEST(AdminSingleColumnTable, OneRowOfOrderUUId)
{
    EXPECT_EQ(printSingleColTable("OrderUUId", "AbCd"), "OrderUUId\n---------\nAbCd\n");
    // The column is OrderUUId whatever the field is called.
    EXPECT_EQ(printSingleColTable("Id", "AbCd"), "OrderUUId\n---------\n\n");
    const QVManagedPointer<kre::writer::DynamicWritable> record = addField("OrderUUId", "x");
    EXPECT_EQ(record->name(), "Order");
    EXPECT_EQ(record->keys(), std::list<std::string>{"OrderUUId"});
}
