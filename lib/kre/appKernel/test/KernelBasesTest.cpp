#include <kre/appKernel/KernelComponent.h>
#include <kre/appKernel/KernelHandler.h>

#include <app/DirectedDispatcher.h>
#include <app/WorkerThreadEnvironment.h>
#include <app/base/App.h>
#include <kre/kreApp/core/EventT.h>
#include <product/ProductChangeEvent.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace kre::app::core;

namespace {

struct TestHandlerConfig {
    std::string threadEnvironment;
};

class TestKernelComponent;

struct TestTraits {
    using KernelComponent = TestKernelComponent;
    using KernelHandlerConfig = TestHandlerConfig;
};

class TestKernelComponent : public kre::appKernel::KernelComponentT<TestTraits> {
public:
    static const std::string& className()
    {
        static const std::string name = "KernelTestComponent";
        return name;
    }
    TestKernelComponent() : KernelComponentT(Component::typeImpl<TestKernelComponent>()) {}
    bool initialize(const QVHDOMElementPtr&) override { return true; }
    bool reload(const QVHDOMElementPtr&) override { return true; }
    RWCString statusAdmin(const RWCString&, const QVAdminCommandArgList&) override { return RWCString(); }
};

// Notes the thread that handles each product change.
class TestKernelHandler : public kre::appKernel::KernelHandlerT<TestTraits>,
                          public SpecificEventHandler<kre::product::ProductChangeEvent> {
public:
    TestKernelHandler()
    {
        setName("kernelHandler");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const kre::product::ProductChangeEvent&) override
    {
        thread = std::this_thread::get_id();
        handled.fetch_add(1, std::memory_order_release);
    }
    bool waitFor(int n) const
    {
        for (int i = 0; i < 2000 && handled.load(std::memory_order_acquire) < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return handled.load(std::memory_order_acquire) >= n;
    }

    std::atomic<int> handled{0};
    std::thread::id thread;
};

struct DispatchOn {
    DispatchOn() { Event::enableDispatch(); }
    ~DispatchOn() { Event::disableDispatch(); }
};

void post(const EventDispatcherPtr& dispatcher)
{
    EventPtr e(new kre::product::ProductChangeEvent(kre::product::Data::Ptr(), kre::product::Data::Ptr(),
                                                    kre::product::Manager::INSERT),
               QVExplicitInit());
    dispatcher->dispatchEvent(e);
}

// An environment that counts what it is queued and runs it on the caller.
class CountingEnvironment : public ThreadEnvironment {
public:
    bool isTrivial() const override { return false; }
    bool enqueue(const RWFunctor0& functor, const EventPriority&, int handlerId) override
    {
        ++enqueued;
        lastHandlerId = handlerId;
        functor();
        return true;
    }
    int enqueued = 0;
    int lastHandlerId = -1;
};

TEST(KernelComponent, HandlerConfigurationsById)
{
    TestKernelComponent component;
    EXPECT_EQ(component.getNumberOfHandlers(), 0u);
    component.setKernelHandlerConfig(1, {"one"});
    component.setKernelHandlerConfig(2, {"two"});
    component.setKernelHandlerConfig(2, {"zwei"});  // a second set replaces
    EXPECT_EQ(component.getNumberOfHandlers(), 2u);
    EXPECT_EQ(component.getKernelHandlerConfig(1).threadEnvironment, "one");
    EXPECT_EQ(component.getKernelHandlerConfig(2).threadEnvironment, "zwei");
    EXPECT_EQ(TestKernelComponent::KernelComponentT::className(), "KernelComponent");
}

TEST(KernelComponent, UnknownHandlerLogsAndAsserts)
{
    TestKernelComponent component;
    component.setKernelHandlerConfig(1, {"one"});
    component.setKernelHandlerConfig(2, {"two"});
    for (int id : {0, -1, 3}) {
        QVScopedLogCapture log;
        try {
            component.getKernelHandlerConfig(id);
            ADD_FAILURE() << "lookup of " << id << " returned";
        } catch (const kre::appKernel::Assertion& a) {
            EXPECT_EQ(a.expression(), "0");
            EXPECT_GT(a.line(), 0);
        }
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records()[0].priority, QVLog::Error);
        EXPECT_EQ(log.records()[0].text, "Invalid Handler: " + std::to_string(id));
    }
}

TEST(KernelHandler, ConfigurationThroughItsComponent)
{
    TestKernelComponent component;
    component.setKernelHandlerConfig(2, {"two"});
    WLTHandlerPtr handlerPtr(new TestKernelHandler, QVExplicitInit());
    auto& handler = static_cast<TestKernelHandler&>(*handlerPtr);
    EXPECT_EQ(handler.kernelComponent(), nullptr);
    EXPECT_THROW(handler.configuration(), kre::appKernel::Assertion);
    ASSERT_GE(component.addHandler(handlerPtr), 0);
    EXPECT_EQ(handler.kernelComponent(), &component);
    handler.setInstanceID(2);
    EXPECT_EQ(handler.configuration().threadEnvironment, "two");
    handler.setInstanceID(0);
    QVScopedLogCapture log;
    EXPECT_THROW(handler.configuration(), kre::appKernel::Assertion);
    EXPECT_EQ(log.texts().at(0), "Invalid Handler: 0");
    EXPECT_TRUE(handler.start());
    EXPECT_TRUE(handler.initialize(QVHDOMElementPtr()));
}

TEST(KernelHandler, UnknownOrEmptyEnvironmentGetsTheDefaultDispatcher)
{
    DispatchOn on;
    for (const char* name : {"no-such-environment", ""}) {
        TestKernelHandler handler;
        EXPECT_FALSE(handler.liteDirectedDispatcher());
        QVScopedLogCapture log;
        ASSERT_TRUE(handler.setUpLiteDirectedDispatcher(RWCString(name))) << name;
        EXPECT_EQ(log.size(), 0u);
        const EventDispatcherPtr dispatcher = handler.liteDirectedDispatcher();
        ASSERT_TRUE(dispatcher);
        post(dispatcher);
        post(dispatcher);
        ASSERT_TRUE(handler.waitFor(2)) << name;
        EXPECT_NE(handler.thread, std::this_thread::get_id());  // a thread of its own
    }
}

TEST(KernelHandler, NamedEnvironmentCarriesTheHandler)
{
    DispatchOn on;
    auto* environment = new CountingEnvironment;
    const ThreadEnvironmentPtr envPtr(environment, QVExplicitInit());
    const auto manager = App::threadEnvironmentMgrPtr();
    ASSERT_TRUE(manager->addThreadEnvironment("kernelTestEnv", envPtr));
    EXPECT_FALSE(manager->addThreadEnvironment("kernelTestEnv", envPtr));
    EXPECT_FALSE(manager->addThreadEnvironment("other", ThreadEnvironmentPtr()));
    {
        TestKernelHandler handler;
        handler.setInstanceID(3);
        ASSERT_TRUE(handler.setUpLiteDirectedDispatcher(RWCString("kernelTestEnv")));
        post(handler.liteDirectedDispatcher());
        EXPECT_EQ(handler.handled.load(), 1);
        EXPECT_EQ(environment->enqueued, 1);
        EXPECT_EQ(environment->lastHandlerId, 3);  // the worker follows the instance
        EXPECT_EQ(handler.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(manager->removeThreadEnvironment("kernelTestEnv"));
    EXPECT_FALSE(manager->threadEnvironmentExists("kernelTestEnv"));
}

TEST(KernelHandler, ReadyDispatcher)
{
    TestKernelHandler handler;
    EXPECT_FALSE(handler.setUpLiteDirectedDispatcher(EventDispatcherPtr()));
    const ThreadEnvironmentPtr env(new TrivialThreadEnvironment, QVExplicitInit());
    const EventDispatcherPtr dispatcher(new DirectedDispatcher("ready", env), QVExplicitInit());
    EXPECT_TRUE(handler.setUpLiteDirectedDispatcher(dispatcher));
    EXPECT_EQ(handler.liteDirectedDispatcher().get(), dispatcher.get());
}

} // namespace
