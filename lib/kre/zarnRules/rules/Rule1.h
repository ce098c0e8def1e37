#ifndef KRE_ZARNRULES_RULES_RULE1_H
#define KRE_ZARNRULES_RULES_RULE1_H

#include <kre/zarnRules/types/Types.h>

namespace kre {
namespace pool {
namespace OM {

// Per-entry rules: may this entry cross at all in the current context.

struct Rule1RestrictionUS
{
  static constexpr const char* name() noexcept { return "Rule1RestrictionUS"; }

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& entry, const ContextT& context) noexcept
  {
    switch (context.restriction())
    {
    case RestrictionForNone:
      return true;
    case RestrictionForPrincipal:
      return !entry.isPrincipal() || entry.isRestrictionOverride();
    case RestrictionForPrincipalAndRECF:
      return entry.isRestrictionOverride() ||
             (!entry.isPrincipal() && entry.category() != CategoryRelatedEntityCustomerFacilitation);
    default:
      return false;
    }
  }
};

struct Rule1LockedCrossUS
{
  static constexpr const char* name() noexcept { return "Rule1LockedCrossUS"; }

  template <typename EntryT, typename ContextT>
  static bool apply(const EntryT& entry, const ContextT& context) noexcept
  {
    return !(entry.noLockedCross() && context.ask() == context.bid());
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
