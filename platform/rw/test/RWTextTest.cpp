#include <rw/RWCTokenizer.h>
#include <rw/RWFunctor.h>
#include <rw/RWTRegex.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const char* text, const char* delims)
{
    RWCTokenizer next{RWCString(text)};
    std::vector<std::string> out;
    for (RWCString t = next(delims); !t.isNull(); t = next(delims))
        out.emplace_back(t.data(), t.length());
    return out;
}

}

TEST(RWCTokenizer, YieldsTokensThenEmptyAndCollapsesDelimitersInARow)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(tokens("a:b:c", ":"), (V{"a", "b", "c"}));
    EXPECT_EQ(tokens(";;a;;b;", ";"), (V{"a", "b"}));
    EXPECT_EQ(tokens("a-b;c", "-;"), (V{"a", "b", "c"}));
    EXPECT_EQ(tokens("", ";"), V{});
    RWCTokenizer next{RWCString("x")};
    EXPECT_EQ(std::string(next(";").data()), "x");
    EXPECT_TRUE(next(";").isNull());
    EXPECT_TRUE(next(";").isNull());
}

TEST(RWTRegex, SearchesAnywhereFromTheStartPosition)
{
    RWTRegex<char> re("[0-9]+");
    size_t len = 0;
    EXPECT_EQ(re.index(RWCString("ab123c45"), &len), 2u);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(re.index(RWCString("ab123c45"), &len, 5), 6u);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(re.index(RWCString("abc")), RWTRegex<char>::npos);
    EXPECT_EQ(std::string(re.search(RWCString("x77y")).data()), "77");
    EXPECT_TRUE(re.search(RWCString("xy")).isNull());
    RWTRegex<char> copy = re;  // copies share the compiled pattern
    EXPECT_EQ(copy.index(RWCString("9")), 0u);
    EXPECT_EQ(std::string(copy.pattern().data()), "[0-9]+");
}

TEST(RWTRegex, BadPatternThrows)
{
    EXPECT_THROW(RWTRegex<char>("a(b"), RWRegexErr);
    EXPECT_THROW(RWTRegex<char>("[z-a]"), RWRegexErr);
}

// A pattern that backtracks without end stops at the match limit: no
// match, and the caller can tell why.
TEST(RWTRegex, SearchPastTheMatchLimitIsNoMatch)
{
    RWTRegex<char> runaway("(a|aa)+(b|c)+$");
    const RWCString text(std::string(40, 'a') + "d");
    bool limit = false;
    EXPECT_EQ(runaway.index(text, nullptr, 0, &limit), RWTRegex<char>::npos);
    EXPECT_TRUE(limit);
    EXPECT_EQ(runaway.index(RWCString("aab"), nullptr, 0, &limit), 0u);
    EXPECT_FALSE(limit);
    EXPECT_EQ(runaway.index(RWCString("xyz"), nullptr, 0, &limit), RWTRegex<char>::npos);
    EXPECT_FALSE(limit);
}

TEST(RWTFunctor2, PassesBothArgumentsToTheCallableOrMember)
{
    std::string got;
    RWTFunctor2<const char*, size_t> f([&](const char* p, size_t n) { got.assign(p, n); });
    f("hello", 4);
    EXPECT_EQ(got, "hell");
    struct Sink {
        size_t total = 0;
        void add(const char*, size_t n) { total += n; }
    } sink;
    auto m = rwtMakeFunctor2<const char*, size_t>(sink, &Sink::add);
    auto copy = m;
    copy("ab", 2);
    m.run("abc", 3);
    EXPECT_EQ(sink.total, 5u);
    RWTFunctor2<int, int> empty;
    EXPECT_THROW(empty(1, 2), RWTHRInvalidPointer);
}
