#include <ZV/fr/ump/UMPConfigMgr.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

using kre::router::vumo::UMPConfigMgr;

TEST(UMPConfigMgr, SingletonStartsUninitialised)
{
    UMPConfigMgr& m = QVSingleton<UMPConfigMgr>::instance();
    EXPECT_EQ(&m, &QVSingleton<UMPConfigMgr>::instance());
    EXPECT_FALSE(m.isInitialized());
}

TEST(UMPConfigMgr, DebugSwitchFromEnvironment)
{
    struct Case {
        const char* value;  // null: unset
        bool expected;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"true", true}, {"false", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            ::setenv("FR_UMP_DEBUG", c.value, 1);
        else
            ::unsetenv("FR_UMP_DEBUG");
        UMPConfigMgr m;
        EXPECT_EQ(m.frUMPDebug(), c.expected);
    }
    ::unsetenv("FR_UMP_DEBUG");
}

}

#include <ZV/fr/ump/test-support/RecordingSrcLine.h>

namespace {

using kre::router::vumo::UMPSender;
using kre::router::vumo::test::RecordingSrcLine;

TEST(UMPConfigMgr, TopicSenderOfExactlyTheRegisteredTopic)
{
    static RecordingSrcLine line("ump.reply.topicSender");
    static RecordingSrcLine other("ump.reply.topicSender");
    UMPConfigMgr& m = QVSingleton<UMPConfigMgr>::instance();
    ASSERT_TRUE(m.addTestSender(&line));
    EXPECT_FALSE(m.addTestSender(&other));
    EXPECT_FALSE(m.addTestSender(nullptr));
    EXPECT_FALSE(m.addSource(nullptr));

    const boost::function<void(UMPSender*)> none;
    EXPECT_EQ(m.getSource("ump.reply.topicSender"), nullptr);
    EXPECT_EQ(m.getTopicSender("ump.reply.topicSender", none), &line);
    for (const char* t : {"UMP.reply.topicSender", "ump.reply.topicSender ", "", "ump.reply"})
        EXPECT_EQ(m.getTopicSender(t, none), nullptr) << '[' << t << ']';

    // A deleter callback is taken once; a second one is refused, and so is the sender.
    static int deleted = 0;
    const boost::function<void(UMPSender*)> cb = [](UMPSender*) { ++deleted; };
    EXPECT_EQ(m.getTopicSender("ump.reply.topicSender", cb), &line);
    EXPECT_EQ(m.getTopicSender("ump.reply.topicSender", cb), nullptr);
    EXPECT_EQ(m.getTopicSender("no.such.topic", cb), nullptr);
    line.deleterCB()(&line);
    EXPECT_EQ(deleted, 1);
}

// A kept answer of the registry stands only while its generation does.
TEST(UMPConfigMgr, GenerationChangesWithTheLinesAndTheRegistry)
{
    static RecordingSrcLine line("ump.reply.generation");
    UMPConfigMgr a;
    UMPConfigMgr b;
    EXPECT_NE(a.senderGeneration(), b.senderGeneration());
    const std::uint64_t before = a.senderGeneration();
    EXPECT_EQ(a.senderGeneration(), before);
    ASSERT_TRUE(a.addTestSender(&line));
    EXPECT_NE(a.senderGeneration(), before);
}

}
