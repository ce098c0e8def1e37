#include <rw/RWFunctor.h>
#include <rw/RWInetAddr.h>
#include <rw/RWMutexLock.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

bool tryFromOtherThread(RWMutexLock& m)
{
    return std::async(std::launch::async, [&m] {
        const bool got = m.tryAcquire();
        if (got) m.release();
        return got;
    }).get();
}

TEST(RWMutexLock, LockGuardHoldsForItsScope)
{
    RWMutexLock m;
    {
        RWMutexLock::LockGuard g(m);
        EXPECT_FALSE(tryFromOtherThread(m));
    }
    EXPECT_TRUE(tryFromOtherThread(m));
    ASSERT_TRUE(m.tryAcquire());
    EXPECT_FALSE(tryFromOtherThread(m));
    m.release();
}

TEST(RWMutexLockConcurrency, GuardedIncrementsAreNotLost)
{
    RWMutexLock m;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                RWMutexLock::LockGuard g(m);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(40000, counter);
}

TEST(RWFunctor, EmptyHandleIsInvalidAndThrowsWhenCalled)
{
    RWFunctor0 f;
    EXPECT_FALSE(f.isValid());
    EXPECT_FALSE(static_cast<bool>(f));
    EXPECT_THROW(f(), RWTHRInvalidPointer);
    RWFunctor1<int> g;
    EXPECT_FALSE(g.isValid());
}

TEST(RWFunctor, CopiesCallTheSameTarget)
{
    int calls = 0;
    RWFunctor0 f([&calls] { ++calls; });
    RWFunctor0 copy = f;
    f();
    copy();
    copy.run();
    EXPECT_TRUE(copy.isValid());
    EXPECT_EQ(3, calls);

    RWFunctor1<int&> add([](int& v) { v += 5; });
    int v = 1;
    add(v);
    RWFunctor1<int&> addCopy(add);
    addCopy.run(v);
    EXPECT_EQ(11, v);
}

TEST(RWInetAddr, KeepsHostAndPort)
{
    RWInetAddr a("localhost", 80);
    EXPECT_EQ("localhost", a.host());
    EXPECT_EQ(80, a.port());
    EXPECT_TRUE(RWInetAddr().host().empty());
}

}
