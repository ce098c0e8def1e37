#include <kre/zarnRules/types/Rule80AClass.h>

#include <gtest/gtest.h>

namespace {

using kre::pool::OM::rule80AClass;

TEST(Rule80AClass, EveryByteAsTheEnumerationClassesIt)
{
    int agency = 0, principal = 0;
    for (unsigned c = 0; c < 256; ++c) {
        const char letter = static_cast<char>(c);
        const ZVFixEnum<ZVFixRule80ATraits> e{ZVFixBuffer(&letter, 1)};
        const ZVFixRule80ATraits::Enum k = rule80AClass(static_cast<unsigned char>(c));
        EXPECT_EQ(k, e.getAgencyPrincipal()) << c;
        EXPECT_EQ(k == ZVFixRule80ATraits::Agency, e.isAgency()) << c;
        agency += k == ZVFixRule80ATraits::Agency;
        principal += k == ZVFixRule80ATraits::Principal;
    }
    // Both classes are there: the table is not all Invalid.
    EXPECT_EQ(rule80AClass('A'), ZVFixRule80ATraits::Agency);
    EXPECT_EQ(rule80AClass('P'), ZVFixRule80ATraits::Principal);
    EXPECT_GT(agency, 1);
    EXPECT_GT(principal, 1);
}

}
