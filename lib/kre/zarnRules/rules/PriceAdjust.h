#ifndef KRE_ZARNRULES_RULES_PRICEADJUST_H
#define KRE_ZARNRULES_RULES_PRICEADJUST_H

#include <kre/zarnRules/types/Types.h>

namespace kre {
namespace pool {
namespace OM {

// Carries one entry's effective price through a list of adjustments.
template <side_t IsSell, typename EntryT, typename ContextT>
struct PriceAdjustApplicator
{
  const EntryT& _entry;
  const ContextT& _context;
  price_t& _effectivePrice;

  template <typename Adjustment>
  void apply() const noexcept
  {
    Adjustment::template adjustedEffectivePrice<IsSell>(_context, _entry, _effectivePrice);
  }
};

// Adjustments applied in list order, each to the result of the previous one.
template <typename... Adjustments>
struct PriceAdjustList
{
  template <side_t IsSell, typename ContextT, typename EntryT>
  static void apply(const ContextT& context, const EntryT& entry, price_t& price) noexcept
  {
    const PriceAdjustApplicator<IsSell, EntryT, ContextT> applicator{entry, context, price};
    (applicator.template apply<Adjustments>(), ...);
  }
};

// Keeps both sides inside the symbol's price bands; no bands when the upper is 0.
struct PriceAdjustLimitUpLimitDownUS
{
  template <side_t IsSell, typename ContextT, typename EntryT>
  static void adjustedEffectivePrice(const ContextT& context, const EntryT&, price_t& price) noexcept
  {
    if (context.upperBand() == price_t::zero())
      return;
    if constexpr (IsSell)
    {
      if (price < context.lowerBand())
        price = context.lowerBand();
    }
    else
    {
      if (price > context.upperBand())
        price = context.upperBand();
    }
  }
};

// Under the short-sale restriction a short sale must sell above the bid:
// at least one hundredth of a cent over it.
struct PriceAdjustShortSellUS
{
  template <side_t IsSell, typename ContextT, typename EntryT>
  static void adjustedEffectivePrice(const ContextT& context, const EntryT& entry, price_t& price) noexcept
  {
    if constexpr (IsSell)
    {
      if (context.isSSRestricted() && entry.isShortSell())
      {
        const price_t floor = context.bid() + price_t::literal(10);
        if (price < floor)
          price = floor;
      }
    }
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
