// This program links the engine library and references nothing of the
// registration: the table below must be in force from the start all the same.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>
#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <kre/zarnEngine/endpointOM/RegisterCommonTags.h>
#include <kre/zarnRules/types/ConfigUS.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using kre::fix::bin::CommonTags;
using kre::fix::bin::TagValueGroup;
using kre::pool::OM::ConfigUS;

namespace {

// Slot by slot, the table the engine's typed access relies on.
const int EngineTable[93] = {
    6,     11,    14,    102,   434,   17,    378,   20,    150,   22,    29,    30,    31,    32,    151,   35,
    103,   39,    37,    38,    41,    47,    48,    54,    58,    59,    60,    11914, 10237, 10705, 12599, 12600,
    10009, 7277,  7284,  10827, 7276,  7320,  10010, 11090, 11091, 7339,  7338,  76,    7433,  7201,  10904, 10901,
    10903, 7509,  7523,  7521,  10492, 273,   12461, 7319,  10484, 11129, 7565,  10070, 10914, 10916, 7261,  7202,
    10346, 12475, 10197, 10600, 10641, 7203,  1688,  40,    44,    15030, 18,    7558,  11981, 81,    10724, 10725,
    7536,  11973, 10321, 13108, 110,   10302, 10729, 10095, 10407, 8,     9,     52,    34};

std::vector<unsigned char> snapshot()
{
    return std::vector<unsigned char>(CommonTags::commonTagIndices(),
                                      CommonTags::commonTagIndices() + CommonTags::TAG_INDEX_SIZE);
}

}

TEST(EngineCommonTags, RegisteredAtLoad)
{
    EXPECT_TRUE(CommonTags::isCommonTagsRegistered());
    EXPECT_EQ(CommonTags::numOfCommonTags(), 93);
    EXPECT_EQ(CommonTags::indexInCommonTags(), 93);
    int common = 0;
    for (int t = 0; t < CommonTags::TAG_INDEX_SIZE; ++t) common += CommonTags::commonTagIndices()[t] != 0;
    EXPECT_EQ(common, 93);
    for (int slot = 1; slot <= 93; ++slot) EXPECT_EQ(CommonTags::slotOf(EngineTable[slot - 1]), unsigned(slot));

    // The list's own positions give the same slots.
    for (size_t p = 0; p < ConfigUS::FixTags::size; ++p)
        EXPECT_EQ(CommonTags::slotOf(ConfigUS::FixTags::tags[p]), p + 1);
    EXPECT_EQ(ConfigUS::FixTags::slot<58>(), 25u);
    EXPECT_EQ(CommonTags::slotOf(58), 25u);
    EXPECT_EQ(CommonTags::slotOf(10914), 61u);
    EXPECT_EQ(CommonTags::slotOf(44), 73u); // whatever the default list gave it
    EXPECT_EQ(CommonTags::slotOf(35), 16u); // listed, so not forced again
    EXPECT_EQ(CommonTags::slotOf(100), 0u);
}

TEST(EngineCommonTags, LaterRegistrationsChangeNothing)
{
    const auto before = snapshot();
    EXPECT_TRUE(kre::pool::OM::registerCommonTags);
    EXPECT_FALSE(kre::pool::OM::registerEngineCommonTags());
    EXPECT_FALSE(CommonTags::registerDefaultCommonTags());
    EXPECT_EQ(std::memcmp(before.data(), CommonTags::commonTagIndices(), before.size()), 0);
    EXPECT_EQ(CommonTags::numOfCommonTags(), 93);
}

TEST(EngineCommonTags, EveryEngineTagLivesInASlot)
{
    TagValueGroup g;
    ASSERT_EQ(g.getNumCommonPairs(), 93u);
    for (int tag : EngineTable) ASSERT_TRUE(g.setPair(tag, tag));
    EXPECT_EQ(g.getPairSet().size(), 0u);
    for (int slot = 1; slot <= 93; ++slot) {
        EXPECT_EQ(g.getCommonPairs()[slot].tag(), EngineTable[slot - 1]);
        int v = 0;
        EXPECT_TRUE(g.getPair(EngineTable[slot - 1], v));
        EXPECT_EQ(v, EngineTable[slot - 1]);
    }
}
