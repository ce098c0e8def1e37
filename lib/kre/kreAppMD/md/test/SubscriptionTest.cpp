#include "MDTestSupport.h"

#include <gtest/gtest.h>

using namespace mdtest;
using kre::md::ConflatedDataSubscription;
using rtmd::Price;
namespace fields = rtmd::fields;

namespace {

class MarketDataSubscription : public ::testing::Test {
protected:
    void SetUp() override { kre::app::core::Event::enableDispatch(); }

    ConflatedDataSubscription::Ptr subscription(Handler& h, Row& row)
    {
        return ConflatedDataSubscription::Ptr(new ConflatedDataSubscription(h.dispatcher, &row), QVExplicitInit());
    }
};

TEST_F(MarketDataSubscription, SubscribedBufferSnapsTheLatestQuote)
{
    Manager& m = manager();
    Handler h("md.basic");
    Row row{"IBM", {}};
    auto sub = subscription(h, row);
    ASSERT_TRUE(m.subscribe(RWCString("IBMB"), RWCString("N"), row.md, *sub));
    EXPECT_EQ(row.md.subscriptionDetails.symbol(), "IBMB.N");
    EXPECT_NE(row.md.subscriptionDetails.handle(), 0u);
    EXPECT_EQ(sub->handle(), row.md.subscriptionDetails.handle());

    ASSERT_EQ(m.getMDI().update("IBMB", "N", {{fields::AskPrice::id, Price(10125, 2)}, {fields::BidPrice::id, Price(10120, 2)}}), 0u);
    m.getMDI().drain();
    h.queue().runAll();
    ASSERT_EQ(h.snapped.size(), 1u);
    EXPECT_TRUE(h.snapped[0].ok);
    EXPECT_EQ(h.snapped[0].row, &row);
    EXPECT_EQ(h.snapped[0].ask, 10125);
    EXPECT_EQ(h.snapped[0].bid, 10120);
    EXPECT_NE(h.snapped[0].rcvt, 0u);
    EXPECT_TRUE(m.unsubscribe(*sub));
}

} // namespace
