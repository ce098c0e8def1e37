#include <kre/zarnRules/context/ContextUS.h>

#include <kre/zarnRules/util/TypeNames.h>

#include <cstring>
#include <sstream>

namespace kre {
namespace pool {
namespace OM {

bool has(const char* chars, const char* text) noexcept
{
  if (chars == nullptr || text == nullptr || *chars == '\0' || *text == '\0')
    return false;
  return std::strpbrk(text, chars) != nullptr;
}

void ContextUS::setFilterAttributes(bool isSSRestricted, bool isRestricted,
                                    const char* restrictionType, double primaryOpeningPrice,
                                    bool tradeHalt, double upperBand, double lowerBand) noexcept
{
  _isSSRestricted = isSSRestricted;

  // The strictest group named in the type text wins.
  _restriction = RestrictionForNone;
  if (isRestricted)
  {
    if (has("48", restrictionType))
      _restriction = RestrictionForAll;
    else if (has("235679HLMPTB", restrictionType))
      _restriction = RestrictionForPrincipalAndRECF;
    else if (has("1", restrictionType))
      _restriction = RestrictionForPrincipal;
  }

  _marketOpen = primaryOpeningPrice > 0.0;
  _tradeHalted = tradeHalt;
  _upperBand = price_t::convert(upperBand);
  _lowerBand = price_t::convert(lowerBand);
}

void ContextUS::log(std::ostream& out) const
{
  out << std::boolalpha;
  out << "Ask:                         " << _ask << '\n';
  out << "Mid:                         " << _mid << '\n';
  out << "Bid:                         " << _bid << '\n';
  out << "Lot size:                    " << _lotSize << '\n';
  out << "Book suspended (admin):      " << _suspended << '\n';
  out << "Market open (pop):           " << _marketOpen << '\n';
  out << "Trade halted (th):           " << _tradeHalted << '\n';
  out << "Short sell restricted (ssr): " << _isSSRestricted << '\n';
  out << "Block cross only:            " << _isBlockCrossOnly << '\n';
  out << "Restricted for (r, rt):      " << restrictionToString(_restriction) << '\n';
  out << "Bands (uipl, lipl):          " << _upperBand << ',' << _lowerBand << '\n';

  std::ostringstream reasons;
  if (!valid<true>(reasons))
    out << "NOT VALID FOR CROSSING: " << reasons.str() << "\n";
}

} // namespace OM
} // namespace pool
} // namespace kre
