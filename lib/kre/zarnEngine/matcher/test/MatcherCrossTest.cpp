// Crossing rounds through the matcher's entry points, their pairs handed to
// a recorder as the order manager would get them, and the round log each
// log mode writes.
#include "MatcherTestUtil.h"

#include <app/filter/DataEvent.h>
#include <product/ProductChangeEvent.h>

#include <gtest/gtest.h>

#include <limits>

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

namespace {

const MatcherLogMode NoEvents(MatcherLogModeTrait::LogNoEvents);
const MatcherLogMode ExceptMD(MatcherLogModeTrait::LogAllEventsExceptMD);
const MatcherLogMode AllEvents(MatcherLogModeTrait::LogAllEvents);

constexpr std::int32_t NoPrice = std::numeric_limits<std::int32_t>::max();

// The new-order road's part in the matcher: book, cross at once, hand on.
void submit(MatcherFixture& f, LiveOrder& order, const char* reason = "new order")
{
    ASSERT_EQ(f.book(order), "");
    CrossPair* begin = nullptr;
    CrossPair* end = nullptr;
    f.matcher().submitMatchTrigger(begin, end, order.entry, reason);
    f.handOff.processCrossPairs(begin, end);
}

std::vector<std::string> infoRecords(const QVScopedLogCapture& capture)
{
    std::vector<std::string> out;
    for (const QVLogRecord& r : capture.records())
        if (r.priority == QVLog::Info) out.push_back(r.text);
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string pairLine(MatcherFixture& f, LiveOrder& buy, LiveOrder& sell, const char* rest)
{
    return f.idOf(buy) + " vs " + f.idOf(sell) + ": " + rest + "\n";
}

kre::app::filter::DataEvent filterEvent() { return kre::app::filter::DataEvent("IBM.N", {}, {}, nullptr); }

} // namespace

// A buy of 500 against sells of 200, 200 and 300 that rank in that order
// (the better price first): fills of 200, 200 and 100 at the mid, and the
// third sell rests with 200. Logged and quiet rounds make the same pairs.
TEST(MatcherCrossTest, NewBuyAgainstThreeRestingSells)
{
    for (const MatcherLogMode& mode : {NoEvents, AllEvents}) {
        MatcherFixture f(mode);
        f.open();  // 10.04 / 10.00, mid 10.02
        LiveOrder& s1 = f.add(limitOrder(true, "200", "10.00"));
        LiveOrder& s2 = f.add(limitOrder(true, "200", "10.01"));
        LiveOrder& s3 = f.add(limitOrder(true, "300", "10.02"));
        LiveOrder& buy = f.add(limitOrder(false, "500", "10.04"));
        submit(f, s3);
        submit(f, s1);
        submit(f, s2);
        ASSERT_TRUE(f.handOff.fills.empty());

        QVScopedLogCapture capture;
        submit(f, buy);
        const std::vector<Recorder::Fill> expected = {
            {&buy, &s1, 200, 1002000}, {&buy, &s2, 200, 1002000}, {&buy, &s3, 100, 1002000}};
        EXPECT_EQ(f.handOff.fills, expected) << mode.asString();
        ASSERT_NE(s3.entry, nullptr);
        EXPECT_EQ(s3.entry->leavesQuantity(), 200u);
        EXPECT_EQ(f.matcher().book().size(true), 1u);
        EXPECT_EQ(f.matcher().book().size(false), 0u);

        const auto records = infoRecords(capture);
        if (mode == MatcherLogModeTrait::LogNoEvents) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(startsWith(records[0], "\nMatching IBM.N because of new order:\n\nAsk:")) << records[0];
        const std::string tail = "Context not changed. Match one-to-many:\n\n" +
                                 pairLine(f, buy, s1, "200 @ 10.02000") + pairLine(f, buy, s2, "200 @ 10.02000") +
                                 pairLine(f, buy, s3, "100 @ 10.02000") + "\n";
        EXPECT_TRUE(endsWith(records[0], tail)) << records[0];
    }
}

// A quote that moved since the book's last round: the new order's round is
// many-to-many and crosses two resting orders neither of which is new.
TEST(MatcherCrossTest, AMovedQuoteCrossesTheWholeBook)
{
    MatcherFixture f(AllEvents);
    f.open(1004000, NoPrice);  // no bid: nothing crosses
    LiveOrder& buy = f.add(limitOrder(false, "100", "10.03"));
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.01"));
    submit(f, buy);
    submit(f, sell);
    ASSERT_TRUE(f.handOff.fills.empty());

    f.setQuote(1004000, 1000000);
    LiveOrder& farSell = f.add(limitOrder(true, "100", "10.50"));
    QVScopedLogCapture capture;
    submit(f, farSell);
    EXPECT_EQ(f.handOff.fills, (std::vector<Recorder::Fill>{{&buy, &sell, 100, 1002000}}));
    const auto records = infoRecords(capture);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("Context changed. Match many-to-many:\n\n" + pairLine(f, buy, sell, "100 @ 10.02000")),
              std::string::npos)
        << records[0];
}

// A refused snapshot runs no round: the previous quote would cross at a
// stale midpoint. The manager logs the refusal; the order stays booked.
TEST(MatcherCrossTest, ARefusedSnapshotRunsNoRound)
{
    MatcherFixture f(AllEvents);
    f.open();
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.01"));
    submit(f, sell);
    ASSERT_TRUE(marketData().unsubscribe(f.subscription));

    LiveOrder& buy = f.add(limitOrder(false, "100", "10.03"));
    QVScopedLogCapture capture;
    ASSERT_EQ(f.book(buy), "");
    CrossPair* begin = reinterpret_cast<CrossPair*>(&f);
    CrossPair* end = nullptr;
    f.matcher().submitMatchTrigger(begin, end, buy.entry, "new order");
    EXPECT_EQ(begin, end);
    f.handOff.processCrossPairs(begin, end);
    EXPECT_TRUE(f.handOff.fills.empty());
    EXPECT_EQ(buy.entry->leavesQuantity(), 100u);
    EXPECT_EQ(sell.entry->leavesQuantity(), 100u);

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, QVLog::Error);
    EXPECT_TRUE(startsWith(records[0].text, "Unable to snap symbol 'IBM.N'. Return Code: ")) << records[0].text;
}

TEST(MatcherCrossTest, ASuspendedBookMakesNoPairs)
{
    MatcherFixture f(AllEvents);
    f.open();
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.01"));
    submit(f, sell);
    f.matcher().context().setSuspended(true);
    EXPECT_FALSE(f.matcher().valid());

    QVScopedLogCapture capture;
    submit(f, f.add(limitOrder(false, "100", "10.03")));
    EXPECT_TRUE(f.handOff.fills.empty());
    const auto records = infoRecords(capture);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(startsWith(records[0], "\nMatching IBM.N because of new order:\n\n"));
    EXPECT_TRUE(endsWith(records[0], "Context not valid for crossing, done.\n\n")) << records[0];
}

TEST(MatcherCrossTest, ANullReasonIsLeftOut)
{
    MatcherFixture f(AllEvents);
    f.open();
    QVScopedLogCapture capture;
    submit(f, f.add({}), nullptr);
    const auto records = infoRecords(capture);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(startsWith(records[0], "\nMatching IBM.N because of :\n\nAsk:")) << records[0];
}

// A round that brings a side back to 1000 entries clears its alert in its
// own post-match step, before the pairs are handed on.
TEST(MatcherCrossTest, ARoundThatExhaustsEntriesClearsTheBookSizeAlert)
{
    MatcherFixture f;
    f.open();
    auto& alerts = kre::app::proc::Manager::instance();
    for (int i = 0; i < 1001; ++i) submit(f, f.add(limitOrder(true, "100", "10.01")));
    ASSERT_EQ(alerts.records().size(), 1u);

    // Booking the buy leaves the sell side as it was; its round exhausts one sell.
    LiveOrder& buy = f.add(limitOrder(false, "100", "10.03"));
    ASSERT_EQ(f.book(buy), "");
    CrossPair* begin = nullptr;
    CrossPair* end = nullptr;
    f.matcher().submitMatchTrigger(begin, end, buy.entry, "new order");
    ASSERT_EQ(end - begin, 1);
    ASSERT_EQ(alerts.records().size(), 2u);
    EXPECT_FALSE(alerts.records()[1].raised);
    EXPECT_EQ(alerts.records()[1].secondaryKey, "IBM.N_Sell");

    // A round that exhausts none leaves the state alone.
    for (int i = 0; i < 2; ++i) submit(f, f.add(limitOrder(true, "100", "10.01")));
    ASSERT_EQ(alerts.records().size(), 3u);
    submit(f, f.add(limitOrder(false, "100", "9.00")));
    EXPECT_EQ(alerts.records().size(), 3u);
    EXPECT_TRUE(f.matcher().capacityAlertRaised(true));
}

// What each log mode writes for a market-data round, with and without pairs.
TEST(MatcherCrossTest, MarketDataRoundsByLogMode)
{
    for (const MatcherLogMode& mode : {NoEvents, ExceptMD, AllEvents}) {
        MatcherFixture f(mode);
        f.open(1004000, NoPrice);
        LiveOrder& buy = f.add(limitOrder(false, "200", "10.05"));
        submit(f, buy);
        submit(f, f.add(limitOrder(true, "100", "10.00")));
        submit(f, f.add(limitOrder(true, "100", "10.00")));

        kre::md::UpdateEvent event(f.row.get());
        ASSERT_TRUE(event.markOnQueue());
        f.setQuote(1004000, 1000000);
        QVScopedLogCapture capture;
        CrossPair* begin = nullptr;
        CrossPair* end = nullptr;
        f.matcher().handleMDEvent(event, begin, end);
        EXPECT_FALSE(event.isOnQueue());
        f.handOff.processCrossPairs(begin, end);
        EXPECT_EQ(f.handOff.fills.size(), 2u) << mode.asString();
        const auto withPairs = infoRecords(capture);

        capture.clear();
        f.matcher().handleMDEvent(event, begin, end);
        EXPECT_EQ(begin, end);
        const auto withoutPairs = infoRecords(capture);

        if (mode == MatcherLogModeTrait::LogNoEvents) {
            EXPECT_TRUE(withPairs.empty());
            EXPECT_TRUE(withoutPairs.empty());
        } else if (mode == MatcherLogModeTrait::LogAllEventsExceptMD) {
            ASSERT_EQ(withPairs.size(), 1u);
            std::ostringstream context;
            f.matcher().context().log(context);
            EXPECT_EQ(withPairs[0], "\nMatching IBM.N because of MD update:\n\n" + context.str() +
                                        "\n\n2 cross pair(s). More details not available.\n\n");
            EXPECT_TRUE(withoutPairs.empty());
        } else {
            ASSERT_EQ(withPairs.size(), 1u);
            EXPECT_NE(withPairs[0].find("Match many-to-many:\n\n"), std::string::npos);
            ASSERT_EQ(withoutPairs.size(), 1u);
            EXPECT_TRUE(startsWith(withoutPairs[0], "\nMatching IBM.N because of MD update:\n\nAsk:"));
            EXPECT_TRUE(endsWith(withoutPairs[0], "Context not changed, done.\n\n")) << withoutPairs[0];
        }
    }
}

// Product and filter rounds write the full record under both logging modes,
// also without pairs.
TEST(MatcherCrossTest, ProductAndFilterRoundsAreLoggedExceptUnderNoEvents)
{
    for (const MatcherLogMode& mode : {NoEvents, ExceptMD, AllEvents}) {
        MatcherFixture f(mode);
        f.open();
        QVScopedLogCapture capture;
        CrossPair* begin = nullptr;
        CrossPair* end = nullptr;
        f.row->product().at<0>() = 100;
        f.matcher().handleProductChangeEvent(
            kre::product::ProductChangeEvent(f.row->productPtr(), f.row->productPtr(), kre::product::Manager::UPDATE),
            begin, end);
        EXPECT_EQ(f.matcher().context().lotSize(), 100u);
        f.row->filterCache().buffer.at<4>() = true;
        f.matcher().handleFilterEvent(filterEvent(), begin, end);
        EXPECT_TRUE(f.matcher().context().tradeHalted());
        const auto records = infoRecords(capture);
        if (mode == MatcherLogModeTrait::LogNoEvents) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 2u) << mode.asString();
        EXPECT_TRUE(startsWith(records[0], "\nMatching IBM.N because of product update:\n\n"));
        // The lot size changed: the whole book, which holds nothing.
        EXPECT_TRUE(endsWith(records[0], "No entries.\n\nMatch many-to-many:\n\n\n")) << records[0];
        EXPECT_TRUE(startsWith(records[1], "\nMatching IBM.N because of filter update:\n\n"));
        EXPECT_TRUE(endsWith(records[1], "Context not valid for crossing, done.\n\n")) << records[1];
    }
}

// "trigger_cross" under LogNoEvents: no record, the round log in the reply,
// and the round runs although the context has not changed.
TEST(MatcherCrossTest, TriggerCrossWritesTheRoundIntoTheReply)
{
    MatcherFixture f(NoEvents);
    f.open();
    LiveOrder& buy = f.add(limitOrder(false, "100", "10.03"));
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.01"));
    // Booked without their own rounds; the book's last round saw this quote.
    CrossPair* begin = nullptr;
    CrossPair* end = nullptr;
    f.matcher().submitUnlockBook(begin, end, "mkt_state_resume", nullptr);
    ASSERT_EQ(f.book(buy), "");
    ASSERT_EQ(f.book(sell), "");
    f.matcher().submitUnlockBook(begin, end, "mkt_state_resume", nullptr);
    EXPECT_EQ(begin, end);  // unchanged context, no force

    QVScopedLogCapture capture;
    TestMatcher::LogStream reply;
    f.matcher().submitUnlockBook(begin, end, "trigger_cross admin", &reply);
    f.handOff.processCrossPairs(begin, end);
    EXPECT_EQ(f.handOff.fills, (std::vector<Recorder::Fill>{{&buy, &sell, 100, 1002000}}));
    EXPECT_TRUE(infoRecords(capture).empty());
    const std::string text = reply.asString();
    // The reason and the number of crosses first, then the round itself.
    EXPECT_TRUE(startsWith(text, "Matching ")) << text;
    EXPECT_NE(text.find(" because of trigger_cross admin, 1 cross pair(s):\n\nAsk:"), std::string::npos) << text;
    EXPECT_TRUE(endsWith(text, "Match many-to-many:\n\n" + pairLine(f, buy, sell, "100 @ 10.02000"))) << text;
}

TEST(MatcherCrossTest, ANewMatcherIsValidButCannotCrossBeforeItsData)
{
    MatcherFixture f;
    EXPECT_TRUE(f.matcher().valid());
    f.setQuote(1004000, 1000000);
    kre::md::UpdateEvent event(f.row.get());
    CrossPair* begin = nullptr;
    CrossPair* end = nullptr;
    f.matcher().handleMDEvent(event, begin, end);
    EXPECT_EQ(begin, end);
    EXPECT_FALSE(f.matcher().context().marketOpen());
    EXPECT_TRUE(f.matcher().context().tradeHalted());
    EXPECT_EQ(f.matcher().context().bid().raw(), 1000000u);
}

TEST(MatcherCrossTest, LogBookShowsTheWholeBook)
{
    MatcherFixture f;
    f.open();
    LiveOrder& sell = f.add(limitOrder(true, "100", "10.05"));
    f.book(sell);
    std::ostringstream out;
    f.matcher().logBook(out);
    EXPECT_TRUE(startsWith(out.str(), "Ask:"));
    EXPECT_NE(out.str().find(f.idOf(sell)), std::string::npos);
}
