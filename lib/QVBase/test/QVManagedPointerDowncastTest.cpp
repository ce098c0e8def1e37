#include <QVBase/QVManagedPointer.h>

#include <gtest/gtest.h>

namespace {

struct Base {
    explicit Base(int* destroyed_) : destroyed(destroyed_) {}
    virtual ~Base() { ++*destroyed; }
    int* destroyed;
};
struct Derived : Base {
    using Base::Base;
};
struct Other : Base {
    using Base::Base;
};

using BasePtr = QVManagedPointer<Base, QVDefaultRefCountingTraits>;
using DerivedPtr = QVManagedPointer<Derived, QVDefaultRefCountingTraits>;
using OtherPtr = QVManagedPointer<Other, QVDefaultRefCountingTraits>;

} // namespace

TEST(QVManagedPointerDowncast, SharesTheCountOfTheBasePointer)
{
    int destroyed = 0;
    BasePtr base(new Derived(&destroyed), QVExplicitInit());
    {
        DerivedPtr derived(base, dynamic_cast<Derived*>(base.get()));
        ASSERT_TRUE(derived);
        EXPECT_EQ(static_cast<Base*>(derived.get()), base.get());
        EXPECT_EQ(base.references(), 2);
        EXPECT_EQ(derived.references(), 2);

        OtherPtr other(base, dynamic_cast<Other*>(base.get()));
        EXPECT_FALSE(other) << "a failed conversion is a null pointer";
        EXPECT_EQ(base.references(), 2);
    }
    EXPECT_EQ(base.references(), 1);

    // The last release through the converted pointer deletes the object once.
    DerivedPtr last(base, dynamic_cast<Derived*>(base.get()));
    base.unset();
    EXPECT_EQ(destroyed, 0);
    last.unset();
    EXPECT_EQ(destroyed, 1);

    Derived stray(&destroyed);
    DerivedPtr fromNull(BasePtr(), &stray);
    EXPECT_FALSE(fromNull) << "nothing to share";
}
