#include <fix/ZVFixNonASCIITag.h>

#include <gtest/gtest.h>

namespace {

struct Row {
    int tag;
    int type;
    int lengthTag; // of getTagInfo, 0 when there is none
    int dataTag;
};

TEST(ZVFixNonASCIITag, TypesAndPairs)
{
    const Row rows[] = {
        {95, ZVFixNonASCIITag::Length, 95, 96},   {96, ZVFixNonASCIITag::Data, 95, 96},
        {93, ZVFixNonASCIITag::Length, 93, 89},   {89, ZVFixNonASCIITag::Data, 93, 89},
        {90, ZVFixNonASCIITag::Length, 90, 91},   {91, ZVFixNonASCIITag::Data, 90, 91},
        {212, ZVFixNonASCIITag::Length, 212, 213}, {213, ZVFixNonASCIITag::Data, 212, 213},
        {354, ZVFixNonASCIITag::Length, 354, 355}, {355, ZVFixNonASCIITag::Data, 354, 355},
        {445, ZVFixNonASCIITag::Length, 445, 446}, {446, ZVFixNonASCIITag::Data, 445, 446},
        {621, ZVFixNonASCIITag::Length, 621, 622}, {622, ZVFixNonASCIITag::Data, 621, 622},
        {35, ZVFixNonASCIITag::Ordinary, 0, 0},   {58, ZVFixNonASCIITag::Ordinary, 0, 0},
        {620, ZVFixNonASCIITag::Ordinary, 0, 0},  {1023, ZVFixNonASCIITag::Ordinary, 0, 0},
        {1024, ZVFixNonASCIITag::Ordinary, 0, 0}, {100000, ZVFixNonASCIITag::Ordinary, 0, 0},
        {0, ZVFixNonASCIITag::Ordinary, 0, 0},    {-95, ZVFixNonASCIITag::Ordinary, 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ZVFixNonASCIITag::type(r.tag), r.type) << r.tag;
        const ZVFixNonASCIITagInfo* info = ZVFixNonASCIITag::getTagInfo(r.tag);
        if (r.lengthTag == 0) {
            EXPECT_EQ(info, nullptr) << r.tag;
            continue;
        }
        ASSERT_NE(info, nullptr) << r.tag;
        EXPECT_EQ(info->_lengthTag, r.lengthTag) << r.tag;
        EXPECT_EQ(info->_dataTag, r.dataTag) << r.tag;
    }
}

}
