// This program links the FIX model without the engine, so its groups must
// have the model's own default common tags: nothing else here references
// the object that registers them.
#include <ZV/fixMessage/fixBinMessage/CommonTags.h>

#include <gtest/gtest.h>

namespace {

using kre::fix::bin::CommonTags;

TEST(DefaultCommonTags, RegisteredWithoutTheEngine)
{
    EXPECT_GT(unsigned(CommonTags::numOfCommonTags()), 0u);
    for (const int tag : {8, 9, 35, 11, 38})
        EXPECT_NE(CommonTags::slotOf(tag), 0u) << tag;
}

}
