#include <rw/RWFunctor.h>
#include <rw/RWFunctorR0.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Notes its own deletion.
struct Tracked {
    explicit Tracked(int& deletions) : deletions(deletions) {}
    Tracked(const Tracked& o) : deletions(o.deletions) {}
    ~Tracked() { ++deletions; }
    void operator()() const {}
    int& deletions;
};

class Counter {
public:
    void bump() { ++calls; }
    void add(int n) { calls += n; }
    void note(const std::string& s) { last = s; }
    int value() const { return calls; }
    int calls = 0;
    std::string last;
};

TEST(RWFunctor0Handle, CopiesShareOneCountedBody)
{
    int calls = 0;
    RWFunctor0 f([&calls] { ++calls; });
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.body()->references(), 1);
    {
        RWFunctor0 copy = f;
        EXPECT_EQ(copy.body(), f.body());
        EXPECT_EQ(f.body()->references(), 2);
        copy();
        RWFunctor0 moved(std::move(copy));
        EXPECT_FALSE(copy.isValid());
        EXPECT_EQ(f.body()->references(), 2);
    }
    EXPECT_EQ(f.body()->references(), 1);
    f.run();
    EXPECT_EQ(calls, 2);
}

TEST(RWFunctor0Handle, LastReleaseDeletesTheBody)
{
    int deletions = 0;
    {
        RWFunctor0 f{Tracked(deletions)};
        deletions = 0; // the temporary's
        RWFunctor0 g = f;
        f = RWFunctor0();
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(RWFunctor0Handle, EmptyHandleRaisesInvalidPointer)
{
    const RWFunctor0 empty;
    EXPECT_FALSE(empty.isValid());
    try {
        empty();
        FAIL() << "no exception";
    } catch (const RWTHRInvalidPointer& e) {
        EXPECT_STREQ(e.why(), "Invalid pointer");
    }
    EXPECT_THROW(empty.run(), RWTHRxmsg);
    EXPECT_THROW(RWTFunctorR0<int>()(), RWTHRInvalidPointer);
}

TEST(RWFunctor0Handle, ReleaseAndAdoptMoveTheReferenceThroughARawPointer)
{
    int calls = 0;
    RWFunctor0 f([&calls] { ++calls; });
    RWFunctor0 keep = f;
    RWFunctor0::Body* raw = f.release();
    EXPECT_FALSE(f.isValid());
    ASSERT_EQ(raw, keep.body());
    EXPECT_EQ(raw->references(), 2) << "the released reference travels with the pointer";

    RWFunctor0 back;
    back.adopt(raw);
    EXPECT_EQ(raw->references(), 2) << "adopting adds none";
    back();
    EXPECT_EQ(calls, 1);

    // Adopting over a held body drops that body's reference.
    RWFunctor0 other([] {});
    RWFunctor0::Body* otherBody = other.body();
    RWFunctor0 holder = other;
    holder.adopt(back.release());
    EXPECT_EQ(otherBody->references(), 1);
    EXPECT_EQ(raw->references(), 2);
}

TEST(RWFunctor0Handle, MemberFunctorsBindObjectMethodAndArgument)
{
    Counter c;
    const RWFunctor0 bump = rwtMakeFunctor0(c, &Counter::bump);
    bump();
    bump();
    const RWFunctor0 add = rwtMakeFunctor0(c, &Counter::add, 5);
    add();
    std::string text = "first";
    const RWFunctor0 note = rwtMakeFunctor0(c, &Counter::note, text);
    text = "changed";
    note();
    const Counter& cc = c;
    int seen = 0;
    const RWFunctor0 read([&] { seen = cc.value(); });
    read();
    EXPECT_EQ(c.calls, 7);
    EXPECT_EQ(c.last, "first") << "the argument is copied when the functor is made";
    EXPECT_EQ(seen, 7);
    const RWFunctor0 constMember = rwtMakeFunctor0(cc, &Counter::value);
    EXPECT_NO_THROW(constMember());
}

TEST(RWFunctor0Handle, StatefulCallablesKeepTheirStateInTheBody)
{
    int last = 0;
    RWFunctor0 f([n = 0, &last]() mutable { last = ++n; });
    RWFunctor0 copy = f;
    f();
    copy();
    EXPECT_EQ(last, 2) << "one body, one state";
}

TEST(RWFunctor0HandleConcurrency, CopiesOnManyThreadsDeleteTheBodyOnce)
{
    int deletions = 0;
    {
        RWFunctor0 f{Tracked(deletions)};
        deletions = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([f] {
                for (int i = 0; i < 10000; ++i) {
                    RWFunctor0 a = f;
                    RWFunctor0 b;
                    b = a;
                    b();
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(f.body()->references(), 1);
    }
    EXPECT_EQ(deletions, 1);
}

} // namespace
