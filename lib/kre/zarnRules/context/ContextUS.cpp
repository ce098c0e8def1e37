#include <kre/zarnRules/context/ContextUS.h>

#include <cstring>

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

} // namespace OM
} // namespace pool
} // namespace kre
