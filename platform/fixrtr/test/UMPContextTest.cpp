#include <fixrtr/UMPContext.h>
#include <fixrtr/ZuvEvozorConnStatusEvent.h>

#include <ZV/utility/core/BaseException.h>
#include <app/base/App.h>
#include <app/base/EventDispatcherMgr.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kre::router::vumo::UMPContext;

TEST(UMPContext, RunsPostedWorkOnItsThreadInOrder)
{
    UMPContext ctx("ctx1", "east", "", {{"context_name", "ctx1"}});
    EXPECT_EQ(ctx.getId(), "ctx1");
    EXPECT_EQ(ctx.domain(), "east");
    ASSERT_NE(ctx.getLbmCtx(), nullptr);
    EXPECT_FALSE(ctx.onContextThread());

    std::vector<int> order;
    std::vector<bool> onThread;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ctx.post([&, i] {
            order.push_back(i);
            onThread.push_back(ctx.onContextThread());
        }));
    // Waiting puts the caller behind the work already queued; on the context
    // thread itself it runs at once rather than wait for itself.
    bool nested = false;
    ASSERT_TRUE(ctx.execute([&] { ctx.execute([&] { nested = ctx.onContextThread(); }); }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onThread, std::vector<bool>(5, true));
    EXPECT_TRUE(nested);

    EXPECT_THROW(ctx.execute([] { throw std::runtime_error("refused"); }), std::runtime_error);
    QVScopedLogCapture log;
    ASSERT_TRUE(ctx.post([] { throw std::runtime_error("lost"); }));
    ctx.execute([] {});
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Work posted to context ctx1 failed: lost"});
}

TEST(UMPContext, OptionsTheBusRefusesStopTheConstruction)
{
    try {
        UMPContext ctx("bad", "east", "carrier-pigeon", {});
        ADD_FAILURE() << "built";
    } catch (const kre::utility::BaseException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Context bad refuses transport carrier-pigeon: (", 0), 0u) << e.what();
    }
    EXPECT_THROW(UMPContext("bad", "east", "", {{"", "x"}}), kre::utility::BaseException);
}

TEST(UMPContext, ConnectivityMessagesAndTheApplicationDispatcher)
{
    UMPContext ctx("ctx2", "east", "inproc", {});
    QVScopedLogCapture log;
    ctx.sendConnectivityMessage("t/1", "src:1", "sub", "up");
    ctx.sendConnectivityMessage("t/1", "src:1", "sub", "down");
    const auto kept = ctx.connectivityMessages();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].status, "down");
    EXPECT_EQ(kept[0].role, "sub");
    EXPECT_EQ(log.texts()[0], "Context ctx2: sub up on topic [t/1] source [src:1]");

    // Events without a handler's dispatcher go to the application.
    struct Collect : kre::app::core::EventDispatcher {
        void dispatchEvent(QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>& e) override
        {
            events.push_back(e);
        }
        const RWCString& name() const override { return _name; }
        bool initialize(const QVHDOMElementPtr&, const kre::app::core::AdminMgrPtr&) override { return true; }
        RWCString _name{"collect"};
        std::vector<QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits>> events;
    };
    auto* collect = new Collect;
    const kre::app::core::EventDispatcherPtr d(collect, QVExplicitInit());
    auto mgr = kre::app::core::App::eventDispatcherMgrPtr();
    ASSERT_TRUE(mgr->registerDispatcher(d));
    QVManagedPointer<kre::app::core::Event, QVBodyBaseTraits> e(
        new kre::router::vumo::ZuvEvozorConnStatusEvent("c", false, true, "l", "a", "r", "t", "s", true, ""),
        QVExplicitInit());
    ctx.getDispatcher()->dispatchEvent(e);
    mgr->unregisterDispatcher(d);
    ASSERT_EQ(collect->events.size(), 1u);
    EXPECT_EQ(collect->events[0].get(), e.get());
}

}
