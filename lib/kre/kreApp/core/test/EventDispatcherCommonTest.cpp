#include "DispatcherTestSupport.h"

#include <app/base/App.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using namespace evtest;

namespace {

struct Fixture : ::testing::Test {
    void SetUp() override { App::resetShutdown(); }
    void TearDown() override { App::resetShutdown(); }
    TestDispatcher dispatcher{"disp"};
};

using Enqueue = Fixture;

EventPtr makeEvent(int* pre, int* post)
{
    auto* e = new TEvent<20>;
    e->onPreEnqueue = [pre] { ++*pre; };
    e->onPostDequeue = [post] { ++*post; };
    return EventPtr(e, QVExplicitInit());
}

TEST_F(Enqueue, NullEventIsRefused)
{
    QVScopedLogCapture log;
    EventPtr none;
    Receiver<20> r("r");
    TrivialEnv env;
    EXPECT_FALSE(dispatcher.enqueue(none, r, env, 0, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Error);
    EXPECT_EQ(log.texts()[0], "Failed to enqueue in EventDispatcherCommon: eventPtr_ is NULL");
}

TEST_F(Enqueue, InlinePaths)
{
    int pre = 0, post = 0;
    Receiver<20> r("r");
    TrivialEnv env;
    EventPtr e = makeEvent(&pre, &post);
    // Delivery off: the handler is not called, nor the post-dequeue callback.
    EXPECT_TRUE(dispatcher.enqueue(e, r, env, 0, 0));
    EXPECT_EQ(pre, 1);
    EXPECT_EQ(post, 0);
    EXPECT_EQ(r.specific, 0);
    DispatchOn on;
    EXPECT_TRUE(dispatcher.enqueue(e, r, env, 0, 0));
    EXPECT_EQ(pre, 2);
    EXPECT_EQ(post, 1);
    EXPECT_EQ(r.specific, 1);
    EXPECT_EQ(e->references(), 1);
}

TEST_F(Enqueue, QueuedPathsHoldTheEventUntilRun)
{
    int pre = 0, post = 0;
    Receiver<20> r("r");
    HeldEnv env;
    {
        EventPtr e = makeEvent(&pre, &post);
        EXPECT_TRUE(dispatcher.enqueue(e, r, env, 7, 0));
        EXPECT_EQ(e->references(), 2);  // the queued functor holds one
    }
    EXPECT_EQ(env.handlerIds, std::vector<int>{7});
    EXPECT_EQ(env.priorities, std::vector<int>{EventPriorityTraits::Medium});
    EXPECT_EQ(pre, 1);
    {
        DispatchOn on;
        env.runAll();
    }
    EXPECT_EQ(r.specific, 1);
    EXPECT_EQ(post, 1);

    // Delivery turned off before the functor runs: not handled, post-dequeue still runs.
    EventPtr e = makeEvent(&pre, &post);
    EXPECT_TRUE(dispatcher.enqueue(e, r, env, 0, 0));
    env.runAll();
    EXPECT_EQ(r.specific, 1);
    EXPECT_EQ(post, 2);

    env.refuse = true;
    EXPECT_FALSE(dispatcher.enqueue(e, r, env, 0, 0));
    EXPECT_EQ(e->references(), 1);
}

TEST_F(Enqueue, HandlerExceptionLogsOnceAndShutsDownOnBothPaths)
{
    DispatchOn on;
    Receiver<20> r("r");
    r.throwOnEvent = true;
    TrivialEnv trivial;
    HeldEnv held;
    const std::string expected =
        "{disp} dispatcher; terminating app due to uncaught exception in user handler while processing event of "
        "type { TEvent}: handler failed";
    for (int path = 0; path < 2; ++path) {
        App::resetShutdown();
        QVScopedLogCapture log;
        int pre = 0, post = 0;
        EventPtr e = makeEvent(&pre, &post);
        if (path == 0) {
            EXPECT_TRUE(dispatcher.enqueue(e, r, trivial, 0, 0));
        } else {
            EXPECT_TRUE(dispatcher.enqueue(e, r, held, 0, 0));
            held.runAll();
        }
        std::vector<std::string> errors;
        for (const auto& r : log.records())
            if (r.priority <= QVLog::Error) errors.push_back(r.text);
        EXPECT_EQ(errors, std::vector<std::string>{expected}) << path;
        EXPECT_EQ(App::shutdownRequests(), 1);
        EXPECT_EQ(App::shutdownCode(), -1);
        EXPECT_EQ(post, 0);
    }
}

TEST_F(Enqueue, ProbesRecordOnlyWhileEnabled)
{
    DispatchOn on;
    Receiver<20> r("r");
    HeldEnv env;
    TrivialEnv trivial;
    for (auto* p : {&PB_E, &PB_WFD, &PB_D, &PB_U}) p->impl()->reset();
    int pre = 0, post = 0;
    EventPtr e = makeEvent(&pre, &post);
    dispatcher.enqueue(e, r, env, 0, 0);
    env.runAll();
    dispatcher.enqueue(e, r, trivial, 0, 0);
    for (auto* p : {&PB_E, &PB_WFD, &PB_D, &PB_U}) EXPECT_EQ(p->impl()->stats().count, 0u) << p->name();

    for (auto* p : {&PB_E, &PB_WFD, &PB_D, &PB_U}) p->enable();
    dispatcher.enqueue(e, r, env, 0, 0);
    env.runAll();
    dispatcher.enqueue(e, r, trivial, 0, 0);
    EXPECT_EQ(PB_E.impl()->stats().count, 2u);
    EXPECT_EQ(PB_WFD.impl()->stats().count, 1u);
    EXPECT_EQ(PB_D.impl()->stats().count, 1u);
    EXPECT_EQ(PB_U.impl()->stats().count, 2u);
    for (auto* p : {&PB_E, &PB_WFD, &PB_D, &PB_U}) p->enable(false);
    EXPECT_EQ(PB_E.name(), "KREAppEventDispatcherCommon::enqueue");
    EXPECT_EQ(PB_WFD.name(), "KREAppEventDispatcherCommon::waitForDequeue");
    EXPECT_EQ(PB_D.name(), "KREAppEventDispatcherCommon::dequeueCallback");
    EXPECT_EQ(PB_U.name(), "KREAppEventDispatcherCommon::unpersistEvent");
}

} // namespace
