#include <ZV/fr/fix/FixMsgEvent.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <memory>

using kre::app::core::Event;
using kre::app::core::EventFactory;
using kre::router::vumo::FixMsgEvent;

namespace {

TEST(FixMsgEventTest, RegisteredInTheEventFactoryAtLoad)
{
    EXPECT_TRUE(kre::router::vumo::registration);

    EventFactory& factory = QVSingleton<EventFactory>::instance();
    std::unique_ptr<Event> a(factory.allocate("FixMsgEvent"));
    std::unique_ptr<Event> b(factory.allocate("FixMsgEvent"));
    auto* fa = dynamic_cast<FixMsgEvent*>(a.get());
    auto* fb = dynamic_cast<FixMsgEvent*>(b.get());
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    // Each event comes with a body of its own, with no message until a
    // record is read into it.
    ASSERT_NE(fa->body(), nullptr);
    EXPECT_NE(fa->body(), fb->body());
    EXPECT_EQ(fa->encoding(), -1);

    // Already there: a second registration reports false.
    EXPECT_FALSE(factory.registerCreator("FixMsgEvent", EventFactory::DefaultCreator<FixMsgEvent>::value()));
    EXPECT_EQ(factory.allocate("UnknownEvent"), nullptr);
}

}
