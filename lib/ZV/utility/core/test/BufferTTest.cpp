#include <ZV/utility/core/BufferT.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using kre::utility::BufferT;

namespace {

struct Source {
    int number;
    std::string text;
    mutable std::vector<std::string> reads;
};

struct Number {
    using type = int;
    static void get(const Source& s, int& v)
    {
        s.reads.push_back("number");
        v = s.number;
    }
};
struct Text {
    using type = std::string;
    static void get(const Source& s, std::string& v)
    {
        s.reads.push_back("text");
        v = s.text;
    }
};
struct Flag {
    using type = bool;
    static void get(const Source& s, bool& v)
    {
        s.reads.push_back("flag");
        v = !s.text.empty();
    }
};

using Buffer = BufferT<Text, Number, Flag>;

} // namespace

TEST(BufferTTest, ValuesStartValueInitialised)
{
    const Buffer b;
    EXPECT_EQ(b.get<Number>(), 0);
    EXPECT_EQ(b.get<Text>(), "");
    EXPECT_FALSE(b.get<Flag>());
    EXPECT_EQ(Buffer::size, 3u);
    EXPECT_EQ(Buffer::indexOf<Text>, 0u);
    EXPECT_EQ(Buffer::indexOf<Flag>, 2u);
}

TEST(BufferTTest, InitializerReadsEveryAttributeInListOrder)
{
    const Source source{42, "x", {}};
    Buffer b;
    b.initialize(source);
    EXPECT_EQ(source.reads, (std::vector<std::string>{"text", "number", "flag"}));
    EXPECT_EQ(b.get<Number>(), 42);
    EXPECT_EQ(b.at<0>(), "x");
    EXPECT_TRUE(b.at<2>());

    Buffer other;
    Buffer::Initializer<Source>{source}(other);
    EXPECT_EQ(other, b);
    other.get<Number>() = 7;
    EXPECT_FALSE(other == b);
}

TEST(BufferTTest, ForEachAttributeVisitsTheTypesInOrder)
{
    std::vector<std::size_t> order;
    Buffer::forEachAttribute([&]<class A>() { order.push_back(Buffer::indexOf<A>); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
}
