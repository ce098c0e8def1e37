#include <ZV/fixTag/FixDelimiters.h>
#include <ZV/fixTag/ZVFixTag.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr int Untouched = 777;

struct TextCase {
    std::string text;
    bool ok;
    int tag;
};

TEST(ZVFixTag, TextToNumber)
{
    const TextCase cases[] = {
        {"35", true, 35},
        {"0", true, 0},
        {"9", true, 9},
        {"99999", true, 99999},
        {"100000", true, 100000},
        {"0035", true, 35},
        {"00000", true, 0},
        {"", true, 0},
        {"10914", true, 10914},
        {"2147483647", true, 2147483647},
        {"02147483647", true, 2147483647},
        {"000000000000000000035", true, 35},
        // Out of range: refused, never wrapped onto another tag.
        {"2147483648", false, 0},
        {"4294967296", false, 0},
        {"4294967331", false, 0},
        {"99999999999", false, 0},
        {"18446744073709551651", false, 0},
        // Non-digits.
        {"3a", false, 0},
        {"a3", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1234a", false, 0},
        {"12345a", false, 0},
        {"1000x0", false, 0},
        {"x23456789", false, 0},
        {"\x80", false, 0},
        {"3\xB5", false, 0},
        {std::string("3\0", 2), false, 0},
        {"35=", false, 0},
        {"/", false, 0},
        {":", false, 0},
    };
    for (const auto& c : cases) {
        int tag = Untouched;
        EXPECT_EQ(ZVFixTag::convert(c.text.data(), c.text.size(), tag), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(tag, c.ok ? c.tag : Untouched) << '"' << c.text << '"';
    }
}

TEST(ZVFixTag, TextToNumberReadsExactlyTheLength)
{
    int tag = Untouched;
    ASSERT_TRUE(ZVFixTag::convert("351=", 2, tag));
    EXPECT_EQ(tag, 35);
    ASSERT_TRUE(ZVFixTag::convert("1000001", 6, tag));
    EXPECT_EQ(tag, 100000);
}

struct NumberCase {
    int tag;
    const char* digits;
};

TEST(ZVFixTag, NumberToTextBelow100000WritesOnlyTheDigits)
{
    const NumberCase cases[] = {{0, "0"},       {9, "9"},         {10, "10"},       {99, "99"},
                                {100, "100"},   {999, "999"},     {1000, "1000"},   {9999, "9999"},
                                {10000, "10000"}, {99999, "99999"}, {10914, "10914"}, {35, "35"}};
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        const size_t n = ZVFixTag::convert(c.tag, out);
        EXPECT_EQ(n, std::strlen(c.digits)) << c.tag;
        EXPECT_EQ(std::string(out, n), c.digits) << c.tag;
        EXPECT_EQ(out[n], '#') << c.tag << ": the byte behind the digits is not touched";
    }
}

TEST(ZVFixTag, NumberToTextFrom100000EndsWithNul)
{
    const NumberCase cases[] = {{100000, "100000"}, {123456, "123456"}, {1000000, "1000000"},
                                {999999999, "999999999"}, {2147483647, "2147483647"}};
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, '#', sizeof out);
        const size_t n = ZVFixTag::convert(c.tag, out);
        EXPECT_EQ(n, std::strlen(c.digits)) << c.tag;
        EXPECT_EQ(std::string(out, n), c.digits) << c.tag;
        EXPECT_EQ(out[n], '\0') << c.tag;
        EXPECT_EQ(out[n + 1], '#') << c.tag;
    }
}

TEST(ZVFixTag, RoundTripOverTheRange)
{
    auto roundTrip = [](int tag) {
        char out[11];
        const size_t n = ZVFixTag::convert(tag, out);
        int back = -1;
        return ZVFixTag::convert(out, n, back) && back == tag;
    };
    for (int tag = 0; tag <= 200000; ++tag) ASSERT_TRUE(roundTrip(tag)) << tag;
    for (long t = 200000; t <= INT_MAX; t = t * 3 / 2 + 7) ASSERT_TRUE(roundTrip(static_cast<int>(t))) << t;
    for (int tag : {999999, 1000000, 999999999, 1000000000, INT_MAX - 1, INT_MAX}) ASSERT_TRUE(roundTrip(tag)) << tag;
}

TEST(ZVFixTag, NamesAndNumbersOfTheDictionary)
{
    EXPECT_EQ(ZVFixTag::MsgType, 35);
    EXPECT_EQ(ZVFixTag::IDSource, ZVFixTag::SecurityIDSource);
    EXPECT_EQ(ZVFixTag::ShortSaleExemptionReason, 1688);
    EXPECT_EQ(ZVFixTag(std::string_view("ClOrdID"))._enum, ZVFixTag::ClOrdID);
    EXPECT_EQ(ZVFixTag(std::string_view("2147483648"))._enum, ZVFixTag::Invalid);
    EXPECT_EQ(ZVFixTag(58)._enum, 58);
    EXPECT_STREQ(ZVFixTag::tagName(ZVFixTag::Text), "Text");
}

TEST(FixDelimiters, TakenFromTheProtocol)
{
    EXPECT_EQ(kre::fix::adapter::DefaultTagDelimiter, ZVFixProtocol::tagDelimiter()[0]);
    EXPECT_EQ(kre::fix::adapter::DefaultPairDelimiter, ZVFixProtocol::pairDelimiter()[0]);
    EXPECT_EQ(kre::fix::adapter::DefaultTagDelimiter, '=');
    EXPECT_EQ(kre::fix::adapter::DefaultPairDelimiter, '\x01');
    // Neither can be part of a tag text.
    for (char d : {kre::fix::adapter::DefaultTagDelimiter, kre::fix::adapter::DefaultPairDelimiter}) {
        const char text[] = {'3', d, '5'};
        int tag = Untouched;
        EXPECT_FALSE(ZVFixTag::convert(text, 3, tag));
        EXPECT_EQ(tag, Untouched);
    }
}

}
