// An enumeration that extends another keeps the base's names and adds its own.
#include <ZV/utility/core/ExtendedEnumT.h>

#include <gtest/gtest.h>

namespace {

using kre::utility::EnumBase;

struct BaseTraits {
    enum Enum { Zero = 0, One = 1 };
    static void getMapping(EnumBase::EnumValueToStringMap& map)
    {
        map[Zero] = "Zero";
        map[One] = "One";
    }
};
using BaseEnum = kre::utility::EnumT<BaseTraits>;

struct MoreTraits {
    enum Enum { Two = 2, Three = 3 };
    static void getMapping(EnumBase::EnumValueToStringMap& map)
    {
        map[Two] = "Two";
        map[Three] = "Three";
    }
};
using Extended = kre::utility::ExtendedEnumT<MoreTraits, BaseEnum>;

TEST(ExtendedEnumT, RegisteredOnceWithTheBaseNamesFirst)
{
    EXPECT_TRUE(Extended::_Initialized);
    const kre::utility::EnumType type = Extended::initialize();
    EXPECT_EQ(Extended::initialize(), type);
    EXPECT_NE(type, BaseEnum::initialize());
    EXPECT_EQ(EnumBase::lookupEnumValue("Zero", type), 0);
    EXPECT_EQ(EnumBase::lookupEnumValue("Three", type), 3);
    EXPECT_EQ(EnumBase::lookupEnumValue("Four", type), -1);
    EXPECT_EQ(Extended(MoreTraits::Two).asString(), "Two");
    EXPECT_EQ(EnumBase::lookupEnumValue("Two", BaseEnum::initialize()), -1) << "the base is left as it was";
}

} // namespace
