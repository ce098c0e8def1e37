// The copy of a row's caches into the market context: by position for the
// product and filter buffers, through the row's price fields for the quote.
#include <kre/zarnRules/context/USAdapter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

using namespace kre::pool::OM;

namespace {

struct Price {
    std::int32_t raw;
    std::uint8_t scaling;
    std::int32_t rawPrice() const noexcept { return raw; }
    std::uint8_t scalingFactor() const noexcept { return scaling; }
};

template <class... Ts>
struct Positional {
    std::tuple<Ts...> values;
    template <std::size_t I>
    const auto& at() const noexcept
    {
        return std::get<I>(values);
    }
};

struct Text {
    std::string s;
    const char* data() const noexcept { return s.c_str(); }
};

struct Row {
    struct AskPrice {};
    struct BidPrice {};
    struct Quote {
        Price ask{0, 5};
        Price bid{0, 5};
        template <class F>
        const Price& get() const noexcept
        {
            return std::is_same_v<F, AskPrice> ? ask : bid;
        }
    };
    struct Filter {
        Positional<bool, bool, Text, double, bool, double, double> buffer;
        const auto& store() const noexcept { return buffer; }
    };

    Positional<int, bool> productValues{{100, true}};
    Filter filter;
    Quote quote;

    const Positional<int, bool>& product() const noexcept { return productValues; }
    const Filter& filterCache() const noexcept { return filter; }
    const Quote& md() const noexcept { return quote; }
};

price_t px(std::uint64_t raw) { return price_t::literal(raw); }

} // namespace

TEST(USAdapterTest, ConvertsMarketDataPricesToFiveDecimals)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        Price in;
        std::uint64_t out;
    } const cases[] = {
        {{1001, 2}, 1001000},        // 10.01
        {{100000, 5}, 100000},       // 1.00000
        {{123456789, 8}, 123456},    // truncated, not rounded
        {{29, 1}, 290000},           // 2.9 exactly
        {{7, 0}, 700000},            // whole dollars
        {{999999999, 14}, 0},        // just below 1/100000
        {{1000000000, 14}, 1},       // 1/100000
        {{1, 15}, 0},                // off the table
        {{Max, 2}, 0},               // no price
        {{Min, 2}, 0},               // no price
        {{-1001, 2}, 0},             // no quote is negative
        {{0, 2}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(USAdapter::convert(c.in).raw(), c.out) << c.in.raw << " / " << int(c.in.scaling);
}

TEST(USAdapterTest, TickIsAHundredthOfACentUpToOneDollar)
{
    EXPECT_EQ(USAdapter::tick(px(100000)), px(10));
    EXPECT_EQ(USAdapter::tick(px(99990)), px(10));
    EXPECT_EQ(USAdapter::tick(px(100001)), px(1000));

    Row row;
    row.quote.ask = {100000, 5};
    row.quote.bid = {99990, 5};
    ContextUS c;
    USAdapter::setMarketDataAttributes(row, c);
    ContextUS expected;
    expected.setSpread(px(100000), px(99990), px(10), px(10));
    EXPECT_EQ(c.ask(), px(100000));
    EXPECT_EQ(c.bid(), px(99990));
    EXPECT_EQ(c.pegPrice(false, PegPriceImprovement), expected.pegPrice(false, PegPriceImprovement));
    EXPECT_EQ(c.pegPrice(true, PegPriceImprovement), expected.pegPrice(true, PegPriceImprovement));

    row.quote.ask = {100001, 5};
    USAdapter::setMarketDataAttributes(row, c);
    expected.setSpread(px(100001), px(99990), px(1000), px(10));
    EXPECT_EQ(c.pegPrice(false, PegPriceImprovement), expected.pegPrice(false, PegPriceImprovement));
    EXPECT_EQ(c.pegPrice(true, PegPriceImprovement), expected.pegPrice(true, PegPriceImprovement));
}

TEST(USAdapterTest, NoBidLeavesTheContextInvalid)
{
    Row row;
    row.filter.buffer.values = {false, false, Text{""}, 10.0, false, 0.0, 0.0};
    row.productValues.values = {1, false};
    row.quote.ask = {1004, 2};
    row.quote.bid = {std::numeric_limits<std::int32_t>::max(), 2};
    ContextUS c;
    c.setSuspended(false);
    USAdapter::setAllAttributes(row, c);
    EXPECT_EQ(c.bid(), px(0));
    EXPECT_FALSE(c.valid());
    row.quote.bid = {1000, 2};
    USAdapter::setAllAttributes(row, c);
    EXPECT_TRUE(c.valid());
}

TEST(USAdapterTest, ProductAndFilterAttributesByPosition)
{
    Row row;
    row.filter.buffer.values = {true, true, Text{"4"}, 12.5, true, 11.0, 9.0};
    ContextUS c;
    USAdapter::setAllAttributes(row, c);
    EXPECT_EQ(c.lotSize(), 100u);
    EXPECT_TRUE(c.isBlockCrossOnly());
    EXPECT_TRUE(c.isSSRestricted());
    EXPECT_EQ(c.restriction(), RestrictionForAll);
    EXPECT_TRUE(c.marketOpen());
    EXPECT_TRUE(c.tradeHalted());
    EXPECT_EQ(c.upperBand(), px(1100000));
    EXPECT_EQ(c.lowerBand(), px(900000));
}
