#include <ZV/utility/core/EnvironmentVariable.h>

#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace kre::utility;

namespace {

// Sets or clears one variable for a test and puts the old state back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* text) : _name(name)
    {
        if (const char* old = std::getenv(name)) _old = old;
        if (text) ::setenv(name, text, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (_old) ::setenv(_name.c_str(), _old->c_str(), 1);
        else ::unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _old;
};

template <class Switch>
struct Case {
    const char* text; // null: not set
    typename Switch::value_type expected;
    bool warns;
};

template <class Switch>
void runCases(const Switch& sw, const std::vector<Case<Switch>>& cases)
{
    for (const auto& c : cases) {
        const std::string shown = c.text ? std::string("'") + c.text + "'" : "unset";
        ScopedEnv env(sw.name, c.text);
        QVScopedLogCapture capture;
        EXPECT_EQ(sw.read(), c.expected) << sw.name << " " << shown;
        const auto records = capture.records();
        ASSERT_EQ(records.size(), c.warns ? 1u : 0u) << sw.name << " " << shown;
        if (c.warns) {
            EXPECT_EQ(records[0].priority, QVLog::Warning);
            EXPECT_NE(records[0].text.find(std::string("{") + sw.name + "}"), std::string::npos);
            EXPECT_NE(records[0].text.find(std::string("{") + c.text + "}"), std::string::npos);
        }
    }
}

TEST(EnvironmentVariable, LongSwitchTexts)
{
    using S = envswitch::Switch<LongEnvironmentVariable>;
    runCases<S>(envswitch::FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL,
                {{nullptr, 60, false},
                 {"", 60, false},
                 {"120", 120, false},
                 {"  -5", -5, false},
                 {"+7", 7, false},
                 {"120s", 120, false},
                 {"9223372036854775807", 9223372036854775807L, false},
                 {"abc", 60, true},
                 {"-", 60, true},
                 {" ", 60, true},
                 {"9223372036854775808", 60, true}});
}

TEST(EnvironmentVariable, IntSwitchTexts)
{
    using S = envswitch::Switch<IntEnvironmentVariable>;
    runCases<S>(envswitch::KREAPP_EVENTQUEUE_RESIZE_INC,
                {{nullptr, 1000, false},
                 {"", 1000, false},
                 {"250", 250, false},
                 {"0", 0, false},
                 {"-2147483648", -2147483647 - 1, false},
                 {"x12", 1000, true},
                 {"2147483648", 1000, true}});
}

TEST(EnvironmentVariable, BoolSwitchTexts)
{
    using S = envswitch::Switch<BoolEnvironmentVariable>;
    runCases<S>(envswitch::FR_DISABLE_ADAPTIVE_TAPE,
                {{nullptr, true, false},
                 {"", true, false},
                 {"false", false, false},
                 {"FALSE", false, false},
                 {"0", false, false},
                 {"off", false, false},
                 {"no", false, false},
                 {"true", true, false},
                 {"maybe", true, true},
                 {"false ", true, true}});
    runCases<S>(envswitch::FR_UMP_DEBUG, {{nullptr, false, false}, {"Yes", true, false}, {"1", true, false},
                                          {"2", false, true}});
}

TEST(EnvironmentVariable, EverySwitchUnsetGivesItsDefault)
{
    ScopedEnv a("KREAPP_EVENTQUEUE_INIT_NUM_RECS", nullptr), b("KREAPP_EVENTQUEUE_RESIZE_INC", nullptr),
        c("BFIX_NO_ABORT_ON_TYPE_MISMATCH", nullptr), d("FR_DISABLE_ADAPTIVE_TAPE", nullptr),
        e("FR_UMP_DEBUG", nullptr), f("FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD", nullptr),
        g("FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL", nullptr), h("FR_UMP_JOIN_LIVE_STREAM_ONLY", nullptr);
    EXPECT_EQ(envswitch::KREAPP_EVENTQUEUE_INIT_NUM_RECS.read(), 5000);
    EXPECT_EQ(envswitch::KREAPP_EVENTQUEUE_RESIZE_INC.read(), 1000);
    EXPECT_FALSE(envswitch::BFIX_NO_ABORT_ON_TYPE_MISMATCH.read());
    EXPECT_TRUE(envswitch::FR_DISABLE_ADAPTIVE_TAPE.read());
    EXPECT_FALSE(envswitch::FR_UMP_DEBUG.read());
    EXPECT_EQ(envswitch::FR_UMP_FLIGHT_SIZE_BLOCK_THRESHOLD.read(), 5000);
    EXPECT_EQ(envswitch::FR_OBJ_POOL_OVERFLOW_LOG_INTERVAL.read(), 60);
    EXPECT_FALSE(envswitch::FR_UMP_JOIN_LIVE_STREAM_ONLY.read());
}

TEST(EnvironmentVariable, WarningTextForATextThatDoesNotConvert)
{
    ScopedEnv env("ZV_TEST_ENV_LONG", "soon");
    QVScopedLogCapture capture;
    LongEnvironmentVariable v("ZV_TEST_ENV_LONG", 42);
    v.doLookup();
    EXPECT_EQ(static_cast<int64_t>(v), 42);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(capture.texts()[0], "Environment variable {ZV_TEST_ENV_LONG} has the value {soon} which does not "
                                  "convert; keeping the default {42}");
}

TEST(EnvironmentVariable, HoldsTheDefaultUntilLookedUp)
{
    ScopedEnv env("ZV_TEST_ENV_INT", "17");
    IntEnvironmentVariable v("ZV_TEST_ENV_INT", 3);
    EXPECT_FALSE(v.lookupPerformed());
    EXPECT_FALSE(v.isSet());
    EXPECT_EQ(static_cast<int32_t>(v), 3);
    v.doLookup();
    EXPECT_TRUE(v.lookupPerformed());
    EXPECT_EQ(static_cast<int32_t>(v), 17);
    std::string text;
    EXPECT_TRUE(v.isSet(text));
    EXPECT_EQ(text, "17");
    EXPECT_EQ(v.name(), "ZV_TEST_ENV_INT");
    v = 5;
    EXPECT_EQ(v.value(), 5);
}

TEST(EnvironmentVariable, ReadsTheEnvironmentOnce)
{
    ScopedEnv env("ZV_TEST_ENV_INT", "17");
    IntEnvironmentVariable v("ZV_TEST_ENV_INT", 3);
    v.doLookup();
    ::setenv("ZV_TEST_ENV_INT", "99", 1);
    v.doLookup();
    EXPECT_EQ(static_cast<int32_t>(v), 17);
    EXPECT_STREQ(v.getValueString(), "17");
    ::unsetenv("ZV_TEST_ENV_INT");
    EXPECT_STREQ(v.getValueString(), "17");

    // A fresh object sees the current environment.
    IntEnvironmentVariable w("ZV_TEST_ENV_INT", 3);
    w.doLookup();
    EXPECT_EQ(static_cast<int32_t>(w), 3);
    EXPECT_EQ(w.getValueString(), nullptr);
}

TEST(EnvironmentVariable, PutWritesTheEnvironment)
{
    ScopedEnv env("ZV_TEST_ENV_BOOL", nullptr);
    BoolEnvironmentVariable v("ZV_TEST_ENV_BOOL");
    ASSERT_TRUE(v.put("on"));
    BoolEnvironmentVariable w("ZV_TEST_ENV_BOOL");
    w.doLookup();
    EXPECT_TRUE(static_cast<bool>(w));
    EXPECT_EQ(BoolEnvironmentVariable::convert_from(true), "true");
}

}
