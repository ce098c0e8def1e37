#include "EventTestSupport.h"

#include <kre/kreApp/core/PlugInContainer.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kre::app::core;

namespace pitest {

std::vector<int>& destroyed()
{
    static std::vector<int> order;
    return order;
}

template <int N>
class TestPlugIn : public PlugInT<TestPlugIn<N>, PlugIn, PlugInContainer> {
public:
    ~TestPlugIn() override { destroyed().push_back(N); }
};

class OtherCarrier : public PlugInContainer {};

// Needs a carrier of another class than a plain container.
class PickyPlugIn : public PlugInT<PickyPlugIn, PlugIn, OtherCarrier> {};

// Claims the plug-in type of TestPlugIn<0>: its slot then holds a plug-in
// of another class.
class Impostor : public PlugInT<Impostor, PlugIn, PlugInContainer> {
public:
    const PlugInType& plugInType() const override { return TestPlugIn<0>::classPlugInType(); }
};

// Carried, and also held elsewhere.
class Loner : public PlugInT<Loner, PlugIn, PlugInContainer> {
public:
    ~Loner() override { destroyed().push_back(-1); }
};

// A class whose registration failed.
class Unregistered : public PlugInT<Unregistered, PlugIn, PlugInContainer> {};

} // namespace pitest

template <int N>
struct kre::app::core::PlugInClassName<pitest::TestPlugIn<N>> {
    static constexpr const char* names[] = {"TestPlugIn0", "TestPlugIn1", "TestPlugIn2",
                                            "TestPlugIn3", "TestPlugIn4", "TestPlugIn5"};
    static constexpr const char* text = names[N];
};
template <>
struct kre::app::core::PlugInClassName<pitest::PickyPlugIn> {
    static constexpr const char* text = "PickyPlugIn";
};
template <>
struct kre::app::core::PlugInClassName<pitest::Impostor> {
    static constexpr const char* text = "Impostor";
};
template <>
struct kre::app::core::PlugInClassName<pitest::Loner> {
    static constexpr const char* text = "Loner";
};
template <>
struct kre::app::core::PlugInClassName<pitest::Unregistered> {
    static constexpr const char* text = "Unregistered";
};
template <>
const PlugInType& PlugIn::plugInTypeImpl<pitest::Unregistered>()
{
    static const PlugInType Type(PlugInType::InvalidValue, PlugInType::initialize());
    return Type;
}

struct kre::app::core::PlugInContainerTestAccess {
    static const PlugInContainer::PlugInCache& cache(const PlugInContainer& c) { return c._plugInCache; }
    static PlugInContainer::Lock& lock(const PlugInContainer& c) { return c._plugInContainerLock; }
};

namespace {

using pitest::TestPlugIn;
using Access = PlugInContainerTestAccess;

template <class T>
typename T::Ptr make()
{
    return typename T::Ptr(new T, QVExplicitInit());
}

// One plug-in class seen without its type, so that the classes can be
// ordered by their type values, which follow the order of registration.
struct Kind {
    int n;
    int value;
    std::function<PlugInPtr()> make;
    std::function<PlugInPtr(const PlugInContainer&)> lookup;

    PlugIn* find(const PlugInContainer& c) const { return lookup(c).get(); }
};

template <int N>
Kind kind()
{
    return Kind{N, TestPlugIn<N>::classPlugInType().value(), [] { return PlugInPtr(make<TestPlugIn<N>>()); },
                [](const PlugInContainer& c) { return PlugInPtr(c.getPlugIn<TestPlugIn<N>>()); }};
}

std::vector<Kind> kindsByValue()
{
    std::vector<Kind> kinds{kind<0>(), kind<1>(), kind<2>(), kind<3>(), kind<4>(), kind<5>()};
    std::sort(kinds.begin(), kinds.end(), [](const Kind& a, const Kind& b) { return a.value < b.value; });
    return kinds;
}

std::vector<bool> cacheOf(const PlugInContainer& c) { return Access::cache(c); }

// Runs a lookup while the test holds the read side: only a lookup that needs
// no write side can finish; any other finishes once the test lets go.
bool finishesUnderReadLock(const PlugInContainer& c, const std::function<void()>& lookup,
                           std::chrono::milliseconds wait = std::chrono::seconds(5))
{
    PlugInContainer::Lock& lock = Access::lock(c);
    lock.acquireRead();
    auto done = std::async(std::launch::async, lookup);
    const bool finished = done.wait_for(wait) == std::future_status::ready;
    lock.releaseRead();
    done.get();
    return finished;
}

} // namespace

TEST(PlugInTest, ClassesGetTheirNamesAndDistinctTypesAtLoad)
{
    EXPECT_EQ(TestPlugIn<3>::className(), "TestPlugIn3");
    EXPECT_EQ(TestPlugIn<3>::classPlugInType().asString(), "TestPlugIn3");
    EXPECT_EQ(TestPlugIn<3>::classPlugInType().type(), PlugInType::enumType());
    EXPECT_TRUE((kre::utility::TypedEnum<TestPlugIn<3>, PlugInType>::_Initialized));
    const std::vector<Kind> kinds = kindsByValue();
    for (size_t i = 1; i < kinds.size(); ++i) EXPECT_LT(kinds[i - 1].value, kinds[i].value);
    EXPECT_GE(kinds.front().value, 0);
    auto p = make<TestPlugIn<3>>();
    EXPECT_EQ(&p->plugInType(), &TestPlugIn<3>::classPlugInType());
}

TEST(PlugInContainerTest, RegistrationRules)
{
    PlugInContainer c;
    EXPECT_FALSE(c.registerPlugIn(PlugInPtr()));
    EXPECT_FALSE(c.registerPlugIn(make<pitest::Unregistered>()));

    auto first = make<TestPlugIn<1>>();
    EXPECT_TRUE(c.registerPlugIn(first));
    EXPECT_EQ(first->container(), &c);
    auto second = make<TestPlugIn<1>>();
    EXPECT_FALSE(c.registerPlugIn(second)) << "one plug-in per type; the first stays";
    EXPECT_EQ(second->container(), nullptr);
    EXPECT_EQ(c.getPlugIn<TestPlugIn<1>>().get(), first.get());

    auto picky = make<pitest::PickyPlugIn>();
    EXPECT_FALSE(c.registerPlugIn(picky)) << "a plug-in refuses a carrier of another class";
    EXPECT_FALSE(c.getPlugIn<pitest::PickyPlugIn>());
    pitest::OtherCarrier other;
    EXPECT_TRUE(other.registerPlugIn(picky));
    EXPECT_EQ(picky->container(), &other);
    EXPECT_EQ(other.getPlugIn<pitest::PickyPlugIn>().get(), picky.get());

    EXPECT_EQ(c.deregisterPlugIn(TestPlugIn<1>::classPlugInType()), 1u);
    EXPECT_EQ(c.deregisterPlugIn(TestPlugIn<1>::classPlugInType()), 0u);
    EXPECT_EQ(c.deregisterPlugIn(PlugInType(PlugInType::InvalidValue)), 0u);
    EXPECT_FALSE(c.getPlugIn<TestPlugIn<1>>());
    EXPECT_TRUE(c.registerPlugIn(second));
    EXPECT_EQ(c.getPlugIn<TestPlugIn<1>>().get(), second.get());
}

// Lookups without a result: nothing cached, nothing thrown.
TEST(PlugInContainerTest, AbsentPlugInsGiveNullAndLeaveTheCacheClear)
{
    const std::vector<Kind> kinds = kindsByValue();
    PlugInContainer empty;
    EXPECT_EQ(kinds[0].find(empty), nullptr);
    EXPECT_TRUE(cacheOf(empty).empty());

    PlugInContainer c;
    ASSERT_TRUE(c.registerPlugIn(kinds[2].make()));
    // Beyond the vector: answered on the read side alone.
    EXPECT_TRUE(finishesUnderReadLock(c, [&] { EXPECT_EQ(kinds[5].find(c), nullptr); }));
    // An empty slot below a registered one.
    EXPECT_EQ(kinds[0].find(c), nullptr);
    EXPECT_TRUE(cacheOf(c).empty());
    // A later lookup tries again.
    ASSERT_TRUE(c.registerPlugIn(kinds[0].make()));
    EXPECT_NE(kinds[0].find(c), nullptr);

    // A failed registration never finds anything.
    EXPECT_FALSE(c.getPlugIn<pitest::Unregistered>());
}

TEST(PlugInContainerTest, SlotOfAnotherClassGivesNullAndStaysUncached)
{
    PlugInContainer c;
    auto impostor = make<pitest::Impostor>();
    ASSERT_TRUE(c.registerPlugIn(impostor));
    const auto t = static_cast<size_t>(TestPlugIn<0>::classPlugInType().value());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(c.getPlugIn<TestPlugIn<0>>());
        const std::vector<bool> cache = cacheOf(c);
        EXPECT_TRUE(t >= cache.size() || !cache[t]);
    }
    EXPECT_FALSE(c.getPlugIn<pitest::Impostor>()) << "its own type's slot is empty";
}

TEST(PlugInContainerTest, LookupIsCachedPerPlugInType)
{
    const std::vector<Kind> kinds = kindsByValue();
    const int lo = kinds[0].value;
    const int hi = kinds[5].value;
    PlugInContainer c;
    PlugInPtr low = kinds[0].make();
    PlugInPtr high = kinds[5].make();
    ASSERT_TRUE(c.registerPlugIn(low));
    ASSERT_TRUE(c.registerPlugIn(high));

    // The first lookup checks the class on the write side.
    EXPECT_FALSE(finishesUnderReadLock(
        c, [&] { EXPECT_EQ(kinds[0].find(c), low.get()); }, std::chrono::milliseconds(100)));
    std::vector<bool> expected(static_cast<size_t>(lo) + 1, false);
    expected[static_cast<size_t>(lo)] = true;
    EXPECT_EQ(cacheOf(c), expected);

    // The cache grows to the type's value plus one, the bits between clear.
    EXPECT_EQ(kinds[5].find(c), high.get());
    expected.resize(static_cast<size_t>(hi) + 1, false);
    expected[static_cast<size_t>(hi)] = true;
    EXPECT_EQ(cacheOf(c), expected);

    // A cached lookup needs the read side only and shares the plug-in's count.
    EXPECT_EQ(high.references(), 2) << "ours and the container's";
    EXPECT_TRUE(finishesUnderReadLock(c, [&] { EXPECT_EQ(kinds[5].find(c), high.get()); }));
    {
        const PlugInPtr found = kinds[5].lookup(c);
        EXPECT_EQ(high.references(), 3);
    }
    EXPECT_EQ(high.references(), 2);
    EXPECT_EQ(cacheOf(c), expected) << "lookups never clear the cache";

    // Deregistration clears the slot's bit; a pointer handed out stays valid.
    const PlugInPtr kept = kinds[0].lookup(c);
    EXPECT_EQ(c.deregisterPlugIn(low->plugInType()), 1u);
    expected[static_cast<size_t>(lo)] = false;
    EXPECT_EQ(cacheOf(c), expected);
    EXPECT_EQ(kinds[0].find(c), nullptr);
    EXPECT_EQ(kept.get(), low.get());
    EXPECT_EQ(low.references(), 2) << "ours and the one handed out";

    c.deregisterAllPlugIns();
    EXPECT_TRUE(cacheOf(c).empty());
    EXPECT_EQ(kinds[5].find(c), nullptr);
    EXPECT_EQ(high.references(), 1);
}

TEST(PlugInContainerTest, DestructionReleasesPlugInsInSlotOrder)
{
    const std::vector<Kind> kinds = kindsByValue();
    auto* c = new PlugInContainer;
    // Registered out of slot order.
    for (size_t i : {3u, 0u, 5u, 1u}) ASSERT_TRUE(c->registerPlugIn(kinds[i].make()));
    auto survivor = make<pitest::Loner>();
    ASSERT_TRUE(c->registerPlugIn(survivor));
    const auto carrier = reinterpret_cast<std::uintptr_t>(c);
    pitest::destroyed().clear();
    delete c;
    EXPECT_EQ(pitest::destroyed(), (std::vector<int>{kinds[0].n, kinds[1].n, kinds[3].n, kinds[5].n}));
    // The survivor is not told: it keeps its carrier pointer.
    EXPECT_EQ(survivor.references(), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(survivor->container()), carrier);
    survivor.unset();
    EXPECT_EQ(pitest::destroyed().back(), -1);
}

TEST(PlugInContainerTest, EventHandlersPerEventType)
{
    using evtest::Receiver;
    using evtest::TEvent;
    evtest::DispatchOn on;
    PlugInContainer c;
    auto* r1 = new Receiver<700>("first");
    auto* r2 = new Receiver<700>("second", false);
    auto* r3 = new Receiver<701>("other");
    EventHandlerPtr first(r1, QVExplicitInit());
    EventHandlerPtr second(r2, QVExplicitInit());
    EventHandlerPtr other(r3, QVExplicitInit());
    const EventType& type = TEvent<700>::eventType();

    EXPECT_FALSE(c.registerEventHandler(type, EventHandlerPtr()));
    EXPECT_FALSE(c.registerEventHandler(EventType(EventType::InvalidValue), first));
    EXPECT_TRUE(c.registerEventHandler(type, first));
    EXPECT_FALSE(c.registerEventHandler(type, first)) << "once per type";
    EXPECT_TRUE(c.registerEventHandler(type, second));
    EXPECT_TRUE(c.registerEventHandler(TEvent<701>::eventType(), other));
    EXPECT_TRUE(c.registerEventHandler(TEvent<701>::eventType(), first));

    TEvent<700> event;
    c.handleEventImpl(event);
    EXPECT_EQ(r1->specific.load(), 1) << "typed delivery";
    EXPECT_EQ(r2->generic.load(), 1) << "a handler without typed delivery gets handleEvent";
    EXPECT_EQ(r3->specific.load(), 0);

    EXPECT_EQ(c.deregisterEventHandler(type, first), 1u);
    EXPECT_EQ(c.deregisterEventHandler(type, first), 0u);
    c.handleEventImpl(event);
    EXPECT_EQ(r1->specific.load(), 1);
    EXPECT_EQ(r2->generic.load(), 2);

    c.deregisterAllEventhandlers();
    c.handleEventImpl(event);
    EXPECT_EQ(r2->generic.load(), 2);
    EXPECT_EQ(first.references(), 1);
    EXPECT_EQ(other.references(), 1);
}

TEST(PlugInContainerConcurrency, FirstLookupsOnTwoThreadsBothSucceed)
{
    for (int round = 0; round < 50; ++round) {
        PlugInContainer c;
        auto p = make<TestPlugIn<2>>();
        ASSERT_TRUE(c.registerPlugIn(p));
        std::atomic<int> ready{0};
        TestPlugIn<2>* found[2] = {nullptr, nullptr};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 2) {
                }
                found[i] = c.getPlugIn<TestPlugIn<2>>().get();
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(found[0], p.get());
        EXPECT_EQ(found[1], p.get());
        const auto t = static_cast<size_t>(TestPlugIn<2>::classPlugInType().value());
        const std::vector<bool> cache = cacheOf(c);
        ASSERT_EQ(cache.size(), t + 1);
        EXPECT_TRUE(cache[t]);
        EXPECT_EQ(p.references(), 2);
    }
}
