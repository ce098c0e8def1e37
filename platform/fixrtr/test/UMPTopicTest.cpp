#include <fixrtr/UMPTopic.h>

#include <gtest/gtest.h>

namespace {

using kre::router::vumo::UMPTopic;
namespace topic_utils = kre::router::vumo::topic_utils;

TEST(UMPTopic, SevenNonEmptyPortions)
{
    UMPTopic t;
    ASSERT_TRUE(topic_utils::createTopic("prod/us/zarn/1/oms/REQ/b7", t));
    EXPECT_EQ(t.environment, "prod");
    EXPECT_EQ(t.region, "us");
    EXPECT_EQ(t.destType, "zarn");
    EXPECT_EQ(t.destInstance, "1");
    EXPECT_EQ(t.srcType, "oms");
    EXPECT_EQ(t.flowType, "REQ");
    EXPECT_EQ(t.suffix, "b7");
    EXPECT_EQ(t.topicName, "prod/us/zarn/1/oms/REQ/b7");

    for (const char* bad : {"", "a/b/c/d/e/f", "a/b/c/d/e/f/g/h", "a/b/c//e/f/g", "/b/c/d/e/f/g", "a/b/c/d/e/f/",
                            "a/b/c/d/e/f/g/", "abcdefg"}) {
        UMPTopic kept = t;
        EXPECT_FALSE(topic_utils::createTopic(bad, kept)) << '[' << bad << ']';
        EXPECT_EQ(kept.topicName, t.topicName) << "untouched";
    }
}

TEST(UMPTopic, RequestResponsePairs)
{
    const struct {
        const char* a;
        const char* b;
        bool pair;
    } cases[] = {
        {"prod/us/zarn/1/oms/REQ/b7", "prod/us/oms/4/zarn/RSP/b7", true},
        {"prod/us/oms/4/zarn/RSP/b7", "prod/us/zarn/1/oms/REQ/b7", true},  // either order
        {"prod/us/zarn/1/oms/REQ/b7", "prod/us/oms/1/zarn/REQ/b7", false},  // two requests
        {"prod/us/zarn/1/oms/RSP/b7", "prod/us/oms/1/zarn/RSP/b7", false},  // two responses
        {"prod/us/zarn/1/oms/REQ/b7", "prod/us/oms/4/zarn/RSP/b8", false},  // suffix
        {"prod/us/zarn/1/oms/REQ/b7", "prod/eu/oms/4/zarn/RSP/b7", false},  // region
        {"prod/us/zarn/1/oms/REQ/b7", "test/us/oms/4/zarn/RSP/b7", false},  // environment
        {"prod/us/zarn/1/oms/REQ/b7", "prod/us/ems/4/zarn/RSP/b7", false},  // not the requester
        {"prod/us/zarn/1/oms/REQ/b7", "prod/us/oms/4/zorn/RSP/b7", false},  // not the requested
        {"prod/us/zarn/1/oms/req/b7", "prod/us/oms/4/zarn/RSP/b7", false},  // flow types are exact
    };
    for (const auto& c : cases) {
        UMPTopic a, b;
        ASSERT_TRUE(topic_utils::createTopic(c.a, a));
        ASSERT_TRUE(topic_utils::createTopic(c.b, b));
        EXPECT_EQ(topic_utils::isRequestResponsePair(a, b), c.pair) << c.a << " " << c.b;
    }
}

}
