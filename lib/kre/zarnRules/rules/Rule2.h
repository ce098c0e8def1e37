#ifndef KRE_ZARNRULES_RULES_RULE2_H
#define KRE_ZARNRULES_RULES_RULE2_H

#include <kre/zarnRules/rules/PriceAdjust.h>
#include <kre/zarnRules/types/Types.h>

namespace kre {
namespace pool {
namespace OM {

// Per-pair rules: may this buy cross this sell, for how much and at what price.
// Every rule has the same shape so that the rule list expands to straight code.
// A rule marked Screen yields nothing but its verdict, from the entries' own
// fields: cheap, and where most refusals come from.

struct Rule2Quantity
{
  static constexpr const char* name() noexcept { return "Rule2Quantity"; }

  // The quantity is written even when the pair fails.
  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT& context,
                    quantity_t& crossQuantity, price_t&) noexcept
  {
    quantity_t q = b.leavesQuantity() < s.leavesQuantity() ? b.leavesQuantity() : s.leavesQuantity();
    const quantity_t lot = context.lotSize();
    if (lot > 1)
      q -= q % lot;
    crossQuantity = q;
    return q != 0 && meetsMinimum(b, q) && meetsMinimum(s, q);
  }

private:
  // An entry whose leaves fell below its minimum may still cross all of them.
  template <typename EntryT>
  static bool meetsMinimum(const EntryT& e, quantity_t q) noexcept
  {
    const quantity_t min = e.minQuantity();
    if (min == 0)
      return true;
    const quantity_t needed = e.leavesQuantity() < min ? e.leavesQuantity() : min;
    return q >= needed;
  }
};

// The mid clamped into both entries' adjusted effective prices.
template <typename BuyAdjustments, typename SellAdjustments>
struct Rule2Price
{
  static constexpr const char* name() noexcept { return "Rule2Price"; }

  // The price is written only when the pair passes.
  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT& context, quantity_t&,
                    price_t& crossPrice) noexcept
  {
    price_t bp = b.template effectivePrice<false>(context);
    BuyAdjustments::template apply<false>(context, b, bp);
    price_t sp = s.template effectivePrice<true>(context);
    SellAdjustments::template apply<true>(context, s, sp);
    if (bp < sp)
      return false;
    const price_t mid = context.mid();
    crossPrice = mid > bp ? bp : (mid > sp ? mid : sp);
    return true;
  }
};

struct Rule2SelfCross
{
  static constexpr const char* name() noexcept { return "Rule2SelfCross"; }
  static constexpr bool Screen = true;

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT&, quantity_t&, price_t&) noexcept
  {
    const bool sameTNID = (b.noSelfCrossTNID() || s.noSelfCrossTNID()) && b.tnid() == s.tnid();
    const bool sameTNLID = (b.noSelfCrossTNLID() || s.noSelfCrossTNLID()) && b.tnlid() == s.tnlid();
    return !sameTNID && !sameTNLID;
  }
};

template <typename Matrix>
struct Rule2Category
{
  static constexpr const char* name() noexcept { return "Rule2Category"; }
  static constexpr bool Screen = true;

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT&, quantity_t&, price_t&) noexcept
  {
    return Matrix()(b.category(), s.category());
  }
};

template <typename Matrix>
struct Rule2Domain
{
  static constexpr const char* name() noexcept { return "Rule2Domain"; }
  static constexpr bool Screen = true;

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT&, quantity_t&, price_t&) noexcept
  {
    return Matrix()(b.domain(), s.domain());
  }
};

struct Rule2ExecuteWith
{
  static constexpr const char* name() noexcept { return "Rule2ExecuteWith"; }
  static constexpr bool Screen = true;

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT&, quantity_t&, price_t&) noexcept
  {
    return applyHalf(b, s) && applyHalf(s, b);
  }

  // Does e accept the capacity of its contra.
  template <typename EntryT>
  static bool applyHalf(const EntryT& e, const EntryT& contra) noexcept
  {
    switch (e.executeWith())
    {
    case ExecuteWithAgencyOnly:
      return !contra.isPrincipal();
    case ExecuteWithPrincipalOnly:
      return contra.isPrincipal();
    default:
      return true;
    }
  }
};

// In a block-cross-only symbol a principal may meet an agency order only in
// size: MinShares of the smaller order, or MinNotional of it at the bid.
template <quantity_t MinShares, unsigned MinNotional>
struct Rule2BlockCrossUS
{
  static constexpr const char* name() noexcept { return "Rule2BlockCrossUS"; }
  static constexpr bool Screen = true;

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& b, const EntryT& s, const ContextT& context, quantity_t&, price_t&) noexcept
  {
    if (!context.isBlockCrossOnly() || b.isPrincipal() == s.isPrincipal())
      return true;
    const quantity_t q = b.orderQuantity() < s.orderQuantity() ? b.orderQuantity() : s.orderQuantity();
    return q >= MinShares || context.bid().asDouble() * q >= static_cast<double>(MinNotional);
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
