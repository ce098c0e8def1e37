#include <toolkit/QVBaseException.h>
#include <toolkit/QVStaticGuard.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using QVBaseInternal::LocalStaticGuard;

namespace {

// First-use construction the way static-storage holders drive the guard.
struct Deferred {
    volatile LocalStaticGuard::State state = 0;
    std::atomic<int> builds{0};
    int value = 0;

    template <class Build>
    int& get(Build build)
    {
        if (LocalStaticGuard::load(state) == 2) return value;
        LocalStaticGuard guard(state);
        if (LocalStaticGuard::load(state) == 1) {
            build(*this);
            ++builds;
            guard.unlock<true>();
        }
        return value;
    }
};

bool mutexFreeForOtherThreads(volatile LocalStaticGuard::State& state)
{
    return std::async(std::launch::async, [&state] {
        auto& m = LocalStaticGuard::mutex(state);
        const bool got = m.try_lock();
        if (got) m.unlock();
        return got;
    }).get();
}

TEST(QVStaticGuard, FailedConstructionIsRetriedLater)
{
    Deferred d;
    EXPECT_THROW(d.get([](Deferred&) { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(0, LocalStaticGuard::load(d.state));
    EXPECT_TRUE(mutexFreeForOtherThreads(d.state));

    EXPECT_EQ(7, d.get([](Deferred& self) { self.value = 7; }));
    EXPECT_EQ(2, LocalStaticGuard::load(d.state));
    EXPECT_EQ(1, d.builds.load());
    EXPECT_TRUE(mutexFreeForOtherThreads(d.state));
}

TEST(QVStaticGuard, BuiltStateTakesNoLock)
{
    volatile LocalStaticGuard::State built = 2;
    volatile LocalStaticGuard::State other = 0;
    auto& m = LocalStaticGuard::mutex(other);
    EXPECT_EQ(&m, &LocalStaticGuard::mutex(built));

    std::promise<void> locked, done;
    std::thread holder([&] {
        m.lock();
        locked.set_value();
        done.get_future().wait();
        m.unlock();
    });
    locked.get_future().wait();
    {
        LocalStaticGuard guard(built); // would block if it locked
        EXPECT_FALSE(guard.locked());
    }
    EXPECT_EQ(2, LocalStaticGuard::load(built));
    done.set_value();
    holder.join();
}

TEST(QVStaticGuard, NestedFirstUseOfAnotherObjectWorks)
{
    Deferred inner, outer;
    outer.get([&inner](Deferred& self) {
        self.value = inner.get([](Deferred& i) { i.value = 3; }) + 1;
    });
    EXPECT_EQ(4, outer.value);
    EXPECT_EQ(3, inner.value);
    EXPECT_TRUE(mutexFreeForOtherThreads(outer.state));
}

TEST(QVStaticGuard, ReachingTheSameObjectWhileBuildingItThrows)
{
    Deferred d;
    EXPECT_THROW(d.get([](Deferred& self) { self.get([](Deferred&) {}); }), QVBaseException);
    EXPECT_EQ(0, LocalStaticGuard::load(d.state));
    EXPECT_EQ(0, d.builds.load());
    EXPECT_TRUE(mutexFreeForOtherThreads(d.state));
}

TEST(QVStaticGuardConcurrency, RacingFirstUsesBuildOnce)
{
    for (int round = 0; round < 20; ++round) {
        Deferred d;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                if (d.get([](Deferred& self) { self.value = 42; }) != 42) ++wrong;
            });
        }
        go = true;
        for (auto& th : threads) th.join();
        EXPECT_EQ(1, d.builds.load());
        EXPECT_EQ(0, wrong.load());
    }
}

}
