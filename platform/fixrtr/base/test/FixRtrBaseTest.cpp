#include <fixrtr/base/LogCallbackData.h>
#include <fixrtr/base/ZuvEvozorLogModeTraits.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using kre::router::vumo::LogCallbackData;
using kre::router::vumo::ZuvEvozorLogModeTraits;

TEST(ZuvEvozorLogModes, ThirteenNamedModesAfterTheApplicationsOwn)
{
    kre::utility::EnumBase::EnumValueToStringMap map;
    ZuvEvozorLogModeTraits::getMapping(map);
    std::set<int> values;
    std::set<std::string> names;
    for (const auto& [value, name] : map) {
        values.insert(value);
        names.insert(name);
    }
    EXPECT_EQ(map.size(), 13u);
    EXPECT_EQ(names.size(), 13u);
    EXPECT_EQ(*values.begin(), 3) << "0 to 2 are the application's";
    EXPECT_EQ(*values.rbegin(), 15);
    EXPECT_EQ(map[ZuvEvozorLogModeTraits::LogUMPFix], "LogUMPFix");
    EXPECT_EQ(map[ZuvEvozorLogModeTraits::LogDebuggableIncomingBFix], "LogDebuggableIncomingBFix");
}

TEST(LogCallbackData, CopiesReferToTheProducersNameAndBytes)
{
    const RWCString a("conn.A"), b("conn.B");
    const char bytes[] = "8=FIX.4.2\0019=5\001";
    LogCallbackData first(LogCallbackData::Incoming, a, bytes, sizeof bytes - 1, 17, LogCallbackData::SFIX,
                          LogCallbackData::BFIX);
    LogCallbackData second(LogCallbackData::Outgoing, b, nullptr, 0, 0, LogCallbackData::DONTLOG,
                           LogCallbackData::RAW);
    EXPECT_EQ(&first.connName(), &a);
    EXPECT_TRUE(first.anyValue().empty());

    // Assignment points the record at the other name; the names stay as they were.
    second = first;
    EXPECT_EQ(&second.connName(), &a);
    EXPECT_EQ(b, "conn.B");
    EXPECT_EQ(second.direction(), LogCallbackData::Incoming);
    EXPECT_EQ(second.data(), bytes);
    EXPECT_EQ(second.length(), sizeof bytes - 1);
    EXPECT_EQ(second.seqNo(), 17u);
    EXPECT_EQ(second.msgFormat(), LogCallbackData::SFIX);
    EXPECT_EQ(second.wireFormat(), LogCallbackData::BFIX);

    first.anyValue(std::string("extra"));
    const LogCallbackData copy(first);
    EXPECT_EQ(boost::any_cast<std::string>(copy.anyValue()), "extra");
}

}
