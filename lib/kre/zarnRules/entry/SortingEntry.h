#ifndef KRE_ZARNRULES_ENTRY_SORTINGENTRY_H
#define KRE_ZARNRULES_ENTRY_SORTINGENTRY_H

#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/entry/SortKey.h>

namespace kre {
namespace pool {
namespace OM {

// A booked entry: the order's crossing data, its owner and its book sequence.
template <typename EntryDataT>
class SortingEntry : public EntryDataT
{
public:
  SortingEntry() noexcept = default;
  SortingEntry(const EntryDataT& data, BookOrderPtr order) noexcept
    : EntryDataT(data), _order(order)
  {
  }

  BookOrderPtr order() const noexcept { return _order; }
  sequence_t sequenceNumber() const noexcept { return _sequenceNumber; }
  void setSequenceNumber(sequence_t s) noexcept { _sequenceNumber = s; }

  // Entries that reach the mid come first and rank by band before price;
  // the others rank by price before band. Ties: not peg-bound, larger order
  // quantity, earlier sequence.
  template <side_t IsSell>
  sort_key_t sortKey(const ContextCommon& context) const noexcept
  {
    const price_t cur = this->template currentPrice<IsSell>(context);
    const price_t eff = this->template effectivePrice<IsSell>(context);
    const std::uint64_t bid = context.bid().raw();

    // Smaller for the more aggressive price on both sides.
    std::uint32_t dist;
    bool reachesMid;
    if constexpr (IsSell)
    {
      dist = static_cast<std::uint32_t>(eff.raw() - bid);
      reachesMid = eff <= context.mid();
    }
    else
    {
      dist = static_cast<std::uint32_t>(bid - eff.raw() - 1);
      reachesMid = eff >= context.mid();
    }

    const std::uint64_t pegBound = cur != this->_limitPrice ? 1 : 0;
    const std::uint64_t band = this->band();
    const std::uint64_t high = reachesMid
                                 ? (band << 33) + (std::uint64_t(dist) << 1) + pegBound
                                 : (std::uint64_t(1) << 35) + (std::uint64_t(dist) << 3) + (band << 1) + pegBound;
    const std::uint64_t low =
      (std::uint64_t(static_cast<std::uint32_t>(~this->_orderQuantity)) << 32) | _sequenceNumber;
    return makeSortKey(high, low);
  }
  sort_key_t sortKey(const ContextCommon& context) const noexcept
  {
    return this->isSell() ? sortKey<true>(context) : sortKey<false>(context);
  }

private:
  BookOrderPtr _order = nullptr;
  sequence_t _sequenceNumber = 0;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
