#include <bmgr/BucketsMgr.h>

#include <fstream>

#include <gtest/gtest.h>

using kre::bmgr::BucketsMgr;
using kre::product::Data;

namespace {

const std::string DataDir = std::string(ZV_TEST_DATA_DIR) + "/refdata/";

class BucketsMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mgr.reset();
        std::string error;
        ASSERT_TRUE(mgr.load(DataDir + "buckets.txt", error)) << error;
    }
    void TearDown() override { mgr.reset(); }

    std::string writeFile(const std::string& text)
    {
        const std::string path = ::testing::TempDir() + "buckets-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::ofstream(path) << text;
        return path;
    }

    BucketsMgr& mgr = BucketsMgr::instance();
};

} // namespace

TEST_F(BucketsMgrTest, PlacesByFirstCharacter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"AAPL.O", "AtoM"}, {"MSFT.O", "AtoM"}, {"NVDA.O", "NtoZ"}, {"ZVZZT.O", "NtoZ"}, {"IBM.N", "AtoM"},
    };
    for (const auto& [symbol, expected] : cases) {
        std::string bucket;
        EXPECT_TRUE(mgr.addProduct(Data(RWCString(symbol)), bucket)) << symbol;
        EXPECT_EQ(bucket, expected) << symbol;
    }
    for (const char* symbol : {"aapl.O", "1ABC", ""}) {
        std::string bucket = "unchanged";
        EXPECT_FALSE(mgr.addProduct(Data(RWCString(symbol)), bucket)) << symbol;
        EXPECT_EQ(bucket, "unchanged");
    }
}

TEST_F(BucketsMgrTest, GetBucketPlacesOnlyWhenAsked)
{
    std::string bucket = "unchanged";
    EXPECT_FALSE(mgr.getBucket(Data(RWCString("IBM.N")), bucket, false));
    EXPECT_EQ(bucket, "unchanged");
    EXPECT_TRUE(mgr.getBucket(Data(RWCString("IBM.N")), bucket, true));
    EXPECT_EQ(bucket, "AtoM");
    bucket.clear();
    EXPECT_TRUE(mgr.getBucket(Data(RWCString("IBM.N")), bucket, false));
    EXPECT_EQ(bucket, "AtoM");

    // A placement stays when the buckets change.
    mgr.reset();
    ASSERT_TRUE(mgr.addBucket("ALL", 'A', 'Z'));
    std::string again;
    EXPECT_TRUE(mgr.addProduct(Data(RWCString("IBM.N")), again));
    EXPECT_EQ(again, "ALL");
}

TEST_F(BucketsMgrTest, BadBucketFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"X A-Z-Q\n", " line 1: expected a bucket name and a range such as A-M"},
        {"X\n", " line 1: expected a bucket name and a range such as A-M"},
        {"X Z-A\n", " line 1: expected a bucket name and a range such as A-M"},
        {"X 0-9 extra\n", " line 1: expected a bucket name and a range such as A-M"},
        {"# c\nDIGITS 0-9\nDIGITS 0\n", " line 3: bucket {DIGITS} given twice"},
        {"LATE M\n", " line 1: range of bucket {LATE} overlaps another bucket"},
        {"AtoM 0\n", " line 1: bucket {AtoM} given twice"},
    };
    for (const auto& [text, error] : cases) {
        const std::string path = writeFile(text);
        std::string got;
        EXPECT_FALSE(mgr.load(path, got)) << text;
        EXPECT_EQ(got, "{" + path + "}" + error) << text;
    }
    EXPECT_FALSE(mgr.bucketExists("DIGITS"));
    EXPECT_TRUE(mgr.bucketExists("AtoM"));
    EXPECT_FALSE(mgr.addBucket("", 'a', 'z'));
    EXPECT_FALSE(mgr.addBucket("lower", 'z', 'a'));
    EXPECT_FALSE(mgr.addBucket("AtoM", 'a', 'z'));
    EXPECT_FALSE(mgr.addBucket("lower", 'A', 'A'));
    EXPECT_TRUE(mgr.addBucket("lower", 'a', 'z'));
}

TEST_F(BucketsMgrTest, InitializeReadsTheConfiguredFile)
{
    mgr.reset();
    const auto doc =
        QVHDOMDocument::parseString("<BucketsMgr><DataFile>" + DataDir + "buckets.txt</DataFile></BucketsMgr>");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(mgr.initialize(doc->getRootElement()));
    EXPECT_TRUE(mgr.bucketExists("NtoZ"));
    EXPECT_FALSE(mgr.initialize(QVHDOMElementPtr()));
    EXPECT_EQ(BucketsMgr::className(), "BucketsMgr");
}
