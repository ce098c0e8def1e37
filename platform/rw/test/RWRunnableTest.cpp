#include <rw/RWRunnable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(RWRunnable, EmptyHandleRaisesInvalidPointer)
{
    RWThreadFunction r;
    EXPECT_FALSE(r.isValid());
    EXPECT_THROW(r.start(), RWTHRInvalidPointer);
    EXPECT_THROW(r.join(), RWTHRInvalidPointer);
}

TEST(RWRunnableConcurrency, RunsTheFunctorOnItsOwnThread)
{
    std::thread::id ran;
    RWThreadFunction r = RWThreadFunction::make([&ran] { ran = std::this_thread::get_id(); });
    r.join(); // not started: returns at once
    EXPECT_EQ(ran, std::thread::id());
    r.start();
    RWThreadFunction copy = r;
    copy.join();
    r.join();
    EXPECT_NE(ran, std::thread::id());
    EXPECT_NE(ran, std::this_thread::get_id());
    EXPECT_NO_THROW(r.raise());
    EXPECT_THROW(r.start(), RWTHRxmsg) << "a runnable runs once";
}

TEST(RWRunnableConcurrency, KeepsTheExceptionThatEndedTheFunctor)
{
    RWThreadFunction r = RWThreadFunction::make([] { throw std::runtime_error("stopped"); });
    r.start();
    r.join();
    try {
        r.raise();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stopped");
    }
}

TEST(RWRunnableConcurrency, ReleasingEveryHandleLeavesTheThreadRunning)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    {
        RWThreadFunction r = RWThreadFunction::make([&] {
            while (!go) std::this_thread::yield();
            done = true;
        });
        r.start();
    }
    go = true;
    while (!done) std::this_thread::yield();
    SUCCEED();
}

} // namespace
