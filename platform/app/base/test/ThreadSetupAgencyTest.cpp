#include <app/base/App.h>

#include <gtest/gtest.h>

#include <sched.h>

namespace {

using kre::app::core::App;
using kre::app::core::ThreadSetupAgency;

TEST(ThreadSetupAgency, AnswersByTheProcessorsDeclaredForTheThread)
{
    ThreadSetupAgency agency;
    std::string reason;
    EXPECT_FALSE(agency.isDeclared(7));
    EXPECT_TRUE(agency.isThreadAllocationCompatible(7, reason, 3));  // nothing declared: nothing to fit
    agency.declare(7, {2, 3});
    EXPECT_TRUE(agency.isDeclared(7));
    EXPECT_FALSE(agency.isDeclared(8));
    EXPECT_TRUE(agency.isThreadAllocationCompatible(7, reason, 3));
    EXPECT_TRUE(reason.empty());
    EXPECT_FALSE(agency.isThreadAllocationCompatible(7, reason, 5));
    EXPECT_EQ(reason, "thread 7 is set up on processors 2 3, the allocation runs on processor 5");

    // -1 is the calling thread's own processor.
    const int here = sched_getcpu();
    agency.declare(9, {here});
    std::string none;
    EXPECT_TRUE(agency.isThreadAllocationCompatible(9, none, -1));
}

TEST(ThreadSetupAgency, TheApplicationHasOne)
{
    auto a = App::threadSetupAgencyPtr();
    auto b = App::threadSetupAgencyPtr();
    ASSERT_NE(a.get(), nullptr);
    EXPECT_EQ(a.get(), b.get());
}

}
