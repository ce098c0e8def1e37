#include <ZV/utility/core/TypedBitSet.h>

#include <gtest/gtest.h>

namespace tbs {
struct red {};
struct green {};
struct blue {};
} // namespace tbs

namespace {

using kre::utility::bitset::bits;
using kre::utility::bitset::detail::no_bit;
using Colours = bits<tbs::red, tbs::green, no_bit, tbs::blue>;

TEST(TypedBitSet, OperationsByType)
{
    static_assert(sizeof(Colours::word_type) == 1 && Colours::size() == 4);
    static_assert(sizeof(bits<tbs::red, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit, no_bit>::word_type) == 2);
    Colours c;
    EXPECT_TRUE(c.none());
    c.set<tbs::red>().set<tbs::blue>();
    EXPECT_EQ(c.to_ulong(), 0x9u);
    EXPECT_TRUE(c.any());
    EXPECT_EQ(c.count(), 2u);
    EXPECT_TRUE(c.get<tbs::blue>());
    EXPECT_FALSE(c.get<tbs::green>());
    c.reset<tbs::red>().flip<tbs::green>();
    EXPECT_EQ(c.bits_value(), 0xA);
    c.set_mask(0x1);
    EXPECT_EQ(c.to_ulong(), 0xBu);
    EXPECT_EQ(c.to_string(), "red green blue");
    c.reset();
    EXPECT_EQ(c.to_string(), "");
    c.flip();
    EXPECT_EQ(c.to_ulong(), 0xFFu);
    EXPECT_EQ(c.to_string(), "red green blue") << "the filler position renders as nothing";
    EXPECT_EQ(Colours::names::asStr<false>(0x8), "tbs::blue");
}

TEST(TypedBitSet, ShortNames)
{
    using kre::utility::bitset::detail::stripQualification;
    EXPECT_EQ(stripQualification("a::b::c"), "c");
    EXPECT_EQ(stripQualification("plain"), "plain");
    EXPECT_EQ(stripQualification("ends::"), "");
    EXPECT_EQ(kre::utility::bitset::detail::unqualifiedName<tbs::green>::value(), "green");
    EXPECT_EQ(kre::utility::bitset::detail::unqualifiedName<no_bit>::value(), "");
}

}
