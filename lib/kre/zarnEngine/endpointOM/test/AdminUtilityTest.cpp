#include <kre/zarnEngine/endpointOM/AdminUtility.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <app/base/AdminMgr.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using kre::app::core::AdminMgr;
using namespace kre::pool::OM::admin;

namespace {

// 2024-07-16 02:00:00 UTC, still 2024-07-15 in New York.
constexpr std::time_t Now = 1721095200;

// A fixed clock and a fixed local zone, so that the local date differs
// from the UTC date.
class OperatorTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) _savedTz = tz;
        setenv("TZ", "America/New_York", 1);
        tzset();
        setAdminClock([] { return Now; });
    }
    void TearDown() override
    {
        setAdminClock(AdminClock());
        if (_savedTz)
            setenv("TZ", _savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    QVScopedLogCapture capture;

private:
    std::optional<std::string> _savedTz;
};

}

TEST_F(OperatorTimeTest, StandardFormFillsInTheLocalDate)
{
    struct Case {
        const char* text;
        const char* standard;
        int offset;
    } const cases[] = {
        {"10:30", "20240715-10:30:00.000", 0},
        {"0105-10:30:45", "20240105-10:30:45.000", 0},
        {"20240102-10:30:00.050", "20240102-10:30:00.050", 0},
        {" \t20240102-10:30:00\n", "20240102-10:30:00.000", 0},
        {"10:30:45.7", "20240715-10:30:45.7", 0},
        // Only the FIX time parser judges the pieces.
        {"1:2", "20240715-1:2:00.000", 0},
        // A zone gives the offset of the moment given, and no text.
        {"20240102-10:30:00[America/New_York]", "20240102-10:30:00.000", 18000},
        {"0715-10:30[America/New_York]", "20240715-10:30:00.000", 14400},
        {"10:30[Asia/Tokyo]", "20240715-10:30:00.000", -32400},
        {"10:30[]", "20240715-10:30:00.000", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        int offset = 7;
        EXPECT_TRUE(standardizeZVFixTime(text, offset)) << c.text;
        EXPECT_EQ(text, c.standard) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
    }
    EXPECT_EQ(capture.size(), 0u);
}

TEST_F(OperatorTimeTest, RefusedFormsChangeNothing)
{
    const char* refused[] = {
        "", "   ", "10:30[Mars/Olympus]", "20240102", "10:30:45:00", "10:", ":30", "10:30:", "10:30.", ".5",
        "123456-10:30", "[UTC]10:30", "10:30[UTC", "10:30[UTC]x", "[UTC]",
    };
    for (const char* text : refused) {
        std::string s = text;
        int offset = 7;
        EXPECT_FALSE(standardizeZVFixTime(s, offset)) << text;
        EXPECT_EQ(s, text);
        EXPECT_EQ(offset, 7) << text;
    }
    EXPECT_EQ(capture.size(), 0u);
}

TEST_F(OperatorTimeTest, ComparableFormIsUtcSecondsAndMilliseconds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"10:30", "1721039400.000"},
        {"20240102-10:30", "1704191400.000"},
        {"20240102-10:30:00.050", "1704191400.050"},
        // New York wall-clock time in January is five hours behind UTC.
        {"20240102-10:30:00[America/New_York]", "1704209400.000"},
        {"0715-10:30:00.001[America/New_York]", "1721053800.001"},
    };
    for (const auto& [text, comparable] : cases) {
        std::string s = text;
        EXPECT_TRUE(convertZVFixTime(s)) << text;
        EXPECT_EQ(s, comparable) << text;
    }
}

TEST_F(OperatorTimeTest, ConversionFailureNamesBothTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"20240102-25:00", "20240102-25:00:00.000"},
        {"1:2", "20240715-1:2:00.000"},
        {"garbage", "garbage"},
    };
    for (const auto& [text, current] : cases) {
        capture.clear();
        std::string s = text;
        EXPECT_FALSE(convertZVFixTime(s)) << text;
        EXPECT_EQ(s, current);
        ASSERT_EQ(capture.size(), 1u) << text;
        EXPECT_EQ(capture.records()[0].priority, QVLog::Warning);
        EXPECT_EQ(capture.texts()[0], std::string("convertZVFixTime fail to convert ZVFixTime [") + text + ", " +
                                          current + "], inconsistency detected!");
    }
}

TEST(AdminFields, RemoveTags)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> tags;
    } const cases[] = {
        {"", true, {}},
        {"44;;38;", true, {44, 38}},
        {";44 ;38", true, {44, 38}},
        {" 44\t; +38 ", true, {44, 38}},
        {"44;x;38", false, {44}},
        {"2147483648", false, {}},
        {"-5", true, {-5}},
        {"44,38", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> tags{1};
        EXPECT_EQ(parseRemoveTags(c.text, tags), c.ok) << c.text;
        std::vector<int> expected{1};
        expected.insert(expected.end(), c.tags.begin(), c.tags.end());
        EXPECT_EQ(tags, expected) << c.text;
    }
}

TEST(AdminFields, TagValueList)
{
    kre::fix::bin::TagValueGroup group;
    std::string error;
    ASSERT_TRUE(setTagValueGroup(group, "44=10.5;7201=X;", error));
    EXPECT_EQ(error, "");
    std::string value;
    EXPECT_TRUE(group.getPair(44, value));
    EXPECT_EQ(value, "10.5");
    EXPECT_TRUE(group.getPair(7201, value));
    EXPECT_EQ(value, "X");

    // The list replaces what the group held; its last pair counts without
    // a closing ";".
    ASSERT_TRUE(setTagValueGroup(group, "38=5;7201=Y", error));
    EXPECT_FALSE(group.getPair(44, value));
    EXPECT_TRUE(group.getPair(38, value));
    EXPECT_EQ(value, "5");
    EXPECT_TRUE(group.getPair(7201, value));
    EXPECT_EQ(value, "Y");

    for (const char* text : {"", ";", "abc"}) {
        error.clear();
        EXPECT_FALSE(setTagValueGroup(group, text, error)) << text;
        EXPECT_EQ(error, std::string("Error parsing tag value group [") + text + "]");
    }
}

TEST(AdminFields, UserIdIsTheCommandsOperator)
{
    EXPECT_EQ(getAdminUserID(), "");
    {
        AdminMgr::OperatorScope scope("alice");
        EXPECT_EQ(getAdminUserID(), "alice");
        {
            AdminMgr::OperatorScope inner("bob");
            EXPECT_EQ(getAdminUserID(), "bob");
        }
        EXPECT_EQ(getAdminUserID(), "alice");
    }
    EXPECT_EQ(getAdminUserID(), "");
}
