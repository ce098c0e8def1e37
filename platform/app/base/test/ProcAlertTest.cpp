#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kre::app::proc;

namespace {

TEST(ProcAlertManager, RecordsPublishAndClearInOrder)
{
    Manager& m = Manager::instance();
    m.reset();
    const alert::Identifier id("comp", "Issue", "what", Constants::NO_DOC_LINK, "key");
    m.publish(Message::Critical, id, SensorType(SensorTypeTraits::Business));
    m.clear(id, SensorType(SensorTypeTraits::Business));

    const std::vector<Manager::Record> r = m.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].raised);
    EXPECT_EQ(r[0].severity, Message::Critical);
    EXPECT_EQ(r[0].componentName, "comp");
    EXPECT_EQ(r[0].issueName, "Issue");
    EXPECT_EQ(r[0].description, "what");
    EXPECT_EQ(r[0].docLink, Constants::NO_DOC_LINK);
    EXPECT_EQ(r[0].secondaryKey, "key");
    EXPECT_EQ(r[0].sensorType, 1);
    EXPECT_FALSE(r[1].raised);
    EXPECT_EQ(r[1].severity, Message::Cleared);
    m.reset();
    EXPECT_TRUE(m.records().empty());
}

TEST(ProcAlertSensorType, NamesAndTheRefusedNegative)
{
    EXPECT_EQ(SensorType(SensorTypeTraits::Business).asString(), "Business");
    EXPECT_EQ(SensorType(SensorTypeTraits::ZuvEvozorConnStatus).asString(), "ZuvEvozorConnStatus");
    EXPECT_EQ(SensorType(SensorTypeTraits::NumOfPredefinedEnums).asString(), "** Invalid **");
    EXPECT_FALSE(SensorType::isValid(SensorTypeTraits::Invalid));
    EXPECT_EQ(SensorType(std::string("Heartbeat")).value(), SensorTypeTraits::Heartbeat);
}

TEST(ProcAlertManagerConcurrency, PublishersOnSeveralThreads)
{
    Manager& m = Manager::instance();
    m.reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&m] {
            const alert::Identifier id("c", "i", "d", Constants::NO_DOC_LINK, alert::Identifier::NULL_DATA);
            for (int i = 0; i < 100; ++i) m.publish(Message::Minor, id, SensorType(SensorTypeTraits::Generic));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(m.records().size(), 400u);
    m.reset();
}

} // namespace
