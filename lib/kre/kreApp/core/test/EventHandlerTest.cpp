#include "EventTestSupport.h"

#include <app/base/App.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

using namespace kre::app::core;
using evtest::PlainHandler;
using evtest::TEvent;

namespace {

class NamedDispatcher : public EventDispatcher {
public:
    explicit NamedDispatcher(const char* name, int* destroyed = nullptr) : _name(name), _destroyed(destroyed) {}
    ~NamedDispatcher() override
    {
        if (_destroyed) ++*_destroyed;
    }
    void dispatchEvent(EventPtr&) override {}
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const AdminMgrPtr&) override { return true; }

private:
    RWCString _name;
    int* _destroyed;
};

EventDispatcherPtr makeDispatcher(const char* name, int* destroyed = nullptr)
{
    EventDispatcherPtr p;
    p.reset(new NamedDispatcher(name, destroyed));
    return p;
}

TEST(EventHandlerTest, FreshHandlerAcceptsAdministrationOnly)
{
    PlainHandler h("");
    EXPECT_TRUE(h.name().isNull());
    EXPECT_FALSE(h.specificEventHandling());
    EXPECT_FALSE(h.dispatcherPtr());
    EXPECT_TRUE(h.canHandleEvent(AdminEvent::eventType()));
    EXPECT_FALSE(h.canHandleEvent(TEvent<1>::eventType()));
    EXPECT_FALSE(h.canHandleEvent(EventType(-1)));
    EXPECT_FALSE(h.isThreadSafe());
}

TEST(EventHandlerTest, AcceptedTypesSmallAndLarge)
{
    PlainHandler h("h");
    EXPECT_FALSE(h.canHandleEvent(EventType(100)));
    EXPECT_TRUE(h.setCanHandleEvent(TEvent<1>::eventType()));
    EXPECT_FALSE(h.setCanHandleEvent(TEvent<1>::eventType()));
    EXPECT_FALSE(h.setCanHandleEvent(EventType(-1)));
    EXPECT_TRUE(h.canHandleEvent(TEvent<1>::eventType()));
    EXPECT_TRUE(h.setCanHandleEvent(EventType(100)));
    EXPECT_TRUE(h.canHandleEvent(EventType(100)));
    EXPECT_FALSE(h.canHandleEvent(EventType(101)));
}

TEST(EventHandlerTest, TypedReceiverAcceptsItsClass)
{
    evtest::Receiver<2> r("r");
    EXPECT_TRUE(r.canHandleEvent(TEvent<2>::eventType()));
    EXPECT_TRUE(r.canHandleEvent(AdminEvent::eventType()));
    EXPECT_FALSE(r.canHandleEvent(TEvent<3>::eventType()));
}

TEST(EventHandlerTest, DispatcherIsBoundOnce)
{
    QVScopedLogCapture log;
    PlainHandler h("once");
    EventDispatcherPtr first = makeDispatcher("d-once-1");
    EXPECT_TRUE(h.setDispatcher(first, false));
    EXPECT_EQ(App::eventDispatcherMgrPtr()->find("d-once-1").get(), nullptr);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(h.setDispatcher(makeDispatcher("d-once-2"), false));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Error);
    EXPECT_EQ(log.texts()[0], "Attempt to set dispatcher on event handler {once} that already has a dispatcher");
    EXPECT_EQ(h.dispatcherPtr().get(), first.get());
}

TEST(EventHandlerTest, RegistrationRefusedLeavesNoBinding)
{
    QVScopedLogCapture log;
    PlainHandler a("a");
    EXPECT_TRUE(a.setDispatcher(makeDispatcher("d-shared"), true));
    EXPECT_TRUE(App::eventDispatcherMgrPtr()->find("d-shared"));
    PlainHandler b("b");
    EventDispatcherPtr refused = makeDispatcher("d-shared");
    EXPECT_FALSE(b.setDispatcher(refused, true));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.texts()[0], "Failed to register dispatcher for event handler {b} with EventDispatcherMgr");
    EXPECT_FALSE(b.dispatcherPtr());
    EXPECT_EQ(refused.references(), 1);
}

TEST(EventHandlerTest, AGoneHandlerLeavesTheDispatcherManager)
{
    auto mgr = App::eventDispatcherMgrPtr();
    {
        PlainHandler a("gone-a");
        ASSERT_TRUE(a.setDispatcher(makeDispatcher("d-gone"), true));
        {
            PlainHandler refused("gone-b");
            EXPECT_FALSE(refused.setDispatcher(makeDispatcher("d-gone"), true));
        }
        // The refused handler's end does not take the other's registration.
        EXPECT_TRUE(mgr->find("d-gone"));
    }
    EXPECT_FALSE(mgr->find("d-gone"));
    PlainHandler again("gone-c");
    EXPECT_TRUE(again.setDispatcher(makeDispatcher("d-gone"), true));
}

TEST(EventHandlerTest, DefaultHandlingLogsAndDrops)
{
    QVScopedLogCapture log;
    PlainHandler h("X");
    h.handleEvent(TEvent<1>());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.records()[0].priority, QVLog::Warning);
    EXPECT_EQ(log.texts()[0], "{X} did not handle {TEvent} event.");
}

TEST(EventHandlerTest, LastHolderDestroysTheDispatcher)
{
    int destroyed = 0;
    {
        PlainHandler h("h");
        h.setDispatcher(makeDispatcher("d-gone", &destroyed), false);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

} // namespace
