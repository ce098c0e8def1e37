#include <fixrtr/TopicAlertInfo.h>

#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kre::app::proc::Manager;
using kre::app::proc::Message;
using kre::router::vumo::TopicAlertInfo;

struct Published {
    Message::Severity severity;
    std::string description;
};

std::vector<Published> published(const std::string& issue)
{
    std::vector<Published> out;
    for (const Manager::Record& r : Manager::instance().records(issue)) {
        EXPECT_EQ(r.componentName, "ZuvEvozor");
        EXPECT_EQ(r.sensorType, 0) << "Generic";
        out.push_back({r.severity, r.description});
    }
    return out;
}

TEST(TopicAlertInfo, OneAlertPerPrefixNamesTheTopicsDown)
{
    Manager::instance().reset();
    TopicAlertInfo::StatusMap map;
    TopicAlertInfo a("prod/us/oms/1/zarn/RSP/b1", map, "Src");
    TopicAlertInfo b("prod/us/oms/1/zarn/RSP/b2", map, "Src");
    TopicAlertInfo other("prod/eu/oms/1/zarn/RSP/b1", map, "Src");
    EXPECT_EQ(map.size(), 2u);

    a.raiseAlert(true);  // up while up: no change, no alert
    a.raiseAlert(false);
    a.raiseAlert(false);  // again: no change
    b.raiseAlert(false);
    EXPECT_EQ(map.downTopics("prod/us/oms/1/zarn/RSP"),
              (std::vector<RWCString>{"prod/us/oms/1/zarn/RSP/b1", "prod/us/oms/1/zarn/RSP/b2"}));
    a.raiseAlert(true);
    b.raiseAlert(true);

    const std::vector<Published> p = published("UMPSrc~prod/us/oms/1/zarn/RSP~Status");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].severity, Message::Major);
    EXPECT_EQ(p[0].description, "Topics of prod/us/oms/1/zarn/RSP down: prod/us/oms/1/zarn/RSP/b1");
    EXPECT_EQ(p[1].description,
              "Topics of prod/us/oms/1/zarn/RSP down: prod/us/oms/1/zarn/RSP/b1 prod/us/oms/1/zarn/RSP/b2");
    EXPECT_EQ(p[2].severity, Message::Major);
    EXPECT_EQ(p[2].description, "Topics of prod/us/oms/1/zarn/RSP down: prod/us/oms/1/zarn/RSP/b2");
    EXPECT_EQ(p[3].severity, Message::Cleared);
    EXPECT_TRUE(map.downTopics("prod/us/oms/1/zarn/RSP").empty());
    EXPECT_TRUE(published("UMPSrc~prod/eu/oms/1/zarn/RSP~Status").empty());
}

TEST(TopicAlertInfo, FlightAlertOnEachChangeOfLevel)
{
    Manager::instance().reset();
    TopicAlertInfo::StatusMap map;
    TopicAlertInfo t("t/1", map, "Src");
    using L = TopicAlertInfo;
    const struct {
        L::InFlightTopicEnum level;
        bool publishes;
        Message::Severity severity;
    } steps[] = {
        {L::FlightNone, false, Message::Cleared},  // the level it starts at
        {L::FlightNotify, true, Message::Warning},
        {L::Flight50ToBlock, true, Message::Minor},
        {L::Flight50ToBlock, false, Message::Minor},
        {L::Flight75ToBlock, true, Message::Major},
        {L::FlightBlocked, true, Message::Critical},
        {L::FlightNone, true, Message::Cleared},
    };
    size_t expected = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(L::levelName(s.level));
        t.raiseFlightAlert(s.level);
        EXPECT_EQ(t.flightLevel(), s.level);
        const std::vector<Published> p = published("UMPSrc~t/1~InFlight");
        ASSERT_EQ(p.size(), expected += s.publishes);
        if (s.publishes) {
            EXPECT_EQ(p.back().severity, s.severity);
        }
    }
    EXPECT_EQ(published("UMPSrc~t/1~InFlight").back().description, "In-flight level of topic t/1: FlightNone");
}

TEST(TopicAlertInfo, RecordsOutlivingTheirMapTouchNothing)
{
    auto map = std::make_unique<TopicAlertInfo::StatusMap>();
    auto down = std::make_unique<TopicAlertInfo>("p/down", *map, "Rcv");
    auto up = std::make_unique<TopicAlertInfo>("p/up", *map, "Rcv");
    down->raiseAlert(false);
    up.reset();  // leaves its context while the map lives
    EXPECT_EQ(map->downTopics("p"), std::vector<RWCString>{"p/down"});

    Manager::instance().reset();
    map.reset();  // as at exit, with a line still alive
    down->raiseAlert(true);
    down->raiseFlightAlert(TopicAlertInfo::FlightBlocked);
    EXPECT_TRUE(Manager::instance().records().empty());
    down.reset();
}

}

namespace {

TEST(TopicAlertInfoConcurrency, LinesOfOnePrefixOnSeveralThreads)
{
    Manager::instance().reset();
    TopicAlertInfo::StatusMap map;
    constexpr int Lines = 4;
    std::vector<std::unique_ptr<TopicAlertInfo>> infos;
    for (int i = 0; i < Lines; ++i)
        infos.push_back(std::make_unique<TopicAlertInfo>("p/b" + std::to_string(i), map, "Src"));
    std::vector<std::thread> threads;
    for (int i = 0; i < Lines; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) {
                infos[i]->raiseAlert(false);
                infos[i]->raiseFlightAlert(TopicAlertInfo::FlightNotify);
                infos[i]->raiseAlert(true);
                infos[i]->raiseFlightAlert(TopicAlertInfo::FlightNone);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(map.downTopics("p").empty());
    const std::vector<Published> p = published("UMPSrc~p~Status");
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back().severity, Message::Cleared);
}

}
