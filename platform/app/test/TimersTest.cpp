// The named timers of the configuration: how a block reads, and what goes
// off when on the net loop's manual clock, with a time of day of the test's.
#include <app/Timers.h>

#include <app/DirectedDispatcher.h>
#include <app/NetLoop.h>
#include <app/TimerEvent.h>
#include <app/base/App.h>
#include <kre/kreApp/core/EventHandler.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kre::app::core::App;
using kre::app::timer::TimerEvent;
using kre::app::timer::Timers;

QVHDOMElementPtr block(const std::string& timers)
{
    return QVHDOMDocument::parseString("<Timers>" + timers + "</Timers>")->getRootElement();
}

constexpr std::int64_t at(int h, int m, int s) { return ((h * 60LL + m) * 60 + s) * 1000; }

TEST(Timers, BlockReadsOrNamesItsFault)
{
    struct Case {
        const char* timer;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {R"(<Timer name="U" delay="2000"/>)", true, ""},
        {R"(<Timer name="O" time="09:30"/>)", true, ""},
        {R"(<Timer name="C" time="16:00:05"/>)", true, ""},
        {R"(<Timer delay="1"/>)", false, "Timer without a name"},
        {R"(<Timer name="X"/>)", false, "Timer {X}: give one of delay and time"},
        {R"(<Timer name="X" delay="1" time="10:00"/>)", false, "Timer {X}: give one of delay and time"},
        {R"(<Timer name="X" delay="-1"/>)", false, "Timer {X}: bad delay {-1}"},
        {R"(<Timer name="X" delay="99999999999"/>)", false, "Timer {X}: bad delay {99999999999}"},
        {R"(<Timer name="X" time="24:00"/>)", false, "Timer {X}: bad time {24:00}"},
        {R"(<Timer name="X" time="9:30"/>)", false, "Timer {X}: bad time {9:30}"},
        {R"(<Timer name="X" time="09:60"/>)", false, "Timer {X}: bad time {09:60}"},
        {R"(<Timer name="X" time="09:30:00:00"/>)", false, "Timer {X}: bad time {09:30:00:00}"},
    };
    for (const Case& c : cases) {
        std::vector<Timers::Timer> timers;
        std::string error;
        EXPECT_EQ(Timers::parse(block(c.timer), timers, error), c.ok) << c.timer;
        EXPECT_EQ(error, c.error) << c.timer;
        EXPECT_EQ(timers.size(), c.ok ? 1u : 0u) << c.timer;
    }
    std::vector<Timers::Timer> timers;
    std::string error;
    ASSERT_TRUE(Timers::parse(block(R"(<Timer name="O" time="09:30"/><Timer name="U" delay="7"/>)"), timers, error));
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_TRUE(timers[0].timeOfDay);
    EXPECT_EQ(timers[0].msOfDay, at(9, 30, 0));
    EXPECT_FALSE(timers[1].timeOfDay);
    EXPECT_EQ(timers[1].delayMs, 7u);
}

TEST(Timers, TimeUntilTheNextTimeOfDay)
{
    EXPECT_EQ(Timers::msUntil(at(9, 30, 0), at(9, 0, 0)), at(0, 30, 0));
    EXPECT_EQ(Timers::msUntil(at(9, 30, 0), at(9, 30, 0)), Timers::DayMs) << "the instant itself: tomorrow";
    EXPECT_EQ(Timers::msUntil(at(9, 30, 0), at(16, 0, 0)), at(17, 30, 0)) << "passed: tomorrow";
}

// Takes TimerEvents on its dispatcher, which runs them at once.
class TimerHandler : public kre::app::core::SpecificEventHandler<TimerEvent> {
public:
    TimerHandler()
        : env(new InlineEnv, QVExplicitInit()),
          dispatcher(new kre::app::core::DirectedDispatcher(RWCString("timers"), env), QVExplicitInit())
    {
        setName(RWCString("timers"));
        setSpecificEventHandling(true);
        static_cast<kre::app::core::DirectedDispatcher&>(*dispatcher).addHandler(*this, 1);
        setDispatcher(dispatcher, true);
    }
    ~TimerHandler() override { App::eventDispatcherMgrPtr()->clear(); }
    void handleSpecificEvent(const TimerEvent& e) override { seen.push_back(e.name().std()); }

    std::vector<std::string> take()
    {
        std::vector<std::string> s;
        s.swap(seen);
        return s;
    }

private:
    struct InlineEnv : kre::app::core::ThreadEnvironment {
        bool isTrivial() const override { return false; }
        bool enqueue(const RWFunctor0& f, const kre::app::core::EventPriority&, int) override
        {
            f();
            return true;
        }
    };

public:
    kre::app::core::ThreadEnvironmentPtr env;
    kre::app::core::EventDispatcherPtr dispatcher;
    std::vector<std::string> seen;
};

TEST(Timers, PostTheirEventsWhenDueAndTimesOfDayEveryDay)
{
    App::netLoop().reset();
    App::netLoop().useManualClock();
    std::int64_t elapsed = 0;
    Timers::setClock([&elapsed] { return (at(9, 29, 59) + elapsed) % Timers::DayMs; });
    kre::app::core::Event::enableDispatch();
    TimerHandler handler;
    std::string error;
    ASSERT_TRUE(Timers::start(block(R"(<Timer name="UnsuspendTimer" delay="500"/>)"
                                    R"(<Timer name="MarketOpenTimer" time="09:30"/>)"
                                    R"(<Timer name="MarketCloseTimer" time="09:00"/>)"),
                              error))
        << error;
    auto advance = [&](std::int64_t ms) {
        elapsed += ms;
        App::netLoop().advance(static_cast<unsigned int>(ms));
        return handler.take();
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(advance(499), Names{});
    EXPECT_EQ(advance(1), Names{"UnsuspendTimer"});
    EXPECT_EQ(advance(500), Names{"MarketOpenTimer"});
    EXPECT_EQ(App::netLoop().pending(), 2u) << "both times of day again, the delay once";
    EXPECT_EQ(advance(at(23, 29, 59)), Names{}) << "09:00 has passed today";
    EXPECT_EQ(advance(at(0, 0, 1)), Names{"MarketCloseTimer"});
    EXPECT_EQ(advance(at(0, 30, 0)), Names{"MarketOpenTimer"}) << "the next day";

    Timers::stop();
    EXPECT_EQ(advance(Timers::DayMs), Names{}) << "stopped: pending timers end without posting";
    EXPECT_EQ(App::netLoop().pending(), 0u);
    Timers::setClock(Timers::Clock());
    App::netLoop().reset();
    kre::app::core::Event::disableDispatch();
}

}
