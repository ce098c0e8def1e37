// The cross-level report fields read from the orders' own messages.
#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

bool agencyOf(const std::string& capacity)
{
    const kre::fix::bin::MessagePtr m = request({{47, capacity.c_str()}});
    return report::CrossTagsEnricher::isAgency(TagAccess(*m));
}

bool enumerationSays(const std::string& capacity)
{
    return ZVFixEnum<ZVFixRule80ATraits>(ZVFixBuffer(capacity.data(), capacity.size())).isAgency();
}

// Every one-byte capacity answers as its enumeration does (one NUL byte is
// no capacity: the write erases it), and so do longer texts.
TEST(CrossTagsEnricher, AgencyAsTheEnumerationSays)
{
    EXPECT_TRUE(agencyOf("A"));
    EXPECT_FALSE(agencyOf("P"));
    for (unsigned b = 1; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        EXPECT_EQ(agencyOf(c), enumerationSays(c)) << "byte " << b;
    }
    for (const char* t : {"AA", "A ", "1", "10", "W", "WX", "ZZZ"}) EXPECT_EQ(agencyOf(t), enumerationSays(t)) << t;
    const kre::fix::bin::MessagePtr none = request();
    TagAccess(*none).eraseTag<47>();
    EXPECT_FALSE(report::CrossTagsEnricher::isAgency(TagAccess(*none)));
}

}
