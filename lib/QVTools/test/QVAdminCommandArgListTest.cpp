#include <QVTools/QVAdminCommandArgList.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QVAdminCommandArgList, AsStringPutsTheSeparatorAfterEveryArgument)
{
    struct Case {
        QVAdminCommandArgList args;
        std::string separator;
        std::string text;
    };
    const Case cases[] = {
        {{"cancel", "ABC", "5"}, " ", "cancel ABC 5 "},
        {{}, " ", ""},
        {{"a", "b"}, "", "ab"},
        {{"--mdSymbol", "XYZ"}, " ", "--mdSymbol XYZ "},
        {{""}, " ", " "},
        {{"x", "y"}, ", ", "x, y, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.args.asString(c.separator), c.text);
    }
    EXPECT_EQ(QVAdminCommandArgList({"cancel", "ABC", "5"}).asString(" ").size(), 13u);
}

TEST(QVAdminCommandArgList, Constructors)
{
    EXPECT_TRUE(QVAdminCommandArgList().empty());
    const QVAdminCommandArgList blanks(3);
    EXPECT_EQ(blanks, QVAdminCommandArgList::base_vector_type(3, ""));
    const QVAdminCommandArgList copies(2, "x");
    EXPECT_EQ(copies.asString("|"), "x|x|");
    const QVAdminCommandArgList copy(copies);
    EXPECT_EQ(copy, copies);
}

} // namespace
