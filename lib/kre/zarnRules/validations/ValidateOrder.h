#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATEORDER_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATEORDER_H

// Who may send an immediate-or-cancel order; side, limit, peg and quantity of
// the order; its execution instructions.
#include <kre/zarnRules/validations/Validation.h>

#include <string>

namespace kre {
namespace pool {
namespace OM {

// Only two upstream applications may send immediate-or-cancel orders.
struct ValidateApplicationUS : Validation
{
  typedef FixTagList<59, 7203> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT&, bool, std::string& reason)
  {
    if (!isIOC(msg))
      return true;
    TagValueBuffer source;
    if (text<7203>(msg, source) && (is(source, "TRVN") || is(source, "QLMX")))
      return true;
    return fail(reason, "Invalid TimeInForce");
  }
};

struct ValidateSideUS : Validation
{
  typedef FixTagList<54, 1688, 59> FixTags;

  template <typename EntryDataT>
  static bool pass(EntryDataT& entry, side_t isSell, bool isShortSell) noexcept
  {
    entry.setSide(isSell);
    entry.setIsShortSell(isShortSell);
    return true;
  }

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer side;
    if (!text<54>(msg, side) || side._size != 1)
      return fail(reason, "Invalid Side");
    switch (side._start[0])
    {
    case '1':
      return pass(entry, false, false);
    case '2':
      return pass(entry, true, false);
    case '5':
      return pass(entry, true, true);
    case '6':
      // Exempt for reason 2 only as an immediate-or-cancel order; never marked short.
      if (!fieldIs<1688>(msg, "2") || isIOC(msg))
        return pass(entry, true, false);
      return fail(reason, "Invalid ShortSaleExemptionReason");
    default:
      return fail(reason, "Invalid Side");
    }
  }
};

// From one dollar on a whole cent, below it a hundredth of a cent.
struct PriceCheckSubPennyUS
{
  static bool apply(price_t price, std::string& reason)
  {
    const price_t::value_type step = price.raw() >= 100000 ? 1000 : 10;
    if (price.raw() % step == 0)
      return true;
    return Validation::fail(reason, "Invalid Price: Too many decimal places");
  }
};

// Reads the side written by ValidateSideUS.
template <typename PriceCheckT>
struct ValidatePrice : Validation
{
  typedef FixTagList<40, 44> FixTags;

  // Scaled prices from 2^53 on are refused: there a double no longer holds
  // every unit, so the sub-penny rule cannot be judged, and further up the
  // scaled value leaves the 64 bits and meets the sides' no-limit markers.
  static constexpr double MaxScaledPrice = 9007199254740992.0;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer ordType;
    if (!text<40>(msg, ordType) || ordType._size != 1)
      return fail(reason, "Invalid OrdType");
    switch (ordType._start[0])
    {
    case '1':
      entry.setLimitPrice(entry.isSell() ? EntryDataT::NoLimitSell : EntryDataT::NoLimitBuy);
      return true;
    case '2':
    {
      const double value = number<44>(msg);
      if (!(value > 0.0) || !(value * static_cast<double>(price_t::Scale) < MaxScaledPrice))
        return fail(reason, "Invalid Price");
      const price_t price = price_t::convert(value);
      if (price == price_t::zero())
        return fail(reason, "Invalid Price");
      if (!PriceCheckT::apply(price, reason))
        return false;
      entry.setLimitPrice(price);
      return true;
    }
    default:
      return fail(reason, "Invalid OrdType");
    }
  }
};

struct ValidatePeg : Validation
{
  typedef FixTagList<15030> FixTags;

  // The peg of an accepted value for the given side; false for any other value.
  static bool parseImpl(const TagValueBuffer& value, side_t isSell, peg_t& peg) noexcept;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    if (!text<15030>(msg, value))
    {
      entry.setPeg(PegNone);
      return true;
    }
    peg_t peg = PegNone;
    if (!parseImpl(value, entry.isSell(), peg))
      return fail(reason, "Invalid TRVNPegPrice");
    entry.setPeg(peg);
    return true;
  }
};

// CheckOddLot: refuse quantities below the symbol's round lot. The second
// switch belongs to kinds of engine this system does not build.
template <bool CheckOddLot, bool Reserved>
struct ValidateQuantity : Validation
{
  static_assert(!Reserved, "only the crossing engine's form is built");

  typedef FixTagList<38> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT& context, EntryDataT& entry, bool, std::string& reason)
  {
    quantity_t quantity = 0;
    if (!wholeInt32(number<38>(msg), 1.0, quantity))
      return fail(reason, "Invalid OrderQty");
    if constexpr (CheckOddLot)
    {
      // At or above the lot passes: crosses round down to lots.
      if (context.lotSize() > 1 && quantity < context.lotSize())
        return fail(reason, "Invalid OrderQty (odd lot)");
    }
    entry.setOrderQuantity(quantity);
    entry.setLeavesQuantity(quantity);
    return true;
  }
};

// Reads the peg written by ValidatePeg: the mid-price instruction must agree.
struct ValidateExecInstUS : Validation
{
  typedef FixTagList<18, 59> FixTags;

  using Validation::isIOC;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    if (!text<18>(msg, value))
      return true;
    bool pegToMid = false;
    const char* const end = value._start + value._size;
    const char* token = value._start;
    for (;;)
    {
      const char* tokenEnd = token;
      while (tokenEnd != end && *tokenEnd != ' ')
        ++tokenEnd;
      const TagValueBuffer t{token, static_cast<std::size_t>(tokenEnd - token)};
      switch (judge(msg, t, entry.peg()))
      {
      case Accepted:
        break;
      case PegsToMid:
        pegToMid = true;
        break;
      case InconsistentPeg:
        return fail(reason, "Inconsistent pegging instructions");
      case Refused:
        return fail(reason, "Invalid ExecInst");
      }
      if (tokenEnd == end)
        break;
      token = tokenEnd + 1; // a trailing space leaves an empty last token
    }
    if (pegToMid)
      entry.setPeg(PegMid);
    return true;
  }

private:
  enum Verdict
  {
    Accepted,
    PegsToMid,
    InconsistentPeg,
    Refused
  };

  template <typename TagAccessT>
  static Verdict judge(const TagAccessT& msg, const TagValueBuffer& token, peg_t peg)
  {
    if (token._size == 0)
      return Refused;
    switch (token._start[0])
    {
    case '1': case '2': case '3': case '4': case '6':
    case 'B': case 'C': case 'E': case 'F': case 'G': case 'H': case 'I': case 'J': case 'K':
    case 'Q': case 'X': case 'Y': case 'Z':
      return token._size == 1 ? Accepted : Refused;
    case '5':
      return token._size == 1 && isIOC(msg) ? Accepted : Refused;
    case 'M':
      if (token._size != 1)
        return Refused;
      if (peg == PegNone)
        return PegsToMid;
      return peg == PegMid ? Accepted : InconsistentPeg;
    case 'U':
      return is(token, "U") || is(token, "UCR") || is(token, "UIO") ? Accepted : Refused;
    default:
      return Refused;
    }
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
