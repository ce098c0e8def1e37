#include <QVBase/QVManagedPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Every tracked object reports its destruction here.
struct Tally {
    std::atomic<int> destroyed{0};
    std::atomic<std::thread::id> destroyer{};
};

struct Plain {
    explicit Plain(Tally* t, int v = 0) : tally(t), value(v) {}
    virtual ~Plain()
    {
        tally->destroyer = std::this_thread::get_id();
        ++tally->destroyed;
    }
    Tally* tally;
    int value;
};
struct PlainDerived : Plain {
    using Plain::Plain;
};

struct Body : QVBodyBase {
    explicit Body(Tally* t, int v = 0) : tally(t), value(v) {}
    ~Body() override
    {
        tally->destroyer = std::this_thread::get_id();
        ++tally->destroyed;
    }
    Tally* tally;
    int value;
};
struct BodyDerived : Body {
    using Body::Body;
};

// A body counted the way the XML DOM nodes are.
struct DomNode {
    explicit DomNode(Tally* t, int v = 0) : tally(t), value(v) {}
    virtual ~DomNode()
    {
        tally->destroyer = std::this_thread::get_id();
        ++tally->destroyed;
    }
    void addReference() { count.increment(); }
    std::int32_t removeReference() { return count.decrement(); }
    std::int32_t references() const { return count.getValue(); }
    QVAtomicCounter count{0};
    Tally* tally;
    int value;
};
struct DomNodeDerived : DomNode {
    using DomNode::DomNode;
};

using CellPtr = QVManagedPointer<Plain>;
using BodyPtr = QVManagedPointer<Body>;
using DomPtr = QVManagedPointer<DomNode, QVHDOMRefCountingTraits>;

// The traits follow from the pointee unless named.
static_assert(std::is_same_v<CellPtr, QVManagedPointer<Plain, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>>);
static_assert(std::is_same_v<BodyPtr, QVManagedPointer<Body, QVBodyBaseTraits, QVDefaultDeletionPolicy>>);
static_assert(std::is_same_v<QVManagedPointer<const BodyDerived>::traits_type, QVBodyBaseTraits>);
static_assert(std::is_same_v<QVManagedPointer<int>::traits_type, QVDefaultRefCountingTraits>);
static_assert(sizeof(CellPtr) == 2 * sizeof(void*));
static_assert(sizeof(BodyPtr) == sizeof(void*));
static_assert(sizeof(DomPtr) == sizeof(void*));
static_assert(std::is_same_v<BodyPtr::ConstPtr, QVManagedPointer<const Body>>);
// Testable in a condition, never an integer.
static_assert(std::is_constructible_v<bool, BodyPtr>);
static_assert(!std::is_convertible_v<BodyPtr, int>);
static_assert(!std::is_convertible_v<CellPtr, long>);
// A raw object is taken only with the explicit tag.
static_assert(!std::is_convertible_v<Plain*, CellPtr>);
// No conversion that would delete through a base without a virtual destructor.
struct NoVirtualBase {};
struct NoVirtualDerived : NoVirtualBase {};
static_assert(!std::is_constructible_v<QVManagedPointer<NoVirtualBase>, QVManagedPointer<NoVirtualDerived>>);
static_assert(std::is_constructible_v<QVManagedPointer<const NoVirtualDerived>, QVManagedPointer<NoVirtualDerived>>);
static_assert(!std::is_constructible_v<QVManagedPointer<Body>, QVManagedPointer<const Body>>);

// The same behaviour for each place of the count.
template <class P>
struct Kind;
template <>
struct Kind<CellPtr> {
    using Derived = PlainDerived;
};
template <>
struct Kind<BodyPtr> {
    using Derived = BodyDerived;
};
template <>
struct Kind<DomPtr> {
    using Derived = DomNodeDerived;
};

template <class P>
class QVManagedPointerKinds : public ::testing::Test {
protected:
    using T = typename P::element_type;
    P make(int v = 0) { return P(new T(&tally, v), QVExplicitInit()); }
    Tally tally;
};
using PointerKinds = ::testing::Types<CellPtr, BodyPtr, DomPtr>;
TYPED_TEST_SUITE(QVManagedPointerKinds, PointerKinds);

TYPED_TEST(QVManagedPointerKinds, EmptyPointer)
{
    TypeParam p;
    EXPECT_EQ(p.get(), nullptr);
    EXPECT_FALSE(p.isValid());
    EXPECT_TRUE(!p);
    EXPECT_FALSE(p);
    EXPECT_EQ(p.references(), 0);
    EXPECT_TRUE(p == nullptr);
    p.unset();
    TypeParam q(p);
    q = p;
    p.reset(nullptr);
    EXPECT_EQ(q.references(), 0);
    EXPECT_TRUE(p == q);

    // Taking a null raw pointer makes an empty pointer too.
    TypeParam n(static_cast<typename TypeParam::element_type*>(nullptr), QVExplicitInit());
    EXPECT_FALSE(n.isValid());
    EXPECT_EQ(n.references(), 0);
}

TYPED_TEST(QVManagedPointerKinds, CopyAssignAndRelease)
{
    {
        TypeParam a = this->make(7);
        EXPECT_TRUE(a.isValid());
        EXPECT_TRUE(a);
        EXPECT_EQ(a.references(), 1);
        EXPECT_EQ(a->value, 7);
        EXPECT_EQ((*a).value, 7);

        TypeParam b(a);
        EXPECT_EQ(a.references(), 2);
        EXPECT_EQ(b.get(), a.get());

        TypeParam c;
        c = b;
        EXPECT_EQ(a.references(), 3);

        // Self-assignment (through a reference, which the compiler does not
        // flag), and assignment between pointers that share one object.
        const TypeParam& self = c;
        c = self;
        EXPECT_EQ(a.references(), 3);
        b = a;
        c = b;
        EXPECT_EQ(a.references(), 3);

        c.unset();
        EXPECT_FALSE(c.isValid());
        EXPECT_EQ(a.references(), 2);
        b.unset();
        EXPECT_EQ(a.references(), 1);
        EXPECT_EQ(this->tally.destroyed, 0);
    }
    EXPECT_EQ(this->tally.destroyed, 1);
}

// The last release destroys the object inside the very call that releases it.
TYPED_TEST(QVManagedPointerKinds, LastReleaseDestroysAtOnce)
{
    Tally other;
    using T = typename TypeParam::element_type;
    TypeParam a = this->make();
    TypeParam b = this->make();

    a = b; // a's old object goes here
    EXPECT_EQ(this->tally.destroyed, 1);
    EXPECT_EQ(b.references(), 2);

    a.reset(new T(&other)); // a lets go of the shared one
    EXPECT_EQ(this->tally.destroyed, 1);
    EXPECT_EQ(a.references(), 1);
    EXPECT_EQ(b.references(), 1);

    b.reset(nullptr); // empties the pointer
    EXPECT_EQ(this->tally.destroyed, 2);
    EXPECT_FALSE(b.isValid());

    a.unset();
    EXPECT_EQ(other.destroyed, 1);
    EXPECT_EQ(this->tally.destroyed, 2);
}

// Only the pointer that drops the last reference gets the object back, and
// nothing is destroyed on the way.
TYPED_TEST(QVManagedPointerKinds, ReleaseLastHandsOverTheObjectOnce)
{
    using T = typename TypeParam::element_type;
    TypeParam a = this->make();
    TypeParam b = a;
    T* raw = a.get();
    EXPECT_EQ(b.releaseLast(), nullptr);
    EXPECT_FALSE(b.isValid());
    EXPECT_EQ(a.references(), 1);
    EXPECT_EQ(a.releaseLast(), raw);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(this->tally.destroyed, 0);
    EXPECT_EQ(a.releaseLast(), nullptr);
    TypeParam back(raw, QVExplicitInit{});
}

TYPED_TEST(QVManagedPointerKinds, SwapExchangesWithoutCounting)
{
    TypeParam a = this->make(1);
    TypeParam a2(a);
    TypeParam b = this->make(2);
    auto* pa = a.get();
    auto* pb = b.get();
    a.swap(b);
    EXPECT_EQ(a.get(), pb);
    EXPECT_EQ(b.get(), pa);
    EXPECT_EQ(a.references(), 1);
    EXPECT_EQ(b.references(), 2);
    swap(a, b);
    EXPECT_EQ(a.get(), pa);
    TypeParam e;
    e.swap(a);
    EXPECT_FALSE(a.isValid());
    EXPECT_EQ(e.references(), 2);
    EXPECT_EQ(this->tally.destroyed, 0);
}

TYPED_TEST(QVManagedPointerKinds, DerivedAndConstConversions)
{
    using T = typename TypeParam::element_type;
    using D = typename Kind<TypeParam>::Derived;
    using DPtr = QVManagedPointer<D, typename TypeParam::traits_type>;
    {
        DPtr d(new D(&this->tally, 3), QVExplicitInit());
        TypeParam base(d);
        EXPECT_EQ(d.references(), 2);
        EXPECT_EQ(base.get(), static_cast<T*>(d.get()));

        typename TypeParam::ConstPtr c(base);
        EXPECT_EQ(c->value, 3);
        EXPECT_EQ(d.references(), 3);
        EXPECT_TRUE(c == base);
        EXPECT_TRUE(c == d);

        TypeParam other = this->make();
        other = d; // releases its own object
        EXPECT_EQ(this->tally.destroyed, 1);
        EXPECT_EQ(d.references(), 4);

        TypeParam r;
        r.reset(new D(&this->tally));
        EXPECT_EQ(r.references(), 1);

        d.unset();
        base.unset();
        other.unset();
        EXPECT_EQ(this->tally.destroyed, 1);
        // The last holder is a pointer to the constant base: the derived object still goes.
    }
    EXPECT_EQ(this->tally.destroyed, 3);
}

TYPED_TEST(QVManagedPointerKinds, Comparisons)
{
    TypeParam a = this->make();
    TypeParam b = this->make();
    TypeParam a2(a);
    TypeParam e;
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a != a2);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != e);
    EXPECT_TRUE(a != nullptr);
    EXPECT_TRUE(e == nullptr);
    EXPECT_TRUE(nullptr == e);
    EXPECT_EQ(a < b, std::less<>()(a.get(), b.get()));
    EXPECT_EQ(b < a, std::less<>()(b.get(), a.get()));
    EXPECT_FALSE(a < a2);
    EXPECT_TRUE(a <= a2);
    EXPECT_TRUE(e < a || e == a);
}

// An exception from the object's destructor reaches the releasing caller,
// and the cell and pointer are not left dangling. (Bodies have non-throwing
// destructors.)
struct ThrowingPlain {
    ~ThrowingPlain() noexcept(false) { throw std::runtime_error("from destructor"); }
};

template <class P>
void expectDestructorExceptionPropagates()
{
    using T = typename P::element_type;
    P p(new T, QVExplicitInit());
    P q(p);
    q.unset();
    EXPECT_THROW(p.unset(), std::runtime_error);
    EXPECT_FALSE(p.isValid());

    P r(new T, QVExplicitInit());
    EXPECT_THROW(r.reset(nullptr), std::runtime_error);
    EXPECT_FALSE(r.isValid());

    P s(new T, QVExplicitInit());
    P t;
    EXPECT_THROW(s = t, std::runtime_error);
    EXPECT_FALSE(s.isValid());
}

TEST(QVManagedPointer, DestructorExceptionPropagates)
{
    expectDestructorExceptionPropagates<QVManagedPointer<ThrowingPlain>>();
}

TEST(QVManagedPointer, BodyCountsIndependentlyBuiltPointers)
{
    Tally tally;
    Body* raw = new Body(&tally);
    EXPECT_EQ(raw->references(), 0);
    {
        BodyPtr a(raw, QVExplicitInit());
        BodyPtr b(raw, QVExplicitInit());
        BodyPtr::ConstPtr c(static_cast<const Body*>(raw), QVExplicitInit());
        EXPECT_EQ(raw->references(), 3);

        // reset with the object it already holds changes nothing.
        a.reset(raw);
        EXPECT_EQ(raw->references(), 3);
        EXPECT_EQ(a.get(), raw);
        b.unset();
        c.unset();
        EXPECT_EQ(tally.destroyed, 0);
    }
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(QVManagedPointer, BodyCopyStartsUncounted)
{
    Tally tally;
    BodyPtr a(new Body(&tally, 5), QVExplicitInit());
    BodyPtr a2(a);
    ASSERT_EQ(a->references(), 2);

    Body copy(*a);
    EXPECT_EQ(copy.references(), 0);
    EXPECT_EQ(copy.value, 5);

    // Assigning contents keeps each side's holders.
    Body target(&tally, 9);
    target = *a;
    EXPECT_EQ(target.references(), 0);
    EXPECT_EQ(a->references(), 2);
    EXPECT_EQ(target.value, 5);
}

// Resetting a separate-cell pointer to the object it already holds would
// give the object a second cell; it is kept as it is instead.
TEST(QVManagedPointer, CellResetWithHeldObjectKeepsIt)
{
    Tally tally;
    CellPtr a(new Plain(&tally), QVExplicitInit());
    CellPtr b(a);
    a.reset(a.get());
    EXPECT_EQ(tally.destroyed, 0);
    EXPECT_EQ(a.references(), 2);
    EXPECT_EQ(a.get(), b.get());
    a.unset();
    b.unset();
    EXPECT_EQ(tally.destroyed, 1);
}

TEST(QVAtomicCounter, Operations)
{
    QVAtomicCounter c(5);
    EXPECT_EQ(c.getValue(), 5);
    c.increment();
    EXPECT_EQ(c.getValue(), 6);
    EXPECT_EQ(c.decrement(), 5);
    EXPECT_EQ(c.add(10), 15);
    EXPECT_EQ(c.add(-20), -5);
    c.setValue(1);
    EXPECT_EQ(c.decrement(), 0);
    EXPECT_EQ(c.decrement(), -1);
}

// --- several threads -------------------------------------------------------

constexpr int kThreads = 8;

// Holder of per-thread marks: the destructor reads every mark, so it must see
// the writes each thread made before letting go of its copy.
struct Marked {
    explicit Marked(Tally* t) : tally(t) {}
    virtual ~Marked()
    {
        int sum = 0;
        for (int m : marks)
            sum += m;
        seenSum = sum;
        tally->destroyer = std::this_thread::get_id();
        ++tally->destroyed;
    }
    Tally* tally;
    int marks[kThreads] = {};
    static inline std::atomic<int> seenSum{0};
};
struct MarkedBody : QVBodyBase, Marked {
    using Marked::Marked;
};

template <class P>
class QVManagedPointerConcurrency : public ::testing::Test {};
using ConcurrencyKinds = ::testing::Types<QVManagedPointer<Marked>, QVManagedPointer<MarkedBody>>;
TYPED_TEST_SUITE(QVManagedPointerConcurrency, ConcurrencyKinds);

TYPED_TEST(QVManagedPointerConcurrency, CopiesAndReleasesKeepTheCount)
{
    using T = typename TypeParam::element_type;
    Tally tally;
    TypeParam shared(new T(&tally), QVExplicitInit());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            TypeParam mine(shared);
            while (!go) {
            }
            std::vector<TypeParam> copies;
            for (int i = 0; i < 2000; ++i) {
                copies.push_back(mine);
                TypeParam c(mine);
                TypeParam d;
                d = c;
                if (copies.size() == 16)
                    copies.clear();
            }
        });
    }
    go = true;
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.references(), 1);
    EXPECT_EQ(tally.destroyed, 0);
    shared.unset();
    EXPECT_EQ(tally.destroyed, 1);
}

// The creator lets go first; the threads drop the rest, and the one that
// drops the last runs the destructor, once, seeing every thread's writes.
TYPED_TEST(QVManagedPointerConcurrency, LastReleaseOnAnotherThreadDestroysOnce)
{
    using T = typename TypeParam::element_type;
    for (int round = 0; round < 200; ++round) {
        Tally tally;
        Marked::seenSum = 0;
        std::vector<std::thread::id> ids(kThreads);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        {
            TypeParam p(new T(&tally), QVExplicitInit());
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&ids, &go, t, mine = p]() mutable {
                    ids[t] = std::this_thread::get_id();
                    while (!go) {
                    }
                    mine->marks[t] = t + 1;
                    mine.unset();
                });
            }
        }
        go = true;
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(tally.destroyed, 1);
        EXPECT_NE(tally.destroyer.load(), std::this_thread::get_id());
        EXPECT_NE(std::find(ids.begin(), ids.end(), tally.destroyer.load()), ids.end());
        EXPECT_EQ(Marked::seenSum, kThreads * (kThreads + 1) / 2);
    }
}

// The last two holders go on two threads at the same moment.
TYPED_TEST(QVManagedPointerConcurrency, LastTwoHoldersDroppedTogether)
{
    using T = typename TypeParam::element_type;
    Tally tally;
    constexpr int kRounds = 500;
    for (int round = 0; round < kRounds; ++round) {
        TypeParam a(new T(&tally), QVExplicitInit());
        TypeParam b(a);
        std::atomic<int> ready{0};
        auto drop = [&ready](TypeParam& p) {
            ++ready;
            while (ready < 2) {
            }
            p.unset();
        };
        std::thread t1(drop, std::ref(a));
        std::thread t2(drop, std::ref(b));
        t1.join();
        t2.join();
        ASSERT_EQ(tally.destroyed, round + 1);
    }
}

} // namespace
