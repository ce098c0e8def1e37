#include <kre/zarnRules/validations/ValidateCapacity.h>

#include <array>

namespace kre {
namespace pool {
namespace OM {

// The FIX enumeration's classification of every one-byte value, taken once:
// each order then costs one load instead of two hash lookups.
ZVFixRule80ATraits::Enum ValidateCategory::agencyPrincipal(unsigned char value) noexcept
{
  static const std::array<signed char, 256> kinds = [] {
    std::array<signed char, 256> k{};
    for (unsigned c = 0; c < k.size(); ++c)
    {
      const char letter = static_cast<char>(c);
      k[c] = static_cast<signed char>(
        ZVFixEnum<ZVFixRule80ATraits>(ZVFixBuffer(&letter, 1)).getAgencyPrincipal());
    }
    return k;
  }();
  return static_cast<ZVFixRule80ATraits::Enum>(kinds[value]);
}

} // namespace OM
} // namespace pool
} // namespace kre
