#include <fix/ZVFixContentTransfer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ZVFixContentTransferTagSet, IteratesInInsertionOrderAndFinds)
{
    ZVFixContentTransfer::TagSet tags{58, 11, 10914, 6, 11};
    EXPECT_EQ(std::vector<int>(tags.begin(), tags.end()), (std::vector<int>{58, 11, 10914, 6}));
    EXPECT_EQ(tags.size(), 4u);
    EXPECT_FALSE(tags.insert(58));
    EXPECT_TRUE(tags.insert(1));
    EXPECT_EQ(*(tags.end() - 1), 1);
    for (int t : {58, 11, 10914, 6, 1}) EXPECT_TRUE(tags.find(t)) << t;
    for (int t : {0, 2, 59, 10913, -58}) EXPECT_FALSE(tags.find(t)) << t;
    tags.clear();
    EXPECT_TRUE(tags.empty());
    EXPECT_FALSE(tags.find(58));
}

}
