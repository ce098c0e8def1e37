#ifndef KRE_ZARNRULES_ENTRY_ENTRYDATACOMMON_H
#define KRE_ZARNRULES_ENTRY_ENTRYDATACOMMON_H

#include <kre/zarnRules/context/ContextCommon.h>
#include <kre/zarnRules/types/Types.h>

#include <cstddef>

namespace kre {
namespace pool {
namespace OM {

class Table;

// Crossing data of one order. Everything that is not a quantity, price or id
// lives in one 32-bit flag word; bits from BitPosMaxCommon on belong to the
// market-specific record.
class EntryDataCommon
{
public:
  static constexpr std::size_t BitPosNoSelfCrossTNID = 0;
  static constexpr std::size_t BitPosNoSelfCrossTNLID = 1;
  static constexpr std::size_t BitPosSide = 2;
  static constexpr std::size_t BitPosCategory = 3;
  static constexpr std::size_t BitMaskCategory = 7;
  static constexpr std::size_t BitPosBand = 6;
  static constexpr std::size_t BitMaskBand = 7;
  static constexpr std::size_t BitPosExecuteWith = 9;
  static constexpr std::size_t BitMaskExecuteWith = 3;
  static constexpr std::size_t BitPosIsPrincipal = 11;
  static constexpr std::size_t BitPosMaxCommon = 12;

  static constexpr price_t NoLimitBuy = price_t::literal(~price_t::value_type(0));
  static constexpr price_t NoLimitSell = price_t::zero();

  // Plain fields.
  quantity_t orderQuantity() const noexcept { return _orderQuantity; }
  void setOrderQuantity(quantity_t q) noexcept { _orderQuantity = q; }
  quantity_t leavesQuantity() const noexcept { return _leavesQuantity; }
  void setLeavesQuantity(quantity_t q) noexcept { _leavesQuantity = q; }
  void substractQuantity(quantity_t q) noexcept { _leavesQuantity -= q; }
  price_t limitPrice() const noexcept { return _limitPrice; }
  void setLimitPrice(price_t p) noexcept { _limitPrice = p; }
  peg_t peg() const noexcept { return _peg; }
  void setPeg(peg_t p) noexcept { _peg = p; }
  client_t tnid() const noexcept { return _tnid; }
  void setTNID(client_t id) noexcept { _tnid = id; }
  client_t tnlid() const noexcept { return _tnlid; }
  void setTNLID(client_t id) noexcept { _tnlid = id; }
  quantity_t minQuantity() const noexcept { return _minQuantity; }
  void setMinQuantity(quantity_t q) noexcept { _minQuantity = q; }
  flags_t flags() const noexcept { return _flags; }

  // Generic flag access.
  bool fromFlags(std::size_t pos) const noexcept { return ((_flags >> pos) & 1u) != 0; }
  template <typename T = flags_t>
  T fromFlags(std::size_t pos, std::size_t mask) const noexcept
  {
    return static_cast<T>((_flags >> pos) & mask);
  }
  void setFlags(std::size_t pos, bool value) noexcept
  {
    _flags = (_flags & ~(flags_t(1) << pos)) | (flags_t(value) << pos);
  }
  void setFlags(std::size_t pos, std::size_t mask, flags_t value) noexcept
  {
    _flags &= ~static_cast<flags_t>(mask << pos);
    _flags |= value << pos;
  }

  // Named flags.
  bool noSelfCrossTNID() const noexcept { return fromFlags(BitPosNoSelfCrossTNID); }
  void setNoSelfCrossTNID(bool v) noexcept { setFlags(BitPosNoSelfCrossTNID, v); }
  bool noSelfCrossTNLID() const noexcept { return fromFlags(BitPosNoSelfCrossTNLID); }
  void setNoSelfCrossTNLID(bool v) noexcept { setFlags(BitPosNoSelfCrossTNLID, v); }
  side_t side() const noexcept { return fromFlags(BitPosSide); }
  void setSide(side_t isSell) noexcept { setFlags(BitPosSide, isSell); }
  bool isSell() const noexcept { return side(); }
  bool isBuy() const noexcept { return !side(); }
  category_t category() const noexcept { return fromFlags<category_t>(BitPosCategory, BitMaskCategory); }
  void setCategory(category_t c) noexcept { setFlags(BitPosCategory, BitMaskCategory, c); }
  band_t band() const noexcept { return fromFlags<band_t>(BitPosBand, BitMaskBand); }
  void setBand(band_t b) noexcept { setFlags(BitPosBand, BitMaskBand, b); }
  execute_with_t executeWith() const noexcept
  {
    return fromFlags<execute_with_t>(BitPosExecuteWith, BitMaskExecuteWith);
  }
  void setExecuteWith(execute_with_t e) noexcept { setFlags(BitPosExecuteWith, BitMaskExecuteWith, e); }
  bool isPrincipal() const noexcept { return fromFlags(BitPosIsPrincipal); }
  void setIsPrincipal(bool v) noexcept { setFlags(BitPosIsPrincipal, v); }

  // Limit bounded by the peg reference of the entry's side; PegNone keeps the
  // limit (so an unpegged market order keeps its extreme).
  template <side_t IsSell>
  price_t currentPrice(const ContextCommon& context) const noexcept
  {
    if (_peg == PegNone)
      return _limitPrice;
    const price_t peg = context.pegPrice<IsSell>(_peg);
    if constexpr (IsSell)
      return _limitPrice > peg ? _limitPrice : peg;
    else
      return _limitPrice < peg ? _limitPrice : peg;
  }
  price_t currentPrice(const ContextCommon& context) const noexcept
  {
    return isSell() ? currentPrice<true>(context) : currentPrice<false>(context);
  }

  // Current price brought into the market: a buy pays at most the ask, a sell
  // gets at least the bid.
  template <side_t IsSell>
  price_t effectivePrice(const ContextCommon& context) const noexcept
  {
    const price_t cur = currentPrice<IsSell>(context);
    if constexpr (IsSell)
      return cur > context.bid() ? cur : context.bid();
    else
      return cur < context.ask() ? cur : context.ask();
  }
  price_t effectivePrice(const ContextCommon& context) const noexcept
  {
    return isSell() ? effectivePrice<true>(context) : effectivePrice<false>(context);
  }

  // The common columns of the book print-out, one cell each, into the table's current row.
  void log(const ContextCommon& context, Table& table) const;

protected:
  quantity_t _orderQuantity = 0;
  quantity_t _leavesQuantity = 0;
  price_t _limitPrice;
  peg_t _peg = PegNone;
  client_t _tnid = 0;
  client_t _tnlid = 0;
  quantity_t _minQuantity = 0;
  flags_t _flags = 0;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
