#include <fix/ZVFixProtocol.h>
#include <fix/ZVFixTokenizer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ZVFixProtocol, DelimitersAreSingleNonDigitCharacters)
{
    EXPECT_EQ(ZVFixProtocol::tagDelimiter(), "=");
    EXPECT_EQ(ZVFixProtocol::pairDelimiter(), std::string(1, '\x01'));
    EXPECT_EQ(ZVFixProtocol::tagDelimiter()[0], ZVFixProtocol::_tagByte);
    EXPECT_EQ(ZVFixProtocol::pairDelimiter()[0], ZVFixProtocol::_pairByte);
    EXPECT_EQ(ZVFixProtocol::defaultVersion(), 3);
}

struct Lookup {
    const char* what;
    char tagDelimiter;
    char pairDelimiter;
    std::string text;
    std::string tag;
    bool found;
    std::string value;
};

TEST(ZVFixTokenizer, GetValueWithAnyDelimiters)
{
    const Lookup cases[] = {
        {"SOH message", '=', '\x01', "8=FIX.4.2\x01" "9=12\x01" "35=D\x01" "11=A1\x01", "35", true, "D"},
        {"first field", '=', '\x01', "35=8\x01" "11=A\x01", "35", true, "8"},
        {"bar delimited", '=', '|', "8=FIX.4.2|35=UGO|", "35", true, "UGO"},
        {"operator form", ':', ';', "11:A1;35:G;", "35", true, "G"},
        {"first of two", '=', ';', "35=D;35=F;", "35", true, "D"},
        {"longer tag is no match", '=', ';', "135=X;351=Y;35=Z;", "35", true, "Z"},
        {"shorter tag is no match", '=', ';', "5=X;", "35", false, ""},
        {"last field unclosed", '=', ';', "11=A;35=AB", "35", true, "AB"},
        {"value holds tag delimiter", '=', ';', "58=a=b;35=D;", "58", true, "a=b"},
        {"empty value", '=', ';', "35=;11=A;", "35", true, ""},
        {"field without tag delimiter skipped", '=', ';', "garbage;35=D;", "35", true, "D"},
        {"absent", '=', ';', "11=A;38=100;", "35", false, ""},
        {"tag text only in a value", '=', ';', "58=35;", "35", false, ""},
        {"empty text", '=', ';', "", "35", false, ""},
        {"unclosed tag at end", '=', ';', "11=A;35", "35", false, ""},
    };
    for (const auto& c : cases) {
        ZVFixBuffer value("untouched", 9);
        const bool found = ZVFixTokenizer::getValue(c.tagDelimiter, c.pairDelimiter, c.text.data(), c.text.size(),
                                                    c.tag.data(), c.tag.size(), value);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(value.asString(), c.found ? c.value : std::string("untouched")) << c.what;
        if (found) {
            EXPECT_GE(value._data, c.text.data()) << c.what << ": the value views the text";
            EXPECT_LE(value._data + value._curSize, c.text.data() + c.text.size()) << c.what;
        }
    }
}

TEST(ZVFixTokenizer, EmptyTagTextNeverMatches)
{
    const std::string text = "=x;35=D;";
    ZVFixBuffer value;
    EXPECT_FALSE(ZVFixTokenizer::getValue('=', ';', text.data(), text.size(), "", 0, value));
}

TEST(ZVFixTokenizer, ReadsOnlyTheGivenLength)
{
    const std::string text = "11=A;35=D;";
    ZVFixBuffer value;
    EXPECT_FALSE(ZVFixTokenizer::getValue('=', ';', text.data(), 5, "35", 2, value));
    ASSERT_TRUE(ZVFixTokenizer::getValue('=', ';', text.data(), 9, "35", 2, value));
    EXPECT_EQ(value.asString(), "D");
}

TEST(ZVFixBuffer, ComparesByLengthAndBytes)
{
    const std::string a = "UGO", b = "UGO!";
    EXPECT_EQ(ZVFixBuffer(a), ZVFixBuffer(b.data(), 3));
    EXPECT_FALSE(ZVFixBuffer(a) == ZVFixBuffer(b));
    EXPECT_EQ(ZVFixBuffer(), ZVFixBuffer(b.data(), 0));
    EXPECT_EQ(ZVFixBuffer().asString(), "");
}

}
