#include <kre/zarnRules/validations/ValidateOrder.h>

#include <string_view>

namespace kre {
namespace pool {
namespace OM {

namespace {

struct PegValue
{
  std::string_view text;
  peg_t buy;
  peg_t sell;
};

// The ask is the far side of a buy and the near side of a sell.
constexpr PegValue PegValues[] = {
  {"mp", PegMid, PegMid},
  {"mp:0", PegMid, PegMid},
  {"mp:0.0:spr", PegMid, PegMid},
  {"mp:0:spr", PegMid, PegMid},
  {"mp:0:tks", PegMid, PegMid},
  {"near:0.5:spr", PegMid, PegMid},
  {"bp:0.5:spr", PegMid, PegMid},
  {"near", PegNear, PegNear},
  {"near:0", PegNear, PegNear},
  {"near:0:spr", PegNear, PegNear},
  {"near:0.0:spr", PegNear, PegNear},
  {"near:0:tks", PegNear, PegNear},
  {"far", PegFar, PegFar},
  {"far:0", PegFar, PegFar},
  {"far:0:spr", PegFar, PegFar},
  {"far:0.0:spr", PegFar, PegFar},
  {"far:0:tks", PegFar, PegFar},
  {"far:-0.1:spr", PegPriceImprovement, PegPriceImprovement},
  {"ap", PegFar, PegNear},
  {"ap:0", PegFar, PegNear},
  {"ap:0.0:spr", PegFar, PegNear},
  {"ap:0:spr", PegFar, PegNear},
  {"ap:0:tks", PegFar, PegNear},
  {"bp", PegNear, PegFar},
  {"bp:0", PegNear, PegFar},
  {"bp:0.0:spr", PegNear, PegFar},
  {"bp:0:spr", PegNear, PegFar},
  {"bp:0:tks", PegNear, PegFar},
};

} // namespace

bool ValidatePeg::parseImpl(const TagValueBuffer& value, side_t isSell, peg_t& peg) noexcept
{
  const std::string_view text(value._start, value._size);
  for (const PegValue& v : PegValues)
  {
    if (v.text == text)
    {
      peg = isSell ? v.sell : v.buy;
      return true;
    }
  }
  return false;
}

} // namespace OM
} // namespace pool
} // namespace kre
