#include <kre/zarnRules/entry/EntryDataCommon.h>
#include <kre/zarnRules/entry/EntryDataUS.h>
#include <kre/zarnRules/util/Table.h>
#include <kre/zarnRules/util/TypeNames.h>

#include <boost/lexical_cast.hpp>

namespace kre {
namespace pool {
namespace OM {

namespace {

// The no-limit extreme of a side prints as "mkt".
std::string priceText(price_t price, bool isSell)
{
  const price_t noLimit = isSell ? EntryDataCommon::NoLimitSell : EntryDataCommon::NoLimitBuy;
  return price == noLimit ? std::string("mkt") : boost::lexical_cast<std::string>(price);
}

char yesNo(bool v) { return v ? 'Y' : 'N'; }

char executeWithLetter(execute_with_t e)
{
  switch (e)
  {
  case ExecuteWithEither:
    return 'E';
  case ExecuteWithAgencyOnly:
    return 'A';
  case ExecuteWithPrincipalOnly:
    return 'P';
  default:
    return '?';
  }
}

const char* domainText(domain_t d)
{
  switch (d)
  {
  case DomainDefault:
    return "n/a";
  case DomainProfessionalTrader:
    return "PT";
  case DomainNoProfessionalTraderCross:
    return "NoPT";
  default:
    return "?";
  }
}

} // namespace

void EntryDataCommon::log(const ContextCommon& context, Table& table) const
{
  const bool sell = isSell();
  table.addCell("Side", sell ? 'S' : 'B');
  table.addCell("OrdQty", _orderQuantity);
  table.addCell("LeavesQty", _leavesQuantity);
  table.addCell("MinQty", _minQuantity);
  table.addCell("LimitPx", priceText(_limitPrice, sell));
  table.addCell("Peg", pegToString(_peg));
  table.addCell("CurrentPx", priceText(currentPrice(context), sell));
  table.addCell("EffPx", priceText(effectivePrice(context), sell));
  table.addCell("Band", band());
  table.addCell("Cat", categoryLetter(category())[0]);
  table.addCell("TNID", _tnid);
  table.addCell("nscTNID", yesNo(noSelfCrossTNID()));
  table.addCell("TNLID", _tnlid);
  table.addCell("nscTNLID", yesNo(noSelfCrossTNLID()));
  table.addCell("ExecW", executeWithLetter(executeWith()));
}

void EntryDataUS::log(const ContextCommon& context, Table& table) const
{
  EntryDataCommon::log(context, table);
  table.addCell("Domain", domainText(domain()));
  table.addCell("SS", yesNo(isShortSell()));
  table.addCell("RestrOverrd", yesNo(isRestrictionOverride()));
  table.addCell("NoLockdX", yesNo(noLockedCross()));
}

} // namespace OM
} // namespace pool
} // namespace kre
