#ifndef KRE_ZARNRULES_CONTEXT_USADAPTER_H
#define KRE_ZARNRULES_CONTEXT_USADAPTER_H

// Copies what a symbol's context row caches (product attributes, filter
// data, the market-data quote) into its market context. Holds no state.
//
// The row is any type with:
//   product()      a buffer whose positions 0 and 1 are the lot size and the
//                  block-cross-only flag (`at<I>()`);
//   filterCache()  a cache whose store() holds, by position, short-sale
//                  restriction, restriction, restriction type (a text with
//                  data()), primary opening price, trade halt, upper band and
//                  lower band;
//   md()           a buffer giving `get<Row::AskPrice>()` and
//                  `get<Row::BidPrice>()`, each a market-data price with
//                  rawPrice() and scalingFactor().
// Reading by position keeps this layer free of the caches' attribute types.
#include <kre/zarnRules/context/ContextUS.h>

#include <cstdint>
#include <limits>

namespace kre {
namespace pool {
namespace OM {

struct USAdapter
{
  // Prices up to one dollar improve by a hundredth of a cent, others by a cent.
  static constexpr price_t SubDollarTick = price_t::literal(10);
  static constexpr price_t DollarTick = price_t::literal(1000);
  static constexpr price_t TickBoundary = price_t::literal(100000);

  static price_t tick(price_t p) noexcept { return p <= TickBoundary ? SubDollarTick : DollarTick; }

  // A market-data price at 5 decimals: the raw mantissa times 10^(5 - scaling
  // factor), truncated, for factors from 10^-9 to 10^9. The two extreme raw
  // values mean no price and give 0; so do negative prices, which no quote
  // can hold and an unsigned price cannot show, and factors off the table.
  template <typename MDPrice>
  static price_t convert(const MDPrice& price) noexcept
  {
    const std::int64_t raw = static_cast<std::int64_t>(price.rawPrice());
    if (raw == std::numeric_limits<std::int32_t>::max() || raw <= 0) // the minimum is below 0
      return price_t::zero();
    const int exponent = 5 - static_cast<int>(price.scalingFactor());
    // In whole numbers, so that an exact price is not truncated a unit low.
    const std::uint64_t magnitude = static_cast<std::uint64_t>(raw);
    if (exponent > 9)
      return price_t::zero();
    if (exponent >= 0)
      return price_t::literal(magnitude * PowersOfTen[exponent]);
    if (exponent < -9)
      return price_t::zero();
    return price_t::literal(magnitude / PowersOfTen[-exponent]);
  }

  template <typename Row>
  static void setProductAttributes(const Row& row, ContextUS& context) noexcept
  {
    context.setLotSize(static_cast<quantity_t>(row.product().template at<0>()));
    context.setIsBlockCrossOnly(row.product().template at<1>());
  }

  template <typename Row>
  static void setFilterAttributes(const Row& row, ContextUS& context) noexcept
  {
    const auto& f = row.filterCache().store();
    context.setFilterAttributes(f.template at<0>(), f.template at<1>(), f.template at<2>().data(),
                                f.template at<3>(), f.template at<4>(), f.template at<5>(), f.template at<6>());
  }

  // One form serves a writable and a read-only row.
  template <typename Row>
  static void setMarketDataAttributes(const Row& row, ContextUS& context) noexcept
  {
    const price_t ask = convert(row.md().template get<typename Row::AskPrice>());
    const price_t bid = convert(row.md().template get<typename Row::BidPrice>());
    context.setSpread(ask, bid, tick(ask), tick(bid));
  }

  // Market data last, so the quote is set after any filter change.
  template <typename Row>
  static void setAllAttributes(const Row& row, ContextUS& context) noexcept
  {
    setProductAttributes(row, context);
    setFilterAttributes(row, context);
    setMarketDataAttributes(row, context);
  }

private:
  static constexpr std::uint64_t PowersOfTen[10] = {1,      10,      100,      1000,      10000,
                                                    100000, 1000000, 10000000, 100000000, 1000000000};
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
