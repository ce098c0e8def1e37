#include <toolkit/QVNet.h>
#include <toolkit/QVRuntimeProfile.h>
#include <toolkit/QVTTime.h>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(QVNetInetAddress, LocalNamesAndAddresses)
{
    char self[256] = {};
    ASSERT_EQ(0, gethostname(self, sizeof self - 1));
    const struct {
        std::string host;
        bool local;
    } cases[] = {
        {"localhost", true}, {"LocalHost", true}, {"127.0.0.1", true}, {"127.1.2.3", true},
        {"::1", true},       {self, true},        {"192.0.2.1", false}, {"2001:db8::1", false},
    };
    for (const auto& c : cases) {
        QVNetInetAddress a(c.host);
        EXPECT_EQ(c.local, a.isLocalHostAddress()) << c.host;
        EXPECT_EQ(c.host, a.host());
    }
    QVNetInetAddress numeric("192.0.2.1");
    EXPECT_EQ(QVNetInetAddress::NoError, numeric.errorState());
    EXPECT_TRUE(numeric.errorMessage().empty());
}

TEST(QVNetInetAddress, ErrorStates)
{
    EXPECT_EQ(QVNetInetAddress::NotInitialized, QVNetInetAddress().errorState());
    for (const char* bad : {"", "two words"}) {
        QVNetInetAddress a(bad);
        EXPECT_EQ(QVNetInetAddress::InvalidFormat, a.errorState()) << bad;
        EXPECT_FALSE(a.errorMessage().empty());
        EXPECT_FALSE(a.isLocalHostAddress());
    }
    EXPECT_EQ(7, QVNetInetAddress::UnknownError);
}

TEST(QVNetID, HoldsItsText)
{
    QVNetID id(std::string("dispatcherEventQueue"));
    EXPECT_EQ("dispatcherEventQueue", id.asString());
    EXPECT_EQ(QVNetID("dispatcherEventQueue"), id);
}

TEST(QVTTime, FormatsUtcInTheDefaultFormat)
{
    const struct {
        std::time_t secs;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},
        {1700000000, "2023-11-14 22:13:20"},
        {951782400, "2000-02-29 00:00:00"},
    };
    for (const auto& c : cases) {
        QVTTime t(c.secs);
        std::string text = "previous content";
        EXPECT_EQ(c.text, t.format(text)) << c.secs;
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.text, t.asString());
        EXPECT_EQ(c.secs, t.seconds());
    }
    std::string custom;
    EXPECT_EQ("20231114-22:13:20", QVTTime(1700000000).format(custom, "%Y%m%d-%H:%M:%S"));
    EXPECT_LE(std::abs(QVTTime().seconds() - std::time(nullptr)), 2);
}

TEST(QVRuntimeProfile, DescribesTheRunningProcess)
{
    QVRuntimeProfile p;
    EXPECT_FALSE(p.userId().empty());
    if (const passwd* pw = getpwuid(getuid())) {
        EXPECT_EQ(pw->pw_name, p.userId());
    }
    EXPECT_EQ(std::to_string(getpid()), p.processId());
    EXPECT_FALSE(p.hostname().empty());
    EXPECT_FALSE(p.groupId().empty());
    EXPECT_FALSE(p.homeDirectory().empty());
    EXPECT_EQ(p.userId(), p.userId());
}

}
