#ifndef KRE_ZARNRULES_CONTEXT_CONTEXTUS_H
#define KRE_ZARNRULES_CONTEXT_CONTEXTUS_H

#include <kre/zarnRules/context/ContextCommon.h>

#include <ostream>

namespace kre {
namespace pool {
namespace OM {

// True when a character of chars occurs in text; false when either is empty.
bool has(const char* chars, const char* text) noexcept;

// Market context of one US symbol: the quote plus its trading state. A new
// context is closed, halted and restricted, hence not valid for crossing.
class ContextUS : public ContextCommon
{
public:
  ContextUS() noexcept = default;

  bool marketOpen() const noexcept { return _marketOpen; }
  void setMarketOpen(bool v) noexcept { _marketOpen = v; }

  bool tradeHalted() const noexcept { return _tradeHalted; }
  void setTradeHalted(bool v) noexcept { _tradeHalted = v; }

  bool isSSRestricted() const noexcept { return _isSSRestricted; }
  void setIsSSRestricted(bool v) noexcept { _isSSRestricted = v; }

  bool isBlockCrossOnly() const noexcept { return _isBlockCrossOnly; }
  void setIsBlockCrossOnly(bool v) noexcept { _isBlockCrossOnly = v; }

  restriction_t restriction() const noexcept { return _restriction; }
  void setRestriction(restriction_t v) noexcept { _restriction = v; }

  // 0 means no band.
  price_t upperBand() const noexcept { return _upperBand; }
  price_t lowerBand() const noexcept { return _lowerBand; }
  void setUpperLowerBands(price_t upper, price_t lower) noexcept
  {
    _upperBand = upper;
    _lowerBand = lower;
  }

  void setFilterAttributes(bool isSSRestricted, bool isRestricted, const char* restrictionType,
                           double primaryOpeningPrice, bool tradeHalt, double upperBand,
                           double lowerBand) noexcept;

  // Every failing condition is evaluated (and, with Log, written), not just the first.
  template <bool Log>
  bool valid(std::ostream& reasons) const
  {
    bool ok = true;
    check<Log>(ok, !_suspended, reasons, "Book suspended. ");
    check<Log>(ok, _marketOpen, reasons, "Market not open. ");
    check<Log>(ok, !_tradeHalted, reasons, "Trade halted. ");
    check<Log>(ok, _ask >= _bid, reasons, "Market crossed. ");
    check<Log>(ok, _bid > price_t::zero(), reasons, "No spread. ");
    check<Log>(ok, _upperBand >= _lowerBand, reasons, "Price bands crossed. ");
    return ok;
  }
  bool valid() const noexcept
  {
    return !_suspended && _marketOpen && !_tradeHalted && _ask >= _bid &&
           _bid > price_t::zero() && _upperBand >= _lowerBand;
  }

  // Mid and peg rows follow from ask and bid, so they are not compared.
  bool operator==(const ContextUS& other) const noexcept
  {
    return ContextCommon::operator==(other) && _marketOpen == other._marketOpen &&
           _tradeHalted == other._tradeHalted && _isSSRestricted == other._isSSRestricted &&
           _isBlockCrossOnly == other._isBlockCrossOnly && _restriction == other._restriction &&
           _upperBand == other._upperBand && _lowerBand == other._lowerBand;
  }
  bool operator!=(const ContextUS& other) const noexcept { return !(*this == other); }

  // Eleven labelled lines, then the reasons when the context cannot cross.
  void log(std::ostream& out) const;

private:
  template <bool Log>
  static void check(bool& ok, bool condition, std::ostream& reasons, const char* reason)
  {
    if (!condition)
    {
      ok = false;
      if constexpr (Log)
        reasons << reason;
    }
  }

  bool _marketOpen = false;
  bool _tradeHalted = true;
  bool _isSSRestricted = true;
  bool _isBlockCrossOnly = true;
  restriction_t _restriction = RestrictionForAll;
  price_t _upperBand;
  price_t _lowerBand;
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
