#ifndef KRE_ZARNRULES_CONTEXT_CONTEXTCOMMON_H
#define KRE_ZARNRULES_CONTEXT_CONTEXTCOMMON_H

#include <kre/zarnRules/types/Types.h>

#include <ostream>

namespace kre {
namespace pool {
namespace OM {

// Quote, lot size and peg reference prices of one symbol. A plain value
// record: the book copies it at every round.
class ContextCommon
{
public:
  ContextCommon() noexcept
  {
    setSpread(price_t::zero(), price_t::zero(), price_t::zero(), price_t::zero());
  }

  price_t ask() const noexcept { return _ask; }
  price_t bid() const noexcept { return _bid; }
  price_t mid() const noexcept { return _mid; }

  quantity_t lotSize() const noexcept { return _lotSize; }
  void setLotSize(quantity_t lotSize) noexcept { _lotSize = lotSize; }

  bool suspended() const noexcept { return _suspended; }
  void setSuspended(bool suspended) noexcept { _suspended = suspended; }

  // Row 0 holds the buy references, row 1 the sell references.
  price_t pegPrice(side_t isSell, peg_t peg) const noexcept { return _pegPrice[isSell][peg]; }
  template <side_t IsSell>
  price_t pegPrice(peg_t peg) const noexcept { return _pegPrice[IsSell][peg]; }

  bool isMarketLocked() const noexcept { return _ask == _bid; }

  // Computed once per quote so that keys and rules read a peg by index.
  void setSpread(price_t ask, price_t bid, price_t buyTick, price_t sellTick) noexcept
  {
    _ask = ask;
    _bid = bid;
    _mid = price_t::literal((ask.raw() + bid.raw()) >> 1);

    const price_t spread = ask - bid;
    price_t* buy = _pegPrice[0];
    price_t* sell = _pegPrice[1];

    buy[PegNone] = price_t::literal(~price_t::value_type(0));
    buy[PegFar] = ask;
    buy[PegPriceImprovement] = spread > buyTick ? ask - buyTick
                                                : ask - price_t::literal(buyTick.raw() >> 1);
    buy[PegMid] = _mid;
    buy[PegNear] = bid;

    sell[PegNone] = price_t::zero();
    sell[PegFar] = bid;
    sell[PegPriceImprovement] = spread > sellTick ? bid + sellTick
                                                  : bid + price_t::literal(sellTick.raw() >> 1);
    sell[PegMid] = _mid;
    sell[PegNear] = ask;
  }

  template <bool Log>
  bool valid(std::ostream& reasons) const
  {
    if (_suspended)
    {
      if constexpr (Log)
        reasons << "Book suspended. ";
      return false;
    }
    return true;
  }
  bool valid() const noexcept { return !_suspended; }

  bool operator==(const ContextCommon& other) const noexcept
  {
    return _ask == other._ask && _bid == other._bid && _lotSize == other._lotSize &&
           _suspended == other._suspended;
  }
  bool operator!=(const ContextCommon& other) const noexcept { return !(*this == other); }

protected:
  price_t _ask;
  price_t _bid;
  quantity_t _lotSize = 1;
  bool _suspended = true;
  price_t _mid;
  price_t _pegPrice[2][PegSize];
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
