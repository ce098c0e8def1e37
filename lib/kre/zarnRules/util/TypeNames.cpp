#include <kre/zarnRules/util/TypeNames.h>

namespace kre {
namespace pool {
namespace OM {

std::string pegToString(peg_t peg)
{
  switch (peg)
  {
  case PegNone:
    return "n/a";
  case PegFar:
    return "far";
  case PegPriceImprovement:
    return "px+";
  case PegMid:
    return "mid";
  case PegNear:
    return "near";
  default:
    return "?";
  }
}

std::string restrictionToString(restriction_t restriction)
{
  switch (restriction)
  {
  case RestrictionForNone:
    return "none";
  case RestrictionForPrincipal:
    return "P,R";
  case RestrictionForPrincipalAndRECF:
    return "P,R,C";
  case RestrictionForAll:
    return "all";
  default:
    return "?";
  }
}

const char* categoryLetter(category_t category) noexcept
{
  static const char* const letters[CategorySize] = {"0", "C", "R", "A", "F", "S", "T", "P"};
  return category < CategorySize ? letters[category] : letters[CategoryNoCross];
}

} // namespace OM
} // namespace pool
} // namespace kre
