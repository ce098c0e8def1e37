#include <ZV/fr/ump/FixRtrUMPUtil.h>
#include <ZV/fr/ump/UMPCommon.h>

#include <lbm/lbm.h>
#include <lbm/lbm_test.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kre::router::vumo;

// Leaves errnum and errmsg as the calling thread's last bus failure.
void busFailure(int errnum, const char* errmsg)
{
    ASSERT_EQ(lbm_test_fail_next("lbm_src_topic_attr_create", 1, errnum, errmsg), 0);
    lbm_src_topic_attr_t* attr = nullptr;
    ASSERT_LT(lbm_src_topic_attr_create(&attr), 0);
}

struct CheckCase {
    const char* what;
    std::function<bool(int)> check;  // the form, called with the return code
    std::string text;
};

TEST(FixRtrUMPUtil, CheckReturnLogsOneErrorForEachFailedCall)
{
    const std::string head = "LBM/UMP Error @ UMPSrc.cpp:321 : (lbm_errnum=42) store busy";
    const std::vector<CheckCase> cases = {
        {"position only", [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp"); }, head},
        {"topic", [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp", "T/1"); },
         head + " for the topic [T/1]"},
        {"option",
         [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp", "ume_store_name", "a:0:0"); },
         head + ", option name [ume_store_name] - option value [a:0:0]"},
        {"topic and option",
         [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp", "T/1", "ume_store_name", "a:0:0"); },
         head + " for the topic [T/1], option name [ume_store_name] - option value [a:0:0]"},
        {"null topic", [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp", nullptr); },
         head + " for the topic []"},
        {"null option texts",
         [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, "UMPSrc.cpp", "T/1", nullptr, nullptr); },
         head + " for the topic [T/1], option name [] - option value []"},
        {"null file", [](int rc) { return FixRtrUMPUtil::checkReturn(rc, 321, nullptr); },
         "LBM/UMP Error @ :321 : (lbm_errnum=42) store busy"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        busFailure(42, "store busy");
        QVScopedLogCapture capture;
        EXPECT_TRUE(c.check(0));
        EXPECT_TRUE(c.check(7));
        EXPECT_EQ(capture.size(), 0u);
        EXPECT_FALSE(c.check(-1));
        const std::vector<QVLogRecord> records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].priority, QVLog::Error);
        EXPECT_EQ(records[0].text, c.text);
    }
}

TEST(FixRtrUMPUtil, CheckReturnReadsTheThreadsLastFailure)
{
    busFailure(-7, "");
    QVScopedLogCapture capture;
    EXPECT_FALSE(FixRtrUMPUtil::checkReturn(-3, 9, "f.cpp", "T"));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.texts()[0], "LBM/UMP Error @ f.cpp:9 : (lbm_errnum=-7)  for the topic [T]");
}

TEST(FixRtrUMPUtil, GetSourceInfoReadsWholeLBTRMSourceStrings)
{
    const std::vector<std::pair<const char*, const char*>> readable = {
        {"LBTRM:a:b:c:d:e[x]", "host IP a with multicast address d:e"},
        {"LBTRM:10.1.2.3:14390:5f3a2c1d:239.100.1.2:14400[1]", "host IP 10.1.2.3 with multicast address 239.100.1.2:14400"},
        {"LBTRM:a:b:c:d:e[]", "host IP a with multicast address d:e"},
    };
    for (const auto& [source, text] : readable) {
        QVScopedLogCapture capture;
        EXPECT_EQ(FixRtrUMPUtil::getSourceInfo(source), text) << source;
        EXPECT_EQ(capture.size(), 0u) << source;
    }
    const std::vector<const char*> unreadable = {
        "TCP:10.1.2.3:14371[12345]", "LBTRM:a:b:c:d:e[x]tail", "LBTRM:a:b:c:d[x]", "LBTRM:a:b:c:d:e:f[x]",
        "LBTRM:a:b:c:d:e",           "lbtrm:a:b:c:d:e[x]",     "LBTRM::b:c:d:e[x]", " LBTRM:a:b:c:d:e[x]",
        "",
    };
    for (const char* source : unreadable) {
        QVScopedLogCapture capture;
        EXPECT_EQ(FixRtrUMPUtil::getSourceInfo(source), "failed to extract the source information") << source;
        const std::vector<QVLogRecord> records = capture.records();
        ASSERT_EQ(records.size(), 1u) << source;
        EXPECT_EQ(records[0].priority, QVLog::Error);
        EXPECT_EQ(records[0].text, std::string("Cannot parse LBM source message: ") + source);
    }
    QVScopedLogCapture capture;
    EXPECT_EQ(FixRtrUMPUtil::getSourceInfo(nullptr), "failed to extract the source information");
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"Cannot parse LBM source message: "});
}

TEST(FixRtrUMPUtil, StoreNoticePatternTakesTheStoreNumber)
{
    const std::vector<std::pair<std::string, std::string>> notices = {
        {"store 0 unresponsive", "0"},
        {"store 12 registration failed: store down", "12"},
        {"store 3 unresponsive (quorum lost)", "3"},
    };
    for (const auto& [text, store] : notices) {
        size_t length = 0;
        std::vector<std::string> groups;
        ASSERT_TRUE(FixRtrUMPUtil::pattern.search(text, length, groups)) << text;
        EXPECT_EQ(length, text.size()) << text;
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0], store) << text;
    }
    for (const std::string text : {"store x down", "stores 1 down", "store 1", "the store 1 down", ""}) {
        size_t length = 0;
        std::vector<std::string> groups;
        EXPECT_FALSE(FixRtrUMPUtil::pattern.search(text, length, groups)) << text;
    }
}

TEST(FixRtrUMPUtil, AnExpressionSearchGivesTheMatchAndEveryGroup)
{
    const FixRtrUMPUtil::Expression expression("b(x)?(c+)");
    size_t length = 0;
    std::vector<std::string> groups{"left over"};
    ASSERT_TRUE(expression.search("abccd", length, groups));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(groups, (std::vector<std::string>{"", "cc"}));
    EXPECT_FALSE(expression.search("ab", length, groups));
    EXPECT_THROW(FixRtrUMPUtil::Expression("(unclosed"), std::invalid_argument);
}

class Publisher : public UMPCommon::SourceIdentifier {
public:
    explicit Publisher(const RWCString& source) : SourceIdentifier(source) {}
    void rename(const RWCString& source) { _source = source; }
};

TEST(UMPCommon, SourceIdentifierGivesACopyOfTheSourceString)
{
    Publisher publisher("LBTRM:a:b:c:d:e[x]");
    const RWCString id = publisher.getSourceId();
    publisher.rename("TCP:h:1[2]");
    EXPECT_EQ(id, "LBTRM:a:b:c:d:e[x]");
    EXPECT_EQ(publisher.getSourceId(), "TCP:h:1[2]");
}

}
