#include <oom/Recovery.h>

#include <gtest/gtest.h>

namespace {

using kre::oom::OrderData;
using kre::oom::RecoveryResult;
using kre::oom::ReturnCode;

TEST(ReturnCode, TextsAndTruth)
{
    const std::pair<int, const char*> rows[] = {
        {0, "Success"},
        {1, "Recover topic is not created and started correctly"},
        {2, "Failed to send recover request"},
        {3, "Timeout when waiting for recover response"},
        {4, "Invalid/corrupted response data received"},
        {5, "The protocol mismatch with QUELM"},
        {6, "Timeout when waiting for poll response"},
        {7, "Failed to register timer in 29r context thread"},
        {8, "Unknown Error"},
        {9, "*** Invalid ReturnCode ***"},
    };
    for (const auto& [value, text] : rows) {
        const ReturnCode code = ReturnCode::fromInt(value);
        EXPECT_STREQ(code.asString(), text) << value;
        EXPECT_EQ(static_cast<bool>(code), value == 0) << value;
    }
}

TEST(OrderData, StoredSetsFillGroupsAndCurrentIsReadable)
{
    OrderData order("uuid-text", "REQ/AtoM");
    order.setFields(kre::oom::Current, {{35, "8"}, {7319, "IBM.N"}, {38, "300"}});
    order.setFields(kre::oom::Target, {{35, "G"}, {38, "200"}});

    std::string market;
    EXPECT_TRUE(order.state().currentTradingData().getPair(7319, market));
    EXPECT_EQ(market, "IBM.N");

    kre::fix::bin::TagValueGroup target;
    ASSERT_TRUE(order.asFix(target, kre::oom::Target));
    std::string qty;
    EXPECT_TRUE(target.getPair(38, qty));
    EXPECT_EQ(qty, "200");

    kre::fix::bin::TagValueGroup cancel;
    EXPECT_FALSE(order.asFix(cancel, kre::oom::Cancel));  // nothing stored

    const OrderData copy = order;  // the state's fields travel with copies
    EXPECT_TRUE(copy.state().currentTradingData().getPair(7319, market));
}

TEST(Recover, WithoutTransportTheRequestCannotBeSentAndATransportAnswers)
{
    kre::oom::recovery::setTransport({});
    EXPECT_EQ(kre::oom::recovery::recover(RWCString("REC/AtoM"), nullptr, 10).code.value(),
              ReturnCode::RequestSendingFailure);

    RWCString seen;
    kre::oom::recovery::setTransport([&seen](const RWCString& topic, const kre::oom::RecoveryCriteria*, unsigned long) {
        seen = topic;
        RecoveryResult result;
        result.evictedOrderIds["closed"] = {7, {}};
        return result;
    });
    const RecoveryResult result = kre::oom::recovery::recover(RWCString("REC/AtoM"), nullptr, 10);
    EXPECT_TRUE(static_cast<bool>(result.code));
    EXPECT_EQ(seen, RWCString("REC/AtoM"));
    EXPECT_EQ(result.evictedOrderIds.at("closed").first, 7u);
    kre::oom::recovery::setTransport({});
}

}
