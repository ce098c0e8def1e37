#include <kre/zarnEngine/endpointOM/test/OMTestSupport.h>

#include <app/base/ProcAlert.h>

#include <gtest/gtest.h>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;
using kre::app::proc::Manager;

struct PoolCase {
    size_t size;
    double threshold;
    size_t mark;
    size_t firstAlertAt;  // 0: never
};

TEST(MatcherOrderFactoryTest, LowWaterAlertTable)
{
    const PoolCase cases[] = {{1000, 0.8, 200, 801}, {1000, 1.0, 0, 0}, {3, 0.5, 2, 2}, {1000, 0.9, 100, 901}};
    PoolHandlerBase h;
    h.setInstanceID(5);
    OM om(h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Manager::instance().reset();
        OM::MatcherOrderFactory pool;
        ASSERT_TRUE(pool.initialize(c.size, c.threshold, 5, om));
        EXPECT_EQ(pool.freeListMinThreshold(), c.mark);
        std::string error;
        for (size_t i = 1; i <= c.size; ++i) {
            ASSERT_NE(pool.construct(error), nullptr);
            const auto alerts = Manager::instance().records("MatcherOrderFactoryError");
            const size_t expected = c.firstAlertAt == 0 || i < c.firstAlertAt ? 0 : i - c.firstAlertAt + 1;
            ASSERT_EQ(alerts.size(), expected) << i;
            if (expected) {
                const std::string text = "ActiveOrders{" + std::to_string(i) + "} has reached " +
                                         std::to_string(i * 100 / c.size) + " percent of the capacity {" +
                                         std::to_string(c.size) + "}";
                EXPECT_EQ(alerts.back().description, text);
                EXPECT_EQ(alerts.back().secondaryKey, Manager::instance().records().back().secondaryKey);
            }
        }
        EXPECT_EQ(pool.construct(error), nullptr);
        EXPECT_EQ(error, "Exhausted all pre-allocated MatcherOrder objects");
    }
    EXPECT_EQ(OM::MatcherOrderFactory::alertText(2, 3), "ActiveOrders{2} has reached 66 percent of the capacity {3}");
}

// On 32 bits active x 100 wraps from 21,474,837 active orders on.
TEST(MatcherOrderFactoryTest, PercentOnSixtyFourBits)
{
    using F = OM::MatcherOrderFactory;
    EXPECT_EQ(F::percentOf(21474837, 25000000), 85u);
    EXPECT_EQ(F::percentOf(30000000, 30000000), 100u);
    EXPECT_EQ(F::percentOf(4000000000ULL, 5000000000ULL), 80u);
    EXPECT_EQ(F::alertText(24000000, 30000000),
              "ActiveOrders{24000000} has reached 80 percent of the capacity {30000000}");
}

TEST(MatcherOrderFactoryTest, SetupFailuresAndLastInFirstOut)
{
    PoolHandlerBase h;
    OM om(h);
    QVScopedLogCapture log;
    {
        OM::MatcherOrderFactory pool;
        std::string error;
        EXPECT_EQ(pool.construct(error), nullptr) << "unset";
        EXPECT_FALSE(pool.initialize(0, 0.5, 1, om));
        for (double t : {0.0, -0.5, 1.5}) EXPECT_FALSE(pool.initialize(10, t, 1, om));
    }
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Object Pool size is 0");
    EXPECT_EQ(texts[1], "Invalid poolSizeAlertThreshold {0 }. Value should be in (0,1]. ");
    EXPECT_EQ(texts[2], "Invalid poolSizeAlertThreshold {-0.5 }. Value should be in (0,1]. ");
    EXPECT_EQ(texts[3], "Invalid poolSizeAlertThreshold {1.5 }. Value should be in (0,1]. ");

    OM::MatcherOrderFactory pool;
    ASSERT_TRUE(pool.initialize(3, 1.0, 1, om));
    std::string error;
    Order* first = pool.construct(error);
    EXPECT_EQ(first, &pool.pool().back()) << "the last of the array first";
    Order* second = pool.construct(error);
    EXPECT_EQ(second, &pool.pool()[1]);
    pool.destroy(first);
    pool.destroy(nullptr);
    EXPECT_EQ(pool.freeCount(), 2u);
    EXPECT_EQ(pool.construct(error), first) << "the object given back last comes first";
}

TEST(TimeEnricherTest, MarketDataEntryTime)
{
    MDEntryTimeEnricher md;
    auto m = request();
    TagAccess t(*m);
    md.enrich(t, 0);
    EXPECT_EQ(field(*m, 273), "00:00:00");
    md.enrich(t, (3ULL * 86400 + 25 * 3600 + 61) * 1000000000ULL);
    EXPECT_EQ(field(*m, 273), "01:01:01") << "hours past 23 wrap";
    md.enrich(t, 86399ULL * 1000000000ULL + 999);
    EXPECT_EQ(field(*m, 273), "23:59:59");
}

}
