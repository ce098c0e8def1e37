// A component's request to end the application reaches the main loop's
// shutdown with its code; the first request's code counts.
#include <wlt/WLTComponent.h>

#include <app/base/App.h>
#include <toolkit/QVLog.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using kre::app::core::App;

TEST(WLTComponent, ShutdownAppAsksTheMainLoopToEndWithItsCode)
{
    App::resetShutdown();
    QVScopedLogCapture log;
    std::thread handlerThread([] { WLTComponent::shutdownApp(3); });
    handlerThread.join();
    EXPECT_TRUE(App::shutdownRequested());
    EXPECT_TRUE(App::waitForShutdown(0));
    EXPECT_EQ(App::shutdownCode(), 3);
    WLTComponent::shutdownApp(5);
    EXPECT_EQ(App::shutdownCode(), 3) << "the first request's code";
    EXPECT_EQ(App::shutdownRequests(), 2);
    ASSERT_EQ(log.texts().size(), 2u);
    EXPECT_EQ(log.texts()[0], "Application shutdown requested with code 3");
    App::resetShutdown();
}

}
