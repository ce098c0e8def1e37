#include <ZV/utility/core/Delegate.h>

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

using kre::utility::Delegate;

namespace {

struct Sink {
    std::string got;
    size_t total = 0;
    void onRaw(const char* p, size_t n)
    {
        got.assign(p, n);
        total += n;
    }
    int twice(const int& v) { return 2 * v + static_cast<int>(total); }
};

int plus(Sink& s, const int& v) { return v + static_cast<int>(s.total); }

}

TEST(Delegate, CallsTheBoundMemberOfTheObjectAndCopiesByValue)
{
    Sink a, b;
    auto da = Delegate<void(const char*, size_t)>::bind<Sink, &Sink::onRaw>(a);
    auto copy = da;
    copy("abcdef", 3);
    EXPECT_EQ(a.got, "abc");
    EXPECT_EQ(copy._this, &a);
    EXPECT_TRUE(copy == da);
    auto db = Delegate<void(const char*, size_t)>::bind<Sink, &Sink::onRaw>(b);
    EXPECT_FALSE(db == da);
    db("xy", 2);
    EXPECT_EQ(b.got, "xy");
    EXPECT_EQ(a.total, 3u);

    auto r = Delegate<int(const int&)>::bind<Sink, &Sink::twice>(a);
    EXPECT_EQ(r(5), 13);
    auto f = Delegate<int(const int&)>::bind<Sink, &plus>(a);
    EXPECT_EQ(f(5), 8);
}

TEST(Delegate, EmptyIsFalseAndThrowsWhenCalled)
{
    Delegate<void(int)> d;
    EXPECT_FALSE(d);
    EXPECT_THROW(d(1), std::bad_function_call);
    static_assert(sizeof(d) == 2 * sizeof(void*));
}
