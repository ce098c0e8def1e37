#ifndef KRE_ZARNRULES_VALIDATIONS_VALIDATECAPACITY_H
#define KRE_ZARNRULES_VALIDATIONS_VALIDATECAPACITY_H

// Crossing category and principal mark from the capacity fields; domain and
// band; self-cross ids; locked-market, minimum-quantity, execute-with and
// restricted-symbol settings; corporate buybacks.
#include <kre/zarnRules/validations/Validation.h>

#include <kre/zarnRules/types/Rule80AClass.h>

#include <bit>
#include <cstdint>
#include <string>

namespace kre {
namespace pool {
namespace OM {

struct ValidateCategory : Validation
{
  typedef FixTagList<47, 7558, 11981, 81, 10724, 10725, 7536> FixTags;

  // The principal mark goes with the two principal categories only.
  template <typename EntryDataT>
  static bool pass(EntryDataT& entry, category_t category) noexcept
  {
    entry.setCategory(category);
    entry.setIsPrincipal(category == CategoryRelatedEntityProprietary || category == CategoryPrincipal);
    return true;
  }

  template <typename EntryDataT>
  static bool checkAffiliates(EntryDataT& entry, std::string& reason, bool isAgency)
  {
    return isAgency ? pass(entry, CategoryAffiliates) : fail(reason, "Invalid Rule80A for affiliate order");
  }

  template <typename EntryDataT>
  static bool checkSoftDollar(EntryDataT& entry, std::string& reason, bool isAgency)
  {
    return isAgency ? pass(entry, CategorySoftDollar) : fail(reason, "Invalid Rule80A for soft dollar order");
  }

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer rule80A;
    if (!text<47>(msg, rule80A) || rule80A._size != 1)
      return fail(reason, "Invalid Rule80A");
    const ZVFixRule80ATraits::Enum kind = rule80AClass(static_cast<unsigned char>(rule80A._start[0]));
    if (kind == ZVFixRule80ATraits::Invalid)
      return fail(reason, "Invalid Rule80A");
    const bool isAgency = kind == ZVFixRule80ATraits::Agency;

    if (fieldIs<7558>(msg, "Y"))
      return checkAffiliates(entry, reason, isAgency);

    TagValueBuffer value;
    bool readProcessCode = true;
    if (text<11981>(msg, value))
    {
      if (is(value, "1") || is(value, "2"))
        return checkSoftDollar(entry, reason, isAgency);
      if (!is(value, "3"))
        return fail(reason, "Invalid CommMgmtClExecutionPref");
      readProcessCode = false;
    }
    if (readProcessCode && fieldIs<81>(msg, "1"))
      return checkSoftDollar(entry, reason, isAgency);

    if (text<10724>(msg, value))
    {
      if (is(value, "1"))
        return checkAffiliates(entry, reason, isAgency);
      if (is(value, "2"))
      {
        TagValueBuffer handling;
        if (!text<10725>(msg, handling) || handling._size != 1)
          return fail(reason, "Invalid HandlingCapacity");
        if (is(handling, "0"))
          return pass(entry, CategoryRelatedEntityCustomerFacilitation);
        if (is(handling, "1"))
          return pass(entry, CategoryRelatedEntityProprietary);
        return fail(reason, "Invalid HandlingCapacity");
      }
      if (!is(value, "0"))
        return fail(reason, "Invalid OrderSubCapacity");
    }

    if (fieldIs<7536>(msg, "R"))
      return pass(entry, CategoryRetail);
    return pass(entry, isAgency ? CategoryAgency : CategoryPrincipal);
  }
};

// Reads the category written by ValidateCategory.
struct ValidateBandUS : Validation
{
  typedef FixTagList<11973> FixTags;

  static band_t band(category_t category, domain_t domain) noexcept
  {
    switch (category)
    {
    case CategoryRelatedEntityCustomerFacilitation:
      return 1;
    case CategoryRelatedEntityProprietary:
    case CategoryPrincipal:
      return 2;
    case CategoryAgency:
    case CategoryAffiliates:
    case CategorySoftDollar:
    case CategoryRetail:
      return domain == DomainProfessionalTrader ? 2 : 0;
    default:
      return 0;
    }
  }

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    domain_t domain = DomainDefault;
    TagValueBuffer value;
    if (text<11973>(msg, value) && !is(value, "E"))
    {
      if (is(value, "PT"))
        domain = DomainProfessionalTrader;
      else if (is(value, "NoPT"))
        domain = DomainNoProfessionalTraderCross;
      else
        return fail(reason, "Invalid ZavoraDomain");
    }
    entry.setDomain(domain);
    entry.setBand(band(entry.category(), domain));
    return true;
  }
};

struct ValidateSelfCross : Validation
{
  typedef FixTagList<10321, 10197, 10705> FixTags;

  // Leading zeros skipped, then at most nine decimal digits (none gives 0).
  static bool parseClientID(const char* text, std::size_t length, client_t& id) noexcept
  {
    std::size_t i = 0;
    while (i < length && text[i] == '0')
      ++i;
    if (length - i > 9)
      return false;
    client_t value = 0;
    for (; i < length; ++i)
    {
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned('0');
      if (digit > 9)
        return false;
      value = value * 10 + digit;
    }
    id = value;
    return true;
  }

  // parseClientID of a group's value, whose 8 bytes from any of its own
  // are readable: the leading zeros among the first eight found at once,
  // up to eight digits after them read as one word.
  [[gnu::flatten]] static bool parseHeldClientID(const char* text, std::size_t length, client_t& id) noexcept
  {
    if (length == 0 || length > 16)
      return parseClientID(text, length, id);
    std::uint64_t w;
    std::memcpy(&w, text, sizeof w);
    w ^= 0x3030303030303030;
    // The bytes are in text order from the lowest up on a little-endian
    // machine only.
    static_assert(std::endian::native == std::endian::little);
    const std::size_t zeros = w == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(w)) >> 3;
    if (zeros >= length)
    {
      id = 0;
      return true;
    }
    const std::size_t digits = length - zeros;
    if (digits > 8)
      return parseClientID(text, length, id);
    std::uint64_t value = 0;
    if (!kre::fix::bin::digitOctet(text + zeros, digits, value))
      return false;
    id = static_cast<client_t>(value);
    return true;
  }

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    client_t id = 0;
    const bool hasTNID = text<10321>(msg, value);
    if (hasTNID && !prefixedID(value, "TN", id))
      return fail(reason, "Invalid TradingNameID");
    entry.setTNID(id);

    id = 0;
    if (!text<10197>(msg, value) || !prefixedID(value, "TNL", id))
      return fail(reason, "Invalid TradingNameLocID");
    entry.setTNLID(id);

    if (!text<10705>(msg, value) || is(value, "6") || is(value, "7"))
      return marks(entry, false, false);
    if (is(value, "5"))
      return hasTNID ? marks(entry, true, false) : fail(reason, "Invalid TradingNameID for AllowedCrossType");
    if (is(value, "8"))
      return marks(entry, false, true);
    return fail(reason, "Invalid AllowedCrossType");
  }

private:
  // Longer than the prefix, starting with it, a client id after it.
  template <std::size_t N>
  static bool prefixedID(const TagValueBuffer& value, const char (&prefix)[N], client_t& id) noexcept
  {
    constexpr std::size_t n = N - 1;
    return value._size > n && std::memcmp(value._start, prefix, n) == 0 &&
           parseHeldClientID(value._start + n, value._size - n, id);
  }

  template <typename EntryDataT>
  static bool marks(EntryDataT& entry, bool sameTNID, bool sameTNLID) noexcept
  {
    entry.setNoSelfCrossTNID(sameTNID);
    entry.setNoSelfCrossTNLID(sameTNLID);
    return true;
  }
};

struct ValidateLockedCrossUS : Validation
{
  typedef FixTagList<13108> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    if (!text<13108>(msg, value) || is(value, "0"))
      entry.setNoLockedCross(false);
    else if (is(value, "1"))
      entry.setNoLockedCross(true);
    else
      return fail(reason, "Invalid CrossInLockedMarketInd");
    return true;
  }
};

struct ValidateMinQuantity : Validation
{
  typedef FixTagList<110> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    // Absent, erased or not a number: no minimum.
    double value = 0.0;
    if (!number<110>(msg, value))
    {
      entry.setMinQuantity(0);
      return true;
    }
    quantity_t minimum = 0;
    if (!wholeInt32(value, 0.0, minimum))
      return fail(reason, "Invalid MinQty");
    entry.setMinQuantity(minimum);
    return true;
  }
};

// Agency-only or either; the second switch belongs to kinds of engine this
// system does not build, and this form never asks for principal only.
template <bool Reserved>
struct ValidateExecuteWith : Validation
{
  static_assert(!Reserved, "only the crossing engine's form is built");

  typedef FixTagList<10302> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    if (!text<10302>(msg, value) || is(value, "E"))
      entry.setExecuteWith(ExecuteWithEither);
    else if (is(value, "A"))
      entry.setExecuteWith(ExecuteWithAgencyOnly);
    else
      return fail(reason, "Invalid ExecuteAsCapacity");
    return true;
  }
};

struct ValidateRestrictionOverrideUS : Validation
{
  typedef FixTagList<10729, 10095> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT& entry, bool, std::string& reason)
  {
    TagValueBuffer value;
    if (text<10729>(msg, value))
    {
      if (is(value, "Y"))
      {
        entry.setIsRestrictionOverride(true);
        return true;
      }
      if (!is(value, "N"))
        return fail(reason, "Invalid AuthForRestrictedInd");
    }
    entry.setIsRestrictionOverride(fieldIs<10095>(msg, "CF"));
    return true;
  }
};

// Corporate buyback orders are never booked.
struct ValidateCorpBuybackUS : Validation
{
  typedef FixTagList<10407> FixTags;

  template <typename TagAccessT, typename ContextT, typename EntryDataT>
  static bool apply(const TagAccessT& msg, const ContextT&, EntryDataT&, bool, std::string& reason)
  {
    if (present<10407>(msg))
      return fail(reason, "Invalid RepurchaseIssuer");
    return true;
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
