// Booking, replacing, cancelling and re-booking orders through the matcher,
// and the book-size alert that follows the book's occupancy.
#include "MatcherTestUtil.h"

#include <gtest/gtest.h>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

std::string textOf(kre::fix::bin::Message& msg, int tag)
{
    const char* data = nullptr;
    size_t size = 0;
    if (!msg.getPair(tag, data, size)) return "(absent)";
    return std::string(data, size);
}

unsigned sequenceOf(kre::fix::bin::Message& msg)
{
    unsigned int v = ~0u;
    TestMatcher::TagAccess(msg).getPair<12461>(v);
    return v;
}

} // namespace

TEST(MatcherBookingTest, ConsecutiveOrdersTakeConsecutiveSequenceNumbers)
{
    MatcherFixture f;
    f.open();
    LiveOrder& buy = f.add(limitOrder(false, "100", "10.01"));
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.03"));
    EXPECT_EQ(f.book(buy), "");
    EXPECT_EQ(f.book(sell), "");
    ASSERT_NE(buy.entry, nullptr);
    ASSERT_NE(sell.entry, nullptr);
    EXPECT_EQ(sequenceOf(buy.message()), 0u);
    EXPECT_EQ(sequenceOf(sell.message()), 1u);
    EXPECT_EQ(buy.entry->sequenceNumber(), 0u);
    EXPECT_EQ(sell.entry->sequenceNumber(), 1u);
    EXPECT_EQ(buy.entry->order(), &buy);
    EXPECT_EQ(buy.entry->leavesQuantity(), 100u);
    EXPECT_EQ(f.matcher().book().size(false), 1u);
    EXPECT_EQ(f.matcher().book().size(true), 1u);
}

TEST(MatcherBookingTest, CategoryLetterAndSequenceReplaceTheRequestsOwn)
{
    MatcherFixture f;
    f.open();
    f.book(f.add({}));
    f.book(f.add({}));
    // Agency, and a principal order; both bring values of their own.
    LiveOrder& agency = f.add({{10827, "Z"}, {12461, "77"}});
    LiveOrder& principal = f.add({{47, "P"}, {10827, "Q"}});
    EXPECT_EQ(f.book(agency), "");
    EXPECT_EQ(f.book(principal), "");
    EXPECT_EQ(textOf(agency.message(), 10827), "A");
    EXPECT_EQ(sequenceOf(agency.message()), 2u);
    EXPECT_EQ(textOf(principal.message(), 10827), "P");
    EXPECT_EQ(sequenceOf(principal.message()), 3u);
}

TEST(MatcherBookingTest, CategoryLetters)
{
    const char* const expected[] = {"0", "C", "R", "A", "F", "S", "T", "P"};
    for (unsigned c = 0; c < CategorySize; ++c)
        EXPECT_STREQ(categoryLetter(static_cast<category_t>(c)), expected[c]) << c;
    EXPECT_STREQ(categoryLetter(CategorySize), "0");
}

TEST(MatcherBookingTest, ARefusedOrderLeavesNoTrace)
{
    MatcherFixture f;
    f.open();
    LiveOrder& bad = f.add({{38, "-5"}});
    TestMatcher::EntryHandleT marker = reinterpret_cast<TestMatcher::EntryHandleT>(&f);
    bad.entry = marker;
    EXPECT_EQ(f.book(bad), "Invalid OrderQty");
    EXPECT_EQ(bad.entry, marker);
    EXPECT_EQ(textOf(bad.message(), 10827), "(absent)");
    EXPECT_EQ(textOf(bad.message(), 12461), "(absent)");
    EXPECT_EQ(f.matcher().book().size(false), 0u);
    // The refused order took no sequence number.
    LiveOrder& good = f.add({});
    f.book(good);
    EXPECT_EQ(sequenceOf(good.message()), 0u);
}

// The alert at the 1001st entry of a side and its one clear back at 1000;
// a full side refuses with "Internal error" and leaves the other side alone.
TEST(MatcherBookingTest, BookSizeAlertFollowsTheOccupancyOfEachSide)
{
    MatcherFixture f;
    f.open();
    auto& alerts = kre::app::proc::Manager::instance();
    std::vector<LiveOrder*> sells;
    for (int i = 0; i < 1000; ++i) {
        sells.push_back(&f.add(limitOrder(true, "100", "10.03")));
        ASSERT_EQ(f.book(*sells.back()), "");
    }
    EXPECT_TRUE(alerts.records().empty());
    EXPECT_FALSE(f.matcher().capacityAlertRaised(true));

    sells.push_back(&f.add(limitOrder(true, "100", "10.03")));
    f.book(*sells.back());
    ASSERT_EQ(alerts.records().size(), 1u);
    const auto raised = alerts.records()[0];
    EXPECT_TRUE(raised.raised);
    EXPECT_EQ(raised.severity, kre::app::proc::Message::Critical);
    EXPECT_EQ(raised.componentName, "zarnEngine");
    EXPECT_EQ(raised.issueName, "BookSizeThreshold");
    EXPECT_EQ(raised.description, "side exceeds safety threshold");
    EXPECT_EQ(raised.docLink, kre::app::proc::Constants::NO_DOC_LINK);
    EXPECT_EQ(raised.secondaryKey, "IBM.N_Sell");
    EXPECT_EQ(raised.sensorType, int(kre::app::proc::SensorTypeTraits::Business));

    // Not again for the 1002nd; nor for buys below the threshold.
    sells.push_back(&f.add(limitOrder(true, "100", "10.03")));
    f.book(*sells.back());
    f.book(f.add(limitOrder(false, "100", "10.01")));
    EXPECT_EQ(alerts.records().size(), 1u);

    f.matcher().submitCancel(sells.back()->entry);
    EXPECT_EQ(alerts.records().size(), 1u);  // 1001: still above
    f.matcher().submitCancel(sells[0]->entry);
    ASSERT_EQ(alerts.records().size(), 2u);  // 1000: cleared once
    EXPECT_FALSE(alerts.records()[1].raised);
    EXPECT_EQ(alerts.records()[1].secondaryKey, "IBM.N_Sell");
    f.matcher().submitCancel(sells[1]->entry);
    EXPECT_EQ(alerts.records().size(), 2u);
    EXPECT_FALSE(f.matcher().capacityAlertRaised(true));
}

TEST(MatcherBookingTest, AFullSideRefusesWithInternalError)
{
    MatcherFixture f;
    f.open();
    for (std::size_t i = 0; i < SortingBook::MaxEntriesPerSide; ++i)
        ASSERT_EQ(f.book(f.add(limitOrder(true, "100", "10.03"))), "") << i;
    LiveOrder& extra = f.add(limitOrder(true, "100", "10.03"));
    extra.entry = reinterpret_cast<TestMatcher::EntryHandleT>(&f);
    EXPECT_EQ(f.book(extra), "Internal error");
    EXPECT_EQ(extra.entry, nullptr);
    EXPECT_EQ(textOf(extra.message(), 10827), "(absent)");
    EXPECT_TRUE(f.matcher().capacityAlertRaised(true));
    LiveOrder& buy = f.add(limitOrder(false, "100", "10.01"));
    EXPECT_EQ(f.book(buy), "");
    EXPECT_NE(buy.entry, nullptr);
}

TEST(MatcherBookingTest, ReplaceKeepsOrRenewsTheSequenceNumber)
{
    MatcherFixture f;
    f.open();
    LiveOrder& order = f.add(limitOrder(false, "500", "10.01"));
    f.book(order);
    f.book(f.add(limitOrder(true, "100", "10.05")));  // takes 1

    std::string reason;
    // Down in quantity at the same limit: keeps 0, written again.
    Order down(limitOrder(false, "300", "10.01"));
    TestMatcher::TagAccess downTags(down.message());
    ASSERT_TRUE(f.matcher().submitReplace(downTags, order.entry, reason)) << reason;
    EXPECT_EQ(sequenceOf(down.message()), 0u);
    EXPECT_EQ(textOf(down.message(), 10827), "A");
    EXPECT_EQ(order.entry->leavesQuantity(), 300u);

    // Up in quantity: the next number.
    Order up(limitOrder(false, "600", "10.01"));
    TestMatcher::TagAccess upTags(up.message());
    ASSERT_TRUE(f.matcher().submitReplace(upTags, order.entry, reason)) << reason;
    EXPECT_EQ(sequenceOf(up.message()), 2u);
    EXPECT_EQ(order.entry->leavesQuantity(), 600u);

    // Another side: refused, the entry unchanged.
    Order sell(limitOrder(true, "600", "10.01"));
    TestMatcher::TagAccess sellTags(sell.message());
    EXPECT_FALSE(f.matcher().submitReplace(sellTags, order.entry, reason));
    EXPECT_EQ(reason, "Invalid Side");
    EXPECT_FALSE(order.entry->isSell());
    EXPECT_EQ(order.entry->sequenceNumber(), 2u);

    // A request the validations refuse changes nothing.
    Order bad({{38, "0"}});
    TestMatcher::TagAccess badTags(bad.message());
    EXPECT_FALSE(f.matcher().submitReplace(badTags, order.entry, reason));
    EXPECT_EQ(reason, "Invalid OrderQty");
    EXPECT_EQ(order.entry->leavesQuantity(), 600u);
}

// What a restart reads back from the order-state service.
TEST(MatcherBookingTest, RecoveryChecksTheQuantitiesAndTheSequenceNumber)
{
    struct Case {
        const char* leaves;
        const char* sequence;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {"100.5", "41", false, "Invalid LeavesQty"},
        {"99.5", "41", false, "Invalid LeavesQty (fractional)"},
        {"100.00000005", "41", false, "Invalid LeavesQty (fractional)"},
        {"0", "41", false, "Invalid LeavesQty"},
        {nullptr, "41", false, "Invalid LeavesQty"},
        {"100", nullptr, false, "Invalid ZavoraOrderSeqNumber"},
        {"100", "41", true, ""},
    };
    for (const Case& c : cases) {
        MatcherFixture f;
        f.open();
        LiveOrder& order = f.add({{38, "100"}, {151, c.leaves}, {12461, c.sequence}});
        TestMatcher::TagAccess tags(order.message());
        std::string reason;
        EXPECT_EQ(f.matcher().recoverOrder(tags, order.entry, &order, reason), c.ok) << c.leaves;
        EXPECT_EQ(reason, c.text) << (c.leaves ? c.leaves : "(none)");
        EXPECT_EQ(f.matcher().book().size(false), c.ok ? 1u : 0u);
        if (c.ok) {
            EXPECT_EQ(order.entry->leavesQuantity(), 100u);
            EXPECT_EQ(order.entry->orderQuantity(), 100u);
            EXPECT_EQ(textOf(order.message(), 10827), "A");
        }
    }

    MatcherFixture f;
    f.open();
    LiveOrder& bad = f.add({{38, "0"}, {151, "10"}, {12461, "1"}});
    TestMatcher::TagAccess tags(bad.message());
    std::string reason;
    EXPECT_FALSE(f.matcher().recoverOrder(tags, bad.entry, &bad, reason));
    EXPECT_EQ(reason, "Invalid OrderQty");
    // Past 32 bits: refused as out of range, never converted.
    LiveOrder& huge = f.add({{38, "1e12"}, {151, "1e11"}, {12461, "1"}});
    TestMatcher::TagAccess hugeTags(huge.message());
    EXPECT_FALSE(f.matcher().recoverOrder(hugeTags, huge.entry, &huge, reason));
    EXPECT_EQ(reason, "Invalid LeavesQty");
}

// A re-booked order keeps its number; the next new order takes the one after.
TEST(MatcherBookingTest, RecoveredOrderKeepsItsSequenceAndMovesTheCounter)
{
    MatcherFixture f;
    f.open();
    for (int i = 0; i < 7; ++i) f.book(f.add(limitOrder(true, "100", "10.05")));
    LiveOrder& recovered = f.add({{38, "100"}, {151, "60"}, {12461, "41"}});
    TestMatcher::TagAccess tags(recovered.message());
    std::string reason;
    ASSERT_TRUE(f.matcher().recoverOrder(tags, recovered.entry, &recovered, reason)) << reason;
    EXPECT_EQ(recovered.entry->sequenceNumber(), 41u);
    EXPECT_EQ(recovered.entry->leavesQuantity(), 60u);
    LiveOrder& next = f.add({});
    f.book(next);
    EXPECT_EQ(sequenceOf(next.message()), 42u);
}

TEST(MatcherBookingTest, RecoveryIntoAFullSideAndTheAlert)
{
    MatcherFixture f;
    f.open();
    auto& alerts = kre::app::proc::Manager::instance();
    for (int i = 0; i < 1000; ++i) f.book(f.add({}));
    LiveOrder& r = f.add({{38, "100"}, {151, "100"}, {12461, "5000"}});
    TestMatcher::TagAccess tags(r.message());
    std::string reason;
    ASSERT_TRUE(f.matcher().recoverOrder(tags, r.entry, &r, reason));
    ASSERT_EQ(alerts.records().size(), 1u);
    EXPECT_EQ(alerts.records()[0].secondaryKey, "IBM.N_Buy");

    for (std::size_t i = 1001; i < SortingBook::MaxEntriesPerSide; ++i) f.book(f.add({}));
    LiveOrder& over = f.add({{38, "100"}, {151, "100"}, {12461, "1"}});
    TestMatcher::TagAccess overTags(over.message());
    EXPECT_FALSE(f.matcher().recoverOrder(overTags, over.entry, &over, reason));
    EXPECT_EQ(reason, "Internal error");
    EXPECT_EQ(over.entry, nullptr);
}

TEST(MatcherBookingTest, OrdersAreNamedByTheirOrderUUId)
{
    MatcherFixture f;
    LiveOrder& order = f.add({});
    QVUuid uuid;
    uuid.data[15] = 1;
    EXPECT_EQ(f.idOf(order), uuidText(uuid));
    EXPECT_EQ(f.idOf(order).size(), 24u);
    EXPECT_EQ(TestMatcher::matcherOrderIDResolver(nullptr), uuidText(QVUuid()));
    LiveOrder unnamed;
    EXPECT_EQ(f.idOf(unnamed), uuidText(QVUuid()));
}
