#include <ZV/utility/core/FastIntSet.h>

#include <gtest/gtest.h>

using kre::utility::FastIntSet;

TEST(FastIntSet, BitsAndHashSet)
{
    FastIntSet<64> s;
    EXPECT_FALSE(s.find(-1));
    EXPECT_FALSE(s.insert(-1));
    EXPECT_FALSE(s.find(1000));
    EXPECT_FALSE(s.hasHashSet()) << "negative values and lookups create nothing";

    EXPECT_TRUE(s.insert(5));
    EXPECT_FALSE(s.insert(5));
    EXPECT_TRUE(s.insert(0));
    EXPECT_TRUE(s.insert(63));
    EXPECT_FALSE(s.hasHashSet()) << "63 is the last bit";

    EXPECT_TRUE(s.insert(64));
    EXPECT_TRUE(s.hasHashSet());
    EXPECT_FALSE(s.insert(64));
    EXPECT_TRUE(s.insert(1000));

    for (int v : {0, 5, 63, 64, 1000}) EXPECT_TRUE(s.find(v)) << v;
    for (int v : {1, 62, 65, 999, 1064}) EXPECT_FALSE(s.find(v)) << v;
    EXPECT_EQ(s.size(), 5u);

    FastIntSet<64> copy(s);
    EXPECT_TRUE(copy.find(1000));
    EXPECT_TRUE(copy.find(5));
}
