#include <ZV/utility/core/StringConverter.h>
#include <ZV/utility/core/StringConverterNumberUtil.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using kre::utility::convertFromString;
using kre::utility::convertToString;
using NU = kre::utility::StringConverterNumberUtil;

namespace {

// The (text, length) forms get a heap copy with no NUL after it, so that a
// read past the length shows under AddressSanitizer.
template <class T>
bool parseLen(std::string_view text, T& out)
{
    std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    return convertFromString<T>(exact.get(), static_cast<int>(text.size()), out);
}

template <class T>
bool parseNul(const std::string& text, T& out)
{
    return convertFromString<T>(text.c_str(), out);
}

template <class T>
std::string toText(T value)
{
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    const size_t n = convertToString<T>(value, buffer);
    EXPECT_EQ(buffer[n], '\0') << "buffer form ends with NUL";
    const std::string viaBuffer(buffer, n);
    EXPECT_EQ(viaBuffer, convertToString<T>(value)) << "buffer and string forms agree";
    return viaBuffer;
}

// ---- floating formatting

struct DoubleText {
    double value;
    const char* text;
};

TEST(ConvertDouble, WritesTheTableTexts)
{
    const DoubleText cases[] = {
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123.456, "123.456"},
        {100, "100"},
        {123456789012345.67, "123456789012346"},
        {1234567890123456.7, "1234567890123456"},
        {1e19, "10000000000000000000"},
        {1e20, "10000000000000000000e+1"},
        {3e19, "3000000000000000000e+1"},
        {18446744073709551616.0, "1844674407370955264e+1"},
        {1e-5, "0.00001"},
        {1e-15, "0.000000000000001"},
        {1e-16, "1e-16"},
        {1.5e-14, "0.000000000000015"},
        {1.5e-15, "1.5e-15"},
        {0.09999999999999999, "0.10"},
        {0.9999999999999999, "1.0"},
        {0.009999999999999998, "0.010"},
        {9.999999999999998e-21, "10e-21"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {9.5, "9.5"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(toText(c.value), c.text) << c.text;
}

TEST(ConvertDouble, LongestTextsFitTheDocumentedBuffer)
{
    const double values[] = {-DBL_MAX, -DBL_MIN, -std::numeric_limits<double>::denorm_min(), -1.2345678901234567e-5};
    for (double v : values) EXPECT_LE(toText(v).size() + 1, 28u) << toText(v);
    const long double ld[] = {-LDBL_MAX, -LDBL_MIN, -std::numeric_limits<long double>::denorm_min()};
    for (long double v : ld) EXPECT_LE(toText(v).size() + 1, 28u) << toText(v);
}

TEST(ConvertFloat, WritesTheTableTexts)
{
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.1"},      {1.0f / 3, "0.333333"},
        {2.0f / 3, "0.666667"}, {3.14159265f, "3.14159"},
        {123.456f, "123.456"}, {1e10f, "10000000000"},
        {1e20f, "9999999980506447872e+1"}, {1e-5f, "10e-6"},
        {1.5e-6f, "1.5e-6"}, {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(toText(v), text) << text;
}

TEST(ConvertLongDouble, ShowsEighteenDigits)
{
    EXPECT_EQ(toText(1.0L / 3), "0.333333333333333333");
    EXPECT_EQ(toText(-2.5L), "-2.5");
    EXPECT_EQ(toText(-std::numeric_limits<long double>::infinity()), "-inf");
}

TEST(ConvertDouble, RoundsToFixedDecimals)
{
    struct Case {
        double value;
        int fixed;
        const char* text;
    };
    const Case cases[] = {
        {0.3, 0, "0"},     {2.5, 0, "3"},       {123.456, 1, "123.5"}, {0.004, 2, "0"},
        {9.999, 2, "10"},  {-0.3, 0, "-0"},     {1.0 / 3, -1, "0.333333333333333"},
        {1.25, 19, "1.25"}, {1.25, 40, "1.25"}, // beyond 19 decimals is taken as 19
    };
    for (const auto& c : cases) {
        char buffer[32];
        const size_t n = convertToString(c.value, buffer, c.fixed);
        EXPECT_EQ(std::string(buffer, n), c.text) << c.value << " fixed " << c.fixed;
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(convertToString(c.value, c.fixed), c.text);
    }
}

// ---- floating parsing

struct FloatParse {
    const char* text;
    bool ok;
    double value;
};

void expectDoubleParse(const FloatParse& c, bool ok, double got)
{
    ASSERT_EQ(ok, c.ok) << "'" << c.text << "'";
    if (!c.ok) {
        EXPECT_EQ(got, -7.0) << "target untouched for '" << c.text << "'";
    } else if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(got)) << c.text;
    } else {
        EXPECT_EQ(got, c.value) << c.text;
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text;
    }
}

TEST(ConvertDouble, ParsesInBothForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FloatParse cases[] = {
        {"1.5", true, 1.5},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"-0", true, -0.0},
        {"+2.25", true, 2.25},
        {"  -2.5\t\n", true, -2.5},
        {"1e3", true, 1000},
        {"1E+3", true, 1000},
        {"2.5e-2", true, 0.025},
        {"1e", true, 1},
        {"e5", true, 0},
        {"0e400", true, 0},
        {"0.333333333333333", true, 0.333333333333333},
        {"10000000000000000000e+1", true, 1e20},
        {"1e-16", true, 1e-16},
        {"1.7976931348623157e308", true, DBL_MAX},
        {"inf", true, inf},
        {"INF", true, inf},
        {"Infinity", true, inf},
        {"nan", true, nan},
        {"NaN", true, nan},
        {"nan()", true, nan},
        {".", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"- 1", false, 0},
        {"1.5x", false, 0},
        {"1 5", false, 0},
        {"1e400", false, 0},
        {"1e-400", false, 0},
        {"1e-310", false, 0},
        {"2.2250738585072014e-308", false, 0},
        {"1e99999999999", false, 0},
        {"-inf", false, 0},
        {" inf", false, 0},
        {"infinit", false, 0},
        {"nan(abc", false, 0},
    };
    for (const auto& c : cases) {
        double a = -7.0;
        const bool okNul = parseNul<double>(c.text, a);
        expectDoubleParse(c, okNul, a);
        double b = -7.0;
        const bool okLen = parseLen<double>(c.text, b);
        expectDoubleParse(c, okLen, b);
    }
}

TEST(ConvertDouble, NanWithTextAfterTheParenthesisOnlyInLengthForm)
{
    double v = 0;
    EXPECT_TRUE(parseLen<double>("nan(abc)xyz", v));
    EXPECT_TRUE(std::isnan(v));
    double w = 1;
    EXPECT_FALSE(parseNul<double>("nan(abc)xyz", w));
    EXPECT_EQ(w, 1);
}

TEST(ConvertDouble, QuietNanHasTheStandardBits)
{
    double d = 0;
    ASSERT_TRUE(parseNul<double>("nan", d));
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    float f = 0;
    ASSERT_TRUE(parseNul<float>("NAN", f));
    uint32_t fbits;
    std::memcpy(&fbits, &f, sizeof fbits);
    EXPECT_EQ(fbits, 0x7FC00000u);
}

TEST(ConvertDouble, LengthFormStopsAtTheLength)
{
    double d = 0;
    EXPECT_TRUE(convertFromString<double>("1.25e3junk", 6, d));
    EXPECT_EQ(d, 1.25e3);
    EXPECT_TRUE(convertFromString<double>("3.5e", 3, d));
    EXPECT_EQ(d, 3.5);
    EXPECT_FALSE(convertFromString<double>("1.5", -1, d));
    EXPECT_FALSE(convertFromString<double>(nullptr, 3, d));
    EXPECT_FALSE(convertFromString<double>(static_cast<const char*>(nullptr), d));
}

TEST(ConvertFloat, ParsesAndRefusesOutOfRange)
{
    float f = 0;
    EXPECT_TRUE(parseLen<float>("3.25", f));
    EXPECT_EQ(f, 3.25f);
    EXPECT_TRUE(parseNul<float>("3.4e38", f));
    EXPECT_EQ(f, 3.4e38f);
    f = 2;
    EXPECT_FALSE(parseNul<float>("1e39", f));
    EXPECT_FALSE(parseLen<float>("1e-39", f));
    EXPECT_EQ(f, 2);
    long double ld = 0;
    EXPECT_TRUE(parseNul<long double>("1e400", ld));
    EXPECT_NEAR(ld / 1e400L, 1.0L, 1e-17L);
}

// ---- integers

TEST(ConvertInteger, WritesExtremesAndZero)
{
    EXPECT_EQ(toText<int>(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(toText<short>(std::numeric_limits<short>::min()), "-32768");
    EXPECT_EQ(toText<long>(std::numeric_limits<long>::min()), "-9223372036854775808");
    EXPECT_EQ(toText<long long>(std::numeric_limits<long long>::max()), "9223372036854775807");
    EXPECT_EQ(toText<unsigned long>(std::numeric_limits<unsigned long>::max()), "18446744073709551615");
    EXPECT_EQ(toText<unsigned short>(65535), "65535");
    EXPECT_EQ(toText<long>(0), "0");
    EXPECT_EQ(toText<int>(-7), "-7");
    char buffer[21];
    EXPECT_EQ(convertToString<int>(std::numeric_limits<int>::min(), buffer), 11u);
}

struct IntParse {
    const char* text;
    bool ok;
    int value;
};

TEST(ConvertInteger, ParsesIntInBothForms)
{
    const IntParse cases[] = {
        {"42", true, 42},       {"  42  ", true, 42},   {"+42", true, 42},  {"007", true, 7},
        {"-17", true, -17},     {"\t\n-3\r", true, -3}, {"0", true, 0},     {"-0", true, 0},
        {"4 2", false, 0},      {"0x10", false, 0},     {"42abc", false, 0}, {"", false, 0},
        {"   ", false, 0},      {"+", false, 0},        {"-", false, 0},    {"- 4", false, 0},
        {"+-4", false, 0},      {"4.0", false, 0},
    };
    for (const auto& c : cases) {
        int a = 99;
        EXPECT_EQ(parseNul<int>(c.text, a), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(a, c.ok ? c.value : 99) << "'" << c.text << "'";
        int b = 99;
        EXPECT_EQ(parseLen<int>(c.text, b), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(b, c.ok ? c.value : 99) << "'" << c.text << "'";
    }
}

TEST(ConvertInteger, LengthFormNeverLooksBeyondTheLength)
{
    int v = 0;
    EXPECT_TRUE(convertFromString<int>("12", 1, v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(convertFromString<int>("   7", 3, v));
    EXPECT_FALSE(convertFromString<int>("-5", 1, v));
    EXPECT_FALSE(convertFromString<int>(nullptr, 2, v));
    EXPECT_FALSE(convertFromString<int>(static_cast<const char*>(nullptr), v));
    EXPECT_EQ(v, 1);
}

// Limits per type and sign: the extreme parses, one past it fails, in both forms.
template <class T>
class ConvertIntegerLimits : public ::testing::Test {};

using IntegerTypes = ::testing::Types<short, unsigned short, int, unsigned int, long, unsigned long, long long,
                                      unsigned long long>;
TYPED_TEST_SUITE(ConvertIntegerLimits, IntegerTypes);

std::string plusOne(std::string digits)
{
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) digits.insert(digits.begin(), '1');
    else ++digits[i];
    return digits;
}

TYPED_TEST(ConvertIntegerLimits, ExtremesParseAndOnePastFails)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    const std::string maxText = convertToString<T>(L::max());
    const std::string pastMax = plusOne(maxText);
    for (auto parse : {&parseNul<T>, +[](const std::string& s, T& v) { return parseLen<T>(s, v); }}) {
        T v = 1;
        EXPECT_TRUE(parse(maxText, v)) << maxText;
        EXPECT_EQ(v, L::max());
        EXPECT_TRUE(parse("+" + maxText, v));
        EXPECT_EQ(v, L::max());
        v = 1;
        EXPECT_FALSE(parse(pastMax, v)) << pastMax;
        EXPECT_FALSE(parse(maxText + "0", v));
        EXPECT_FALSE(parse("99999999999999999999999", v));
        EXPECT_EQ(v, 1);
        if constexpr (std::is_signed_v<T>) {
            const std::string minText = convertToString<T>(L::min());
            ASSERT_EQ(minText[0], '-');
            EXPECT_TRUE(parse(minText, v)) << minText;
            EXPECT_EQ(v, L::min());
            v = 1;
            EXPECT_FALSE(parse("-" + plusOne(minText.substr(1)), v));
            EXPECT_EQ(v, 1);
        } else {
            EXPECT_FALSE(parse("-0", v));
            EXPECT_FALSE(parse("-1", v));
            EXPECT_EQ(v, 1);
        }
    }
}

TEST(ConvertInteger, ShortRejectsBeyondItsRange)
{
    short s = 5;
    EXPECT_TRUE(parseNul<short>("-32768", s));
    EXPECT_EQ(s, -32768);
    for (const char* t : {"-32769", "-40000", "32768"}) {
        s = 5;
        EXPECT_FALSE(parseNul<short>(t, s)) << t;
        EXPECT_FALSE(parseLen<short>(t, s)) << t;
        EXPECT_EQ(s, 5);
    }
    unsigned int u = 0;
    EXPECT_TRUE(parseNul<unsigned int>("4294967295", u));
    EXPECT_FALSE(parseLen<unsigned int>("4294967296", u));
}

TEST(ConvertNumberUtil, CutValuesAndEndPosition)
{
    using CutI = NU::CutValues<unsigned int>;
    const CutI& pos = NU::initCutValues<int, unsigned int>(false);
    const CutI& neg = NU::initCutValues<int, unsigned int>(true);
    EXPECT_EQ(pos.cutoff, 214748364u);
    EXPECT_EQ(pos.cutlim, 7u);
    EXPECT_EQ(neg.cutlim, 8u);
    const auto& un = NU::initCutValues<unsigned long, unsigned long>(true);
    EXPECT_EQ(un.cutoff, 0u);
    EXPECT_EQ(un.cutlim, 0u);

    // Length form: a null end after the call means every character was a digit.
    const char* end = nullptr;
    unsigned int v = 0;
    EXPECT_TRUE((NU::toIntegerNotOverflow<int, unsigned int, NU::LengthPositive, NU::LengthSubstract>(
        "123", 3, &end, 1, v)));
    EXPECT_EQ(v, 123u);
    EXPECT_EQ(end, nullptr);
    const char* text = "12x";
    EXPECT_TRUE((NU::toIntegerNotOverflow<int, unsigned int, NU::LengthPositive, NU::LengthSubstract>(
        text, 3, &end, 1, v)));
    EXPECT_EQ(end, text + 2);
    end = nullptr;
    EXPECT_TRUE((NU::toIntegerNotOverflow<int, unsigned int, NU::LengthNoValid, NU::LengthNoChange>(
        "456", 0, &end, 1, v)));
    EXPECT_EQ(v, 456u);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, '\0');
}

// ---- bool, char, std::string

TEST(ConvertBool, OnlyTheTwoWords)
{
    char buffer[8];
    EXPECT_EQ(convertToString<bool>(true, buffer), 4u);
    EXPECT_STREQ(buffer, "true");
    EXPECT_EQ(convertToString<bool>(false, buffer), 5u);
    EXPECT_STREQ(buffer, "false");

    const std::pair<const char*, int> cases[] = {
        {"true", 1}, {"false", 0}, {"True", -1}, {" true", -1}, {"1", -1}, {"", -1}, {"truex", -1}, {"fals", -1},
    };
    for (const auto& [text, expected] : cases) {
        for (bool start : {false, true}) {
            bool a = start;
            EXPECT_EQ(parseNul<bool>(text, a), expected >= 0) << text;
            EXPECT_EQ(a, expected >= 0 ? expected == 1 : start) << text;
            bool b = start;
            EXPECT_EQ(parseLen<bool>(text, b), expected >= 0) << text;
            EXPECT_EQ(b, expected >= 0 ? expected == 1 : start) << text;
        }
    }
    bool b = true;
    EXPECT_FALSE(convertFromString<bool>("true", 3, b));
    EXPECT_FALSE(convertFromString<bool>(nullptr, 4, b));
}

TEST(ConvertChar, CharactersAndEscapes)
{
    const std::pair<const char*, int> cases[] = {
        {"a", 'a'},      {"\\n", '\n'},   {"\\t", '\t'},  {"\\0", 0},       {"\\\\", '\\'},
        {"\\'", '\''},   {"\\\"", '"'},   {"\\?", '?'},   {"\\v", '\v'},    {"\\x41", 'A'},
        {"\\X7f", 127},  {"\\101", 'A'},  {"\\177", 127}, {"\\x80", -1},    {"\\200", -1},
        {"\\q", -1},     {"ab", -1},      {"", -1},       {"\\x4g", -1},    {"\\18", -1},
        {"abcd", -1},    {"\\x411", -1},
    };
    for (const auto& [text, expected] : cases) {
        char a = '#';
        EXPECT_EQ(parseNul<char>(text, a), expected >= 0) << text;
        EXPECT_EQ(a, expected >= 0 ? static_cast<char>(expected) : '#') << text;
        char b = '#';
        EXPECT_EQ(parseLen<char>(text, b), expected >= 0) << text;
        EXPECT_EQ(b, expected >= 0 ? static_cast<char>(expected) : '#') << text;
    }
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(convertToString<char>('A', buffer), 1u);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(convertToString<char>('\n'), "\n");
}

TEST(ConvertString, CopiesBytesWithoutTerminator)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(convertToString<std::string>(std::string("abc"), buffer), 3u);
    EXPECT_EQ(std::string(buffer, 4), "abcx");

    std::string s = "old";
    EXPECT_TRUE(convertFromString<std::string>("hello", 3, s));
    EXPECT_EQ(s, "hel");
    EXPECT_TRUE(convertFromString<std::string>("hello", 0, s));
    EXPECT_EQ(s, "");
    s = "old";
    EXPECT_FALSE(convertFromString<std::string>("hello", -1, s));
    EXPECT_FALSE(convertFromString<std::string>(nullptr, 2, s));
    EXPECT_FALSE(convertFromString<std::string>(static_cast<const char*>(nullptr), s));
    EXPECT_EQ(s, "old");
    EXPECT_TRUE(convertFromString<std::string>(" a b ", s));
    EXPECT_EQ(s, " a b ");
}

// Texts the system writes for ordinary values read back within the shown precision.
TEST(ConvertDouble, WrittenTextReadsBack)
{
    const double values[] = {0.1, -2.5, 123.456, 1e20, 1e-16, 1.5e-15, 6.02214076e23, -9.87654321e-7, 42};
    for (double v : values) {
        const std::string text = convertToString(v);
        double back = 0;
        ASSERT_TRUE(convertFromString<double>(text.c_str(), back)) << text;
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << text;
    }
}

}

// The plain-text readers answer exactly what the general parse answers, to
// the bit, or leave the text to it.
TEST(ConvertNumberUtil, PlainTextsReadAsTheGeneralParseReadsThem)
{
    std::vector<std::string> texts = {"0", "1", "5.", ".5", "0.0", "101.25", "101.125", "0.1", "0.3", "99.99",
                                      "123456789012345", "12345678901234.5", "1.23456789012345", "000000000000001",
                                      "0.000000000000001", "9007199254740993", "1234567890123456", ".", "", "1.2.3",
                                      "-1.5", "+2", " 3", "4 ", "1e5", "12a", "inf", "nan"};
    // A spread of prices with up to eight decimals.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const uint64_t digits = x % 1000000000000000u;
        std::string t = std::to_string(digits);
        const size_t point = (x >> 50) % (t.size() + 1);
        if (point < t.size()) t.insert(t.size() - point, ".");
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        double general = -7, plain = -7;
        const bool g = convertFromString<double>(t.data(), int(t.size()), general);
        if (NU::plainDecimal(t.data(), t.size(), plain)) {
            ASSERT_TRUE(g);
            EXPECT_EQ(std::memcmp(&general, &plain, sizeof plain), 0) << general << " " << plain;
        }
        int gi = -7, pi = -7;
        const bool gInt = convertFromString<int>(t.data(), int(t.size()), gi);
        if (NU::plainInteger(t.data(), t.size(), pi)) {
            ASSERT_TRUE(gInt);
            EXPECT_EQ(gi, pi);
        }
        long gl = -7, pl = -7;
        const bool gLong = convertFromString<long>(t.data(), int(t.size()), gl);
        if (NU::plainInteger(t.data(), t.size(), pl)) {
            ASSERT_TRUE(gLong);
            EXPECT_EQ(gl, pl);
        }
    }
    double v = 0;
    EXPECT_TRUE(NU::plainDecimal("101.25", 6, v));
    EXPECT_FALSE(NU::plainDecimal("1234567890123456", 16, v)); // 16 digits: the general parse decides
    int n = 0;
    EXPECT_FALSE(NU::plainInteger("1234567890", 10, n));
    EXPECT_FALSE(NU::plainInteger("-1", 2, n));
}

TEST(ConvertNumberUtil, DigitsAtEveryWidth)
{
    char out[24];
    for (uint64_t v : {uint64_t(0), uint64_t(9), uint64_t(10), uint64_t(99), uint64_t(100), uint64_t(101),
                       uint64_t(999), uint64_t(1000), uint64_t(4294967295u), uint64_t(4294967296u),
                       uint64_t(9999999999999999999u), uint64_t(10000000000000000000u),
                       std::numeric_limits<uint64_t>::max()}) {
        const size_t n = NU::writeDigits(v, out);
        EXPECT_EQ(std::string(out, n), std::to_string(v));
        if (v <= 0xFFFFFFFFu) {
            const size_t m = NU::writeDigits(static_cast<uint32_t>(v), out);
            EXPECT_EQ(std::string(out, m), std::to_string(v));
        }
    }
    for (uint64_t p = 1, k = 0; k < 19; ++k, p *= 10) {
        for (uint64_t v : {p - 1, p, p + 1}) {
            const size_t n = NU::writeDigits(v, out);
            EXPECT_EQ(std::string(out, n), std::to_string(v));
        }
    }
    // Values of every size, for the quotients by 100 at both widths.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 20000; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        const uint64_t v = x >> (i % 64);
        ASSERT_EQ(std::string(out, NU::writeDigits(v, out)), std::to_string(v));
        const auto u = static_cast<uint32_t>(v);
        ASSERT_EQ(std::string(out, NU::writeDigits(u, out)), std::to_string(u));
    }
}

// The price form must write what the general formatter writes, wherever it
// takes a value, and take nothing it cannot write that way.
TEST(ConvertNumberUtil, PriceTextAsTheGeneralFormatter)
{
    std::vector<double> values = {1.0, 1.5, 2.0, 9.999999999999998, 10.0, 99.99, 100.0, 101.125, 101.25, 0.5 + 1,
                                  1.0000000000000002, 1.3000000000000003, 123456.789, 999999.995, 1e14,
                                  99999999999999.99, 999999999999999.9, 999999999999999.0, 1e15, 1e15 - 0.125,
                                  0.9999999999999999, 0.0, -0.0, 0.5, 1e-7, 4503599627370495.5, 1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min()};
    // Prices of every tick size from whole units to a hundred-millionth,
    // and the doubles next to them.
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    for (int decimals = 0; decimals <= 8; ++decimals) {
        for (int i = 0; i < 2000; ++i) {
            const double units = double(next() % 100000000000ull);
            const double v = units / NU::pow10<double>(decimals) + 1;
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e300));
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = next() | (uint64_t(next() & 1) << 63);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (double v : values) {
        char general[64], plain[64];
        const double magnitude = std::fabs(v);
        const size_t n = NU::plainFloatToString(magnitude, plain);
        if (n == 0) {
            EXPECT_FALSE(magnitude >= 1 && magnitude < 1e15) << v;
            continue;
        }
        const size_t g = NU::floatPointToString(magnitude, general, -1);
        ASSERT_EQ(std::string(plain, n), std::string(general, g)) << std::hexfloat << magnitude;
    }
    char out[32];
    EXPECT_EQ(std::string(out, NU::plainFloatToString(101.125, out)), "101.125");
    EXPECT_EQ(std::string(out, NU::plainFloatToString(1.0, out)), "1");
    EXPECT_EQ(NU::plainFloatToString(0.5, out), 0u);
    EXPECT_EQ(NU::plainFloatToString(1e15, out), 0u);
}
