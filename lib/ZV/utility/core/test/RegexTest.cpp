#include <ZV/utility/core/Regex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using kre::utility::Regex;

namespace {

TEST(Regex, MatchesTheWholeTextOnly)
{
    const Regex re("a+b");
    struct Case {
        const char* text;
        bool match;
    } const cases[] = {
        {"ab", true}, {"aaab", true}, {"xab", false}, {"abx", false}, {"ab\n", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(re.match(c.text), c.match) << c.text;
}

TEST(Regex, DollarIsTheVeryEnd)
{
    const Regex re("^\\d+$");
    EXPECT_TRUE(re.match("42"));
    EXPECT_FALSE(re.match("42\n"));
}

TEST(Regex, PerlSyntaxWithLookAheadAndBackReferences)
{
    const Regex re("(?=\\d)(\\d)(-|/)\\d\\2\\1");
    EXPECT_TRUE(re.match("1-2-1"));
    EXPECT_TRUE(re.match("3/4/3"));
    EXPECT_FALSE(re.match("1-2/1"));
    EXPECT_FALSE(re.match("1-2-3"));
}

TEST(Regex, EmptyPatternMatchesOnlyTheEmptyText)
{
    const Regex re("");
    EXPECT_TRUE(re.match(""));
    EXPECT_TRUE(re.match(std::string_view()));
    EXPECT_FALSE(re.match("a"));
}

TEST(Regex, BadPatternThrows)
{
    EXPECT_THROW(Regex("(a"), std::invalid_argument);
    EXPECT_THROW(Regex("a{2,1}"), std::invalid_argument);
}

TEST(Regex, KeepsPatternAndScope)
{
    const Regex re("x", Regex::MATCH_ALL);
    EXPECT_EQ(re.pattern(), "x");
    EXPECT_EQ(re.scope(), Regex::MATCH_ALL);
    EXPECT_EQ(Regex("x").scope(), Regex::MATCH_FIRST);
}

// Nested quantifiers against a text that fails at its last character take
// exponentially many steps; the match limit ends the attempt as no match.
TEST(Regex, RunawayMatchHitsTheLimitAndIsRefused)
{
    struct Case {
        const char* pattern;
        std::string matching;
        std::string runaway;
    } const cases[] = {
        {"(a+)+$", std::string(40, 'a'), std::string(40, 'a') + "b"},
        {"(x+x+)+y", std::string(40, 'x') + "y", std::string(40, 'x') + "yz"},
    };
    for (const Case& c : cases) {
        const Regex re(c.pattern);
        EXPECT_TRUE(re.match(c.matching)) << c.pattern;
        EXPECT_FALSE(re.match(c.runaway)) << c.pattern;
    }
}

TEST(RegexConcurrency, SharedPatternMatchesFromManyThreads)
{
    const Regex re("(\\d{1,2})/(\\d{1,2})/(\\d{4})( \\d\\d:\\d\\d)?");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&re, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                const bool good = (i + t) % 2 == 0;
                const std::string text = good ? "12/31/2012 14:30" : "12/31/12 14:30";
                if (re.match(text) != good) ++wrong;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}
