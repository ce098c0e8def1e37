#include <rw/RWFunctorR0.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// Counts its calls and notes its own deletion.
class Body : public RWTFunctorR0Imp<int> {
public:
    explicit Body(bool& deleted) : _deleted(deleted) {}
    ~Body() override { _deleted = true; }
    int run() const override { return ++_calls; }

private:
    bool& _deleted;
    mutable int _calls = 0;
};

TEST(RWTFunctorR0Test, CopiesShareOneBody)
{
    bool deleted = false;
    {
        RWTFunctorR0<int> a(new Body(deleted));
        EXPECT_EQ(a.body()->references(), 1);
        {
            RWTFunctorR0<int> b = a;
            EXPECT_EQ(a.body(), b.body());
            EXPECT_EQ(a.body()->references(), 2);
            EXPECT_EQ(a(), 1);
            EXPECT_EQ(b(), 2); // same body, same state
        }
        EXPECT_FALSE(deleted);
        EXPECT_EQ(a.body()->references(), 1);
    }
    EXPECT_TRUE(deleted);
}

TEST(RWTFunctorR0Test, AssignmentMovesReferences)
{
    bool deletedA = false;
    bool deletedB = false;
    RWTFunctorR0<int> a(new Body(deletedA));
    RWTFunctorR0<int> b(new Body(deletedB));

    const RWTFunctorR0<int>& self = a;
    a = self;
    EXPECT_EQ(a.body()->references(), 1);
    EXPECT_FALSE(deletedA);

    b = a;
    EXPECT_TRUE(deletedB);
    EXPECT_EQ(a.body()->references(), 2);

    RWTFunctorR0<int> c(std::move(b));
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(c.body()->references(), 2);
    c = RWTFunctorR0<int>();
    a = RWTFunctorR0<int>();
    EXPECT_TRUE(deletedA);
}

TEST(RWTFunctorR0Test, EmptyHandleThrowsWhenCalled)
{
    const RWTFunctorR0<int> empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_THROW(empty(), RWTHRInvalidPointer);
}

}
