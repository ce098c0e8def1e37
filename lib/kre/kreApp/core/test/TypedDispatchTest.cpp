#include "EventTestSupport.h"

#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using evtest::DispatchOn;
using evtest::OtherReceiver;
using evtest::PlainHandler;
using evtest::Receiver;
using evtest::TEvent;
using kre::utility::ProbePoint;
using kre::utility::StopProbe;

namespace {

ProbePoint& testProbe()
{
    static ProbePoint p("TypedDispatchTest::probe");
    p.enable();
    return p;
}

TEST(TypedDispatch, SwitchOffDoesNothing)
{
    QVScopedLogCapture log;
    Receiver<10> r("r");
    TEvent<10> e;
    StopProbe probe(testProbe());
    e.setDispatchingProbe(probe);
    e.dispatchToHandler(r);
    EXPECT_EQ(r.specific, 0);
    EXPECT_EQ(r.generic, 0);
    EXPECT_TRUE(e.dispatchingProbe().armed());
    EXPECT_EQ(log.size(), 0u);
}

TEST(TypedDispatch, SpecificOffCallsHandleEventWithoutCaching)
{
    DispatchOn on;
    QVScopedLogCapture log;
    Receiver<11> r("r", false);
    TEvent<11> e;
    StopProbe probe(testProbe());
    e.setDispatchingProbe(probe);
    const auto before = testProbe().impl()->stats().count;
    e.dispatchToHandler(r);
    EXPECT_EQ(r.generic, 1);
    EXPECT_EQ(r.specific, 0);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(*Event::cachedSpecificHandler<TEvent<11>>().first, typeid(int));
    EXPECT_FALSE(e.dispatchingProbe().armed());
    EXPECT_EQ(testProbe().impl()->stats().count, before + 1);
}

TEST(TypedDispatch, FirstDeliveryCachesOnceAndBothClassesReceive)
{
    DispatchOn on;
    QVScopedLogCapture log;
    Receiver<12> a("a");
    OtherReceiver<12> b("b");
    TEvent<12> e;
    e.dispatchToHandler(a);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Info);
    EXPECT_EQ(log.texts()[0], "TEvent has been cached by a successfully");
    e.dispatchToHandler(b);
    e.dispatchToHandler(a);
    e.dispatchToHandler(b);
    EXPECT_EQ(a.specific, 2);
    EXPECT_EQ(b.specific, 2);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(*Event::cachedSpecificHandler<TEvent<12>>().first, typeid(Receiver<12>));
}

TEST(TypedDispatch, ExplicitCacheFirstThenAutomaticWarns)
{
    DispatchOn on;
    QVScopedLogCapture log;
    OtherReceiver<13> b("b");
    Receiver<13> a("a");
    EXPECT_TRUE(Event::cacheSpecificHandler<TEvent<13>>(&b));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0], "TEvent has been cached by b successfully");
    TEvent<13> e;
    e.dispatchToHandler(a);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.records()[1].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[1], "TEvent has been cached by someone else already, a cannot cache it again");
    EXPECT_EQ(a.specific, 1);
    e.dispatchToHandler(b);
    EXPECT_EQ(b.specific, 1);
    EXPECT_FALSE(Event::cacheSpecificHandler<TEvent<13>>(&a));
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(*Event::cachedSpecificHandler<TEvent<13>>().first, typeid(OtherReceiver<13>));
}

TEST(TypedDispatch, WrongHandlerThrowsUntilCachedThenTheOtherText)
{
    DispatchOn on;
    PlainHandler wrong("wrong", true);
    OtherReceiver<14> b("b");
    TEvent<14> e;
    StopProbe probe(testProbe());
    e.setDispatchingProbe(probe);
    // An explicit cache by another handler does not complete the automatic step.
    EXPECT_TRUE(Event::cacheSpecificHandler<TEvent<14>>(&b));
    for (int i = 0; i < 2; ++i) {
        try {
            e.dispatchToHandler(wrong);
            ADD_FAILURE();
        } catch (const ShutdownException& ex) {
            EXPECT_STREQ(ex.why(), "wrong is trying to cache handler but does not inherit from specificEventHandler<TEvent>");
        }
    }
    EXPECT_TRUE(e.dispatchingProbe().armed());
    e.dispatchToHandler(b);  // completes the automatic step (with a Warning)
    EXPECT_EQ(b.specific, 1);
    try {
        e.dispatchToHandler(wrong);
        ADD_FAILURE();
    } catch (const ShutdownException& ex) {
        EXPECT_STREQ(ex.why(),
                     "wrong is set to specificEventHandling but does not inherit from specificEventHandler<TEvent>");
    }
}

TEST(TypedDispatch, HandlerExceptionsPassThrough)
{
    DispatchOn on;
    Receiver<15> r("r");
    r.throwOnEvent = true;
    TEvent<15> e;
    EXPECT_THROW(e.dispatchToHandler(r), std::runtime_error);
    EXPECT_EQ(r.specific, 1);
}

} // namespace
