#include <ZV/fr/ump/UMPConfigMgr.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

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
