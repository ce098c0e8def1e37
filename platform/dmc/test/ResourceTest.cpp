#include <dmc/Resource.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DropMessageCollector, KeepsMessagesWithTheirReasonsInOrder)
{
    kre::dmc::Resource& dmc = kre::dmc::Resource::instance();
    EXPECT_EQ(&dmc, &kre::dmc::Resource::instance());
    dmc.clear();
    const std::string a = "35=D\x01" "11=A\x01";
    const std::string b = "35=F\x01" "11=B\x01";
    dmc.handleMessage("DUPE", ZVFixMessageFactory::allocate(a.data(), a.size()));
    dmc.handleMessage("InvalidMessage", ZVFixMessagePtr());
    dmc.handleMessage("MalformedMessage", ZVFixMessageFactory::allocate(b.data(), b.size()));
    const auto drops = dmc.drops();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].reason, "DUPE");
    EXPECT_EQ(drops[1].reason, "MalformedMessage");
    std::string v;
    ASSERT_TRUE(drops[1].message->getField(11, v));
    EXPECT_EQ(v, "B");
    dmc.clear();
    EXPECT_EQ(dmc.size(), 0u);
}

}
