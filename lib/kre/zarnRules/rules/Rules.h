#ifndef KRE_ZARNRULES_RULES_RULES_H
#define KRE_ZARNRULES_RULES_RULES_H

#include <kre/zarnRules/types/Types.h>

#include <string>

namespace kre {
namespace pool {
namespace OM {

template <typename... Rules>
struct RuleList
{
};

// Every rule of a list runs, also after a failure. The logging form records
// the name of the first failing rule; the quiet form never touches the reason.
template <bool Log, typename EntryT, typename ContextT>
struct Applicator1
{
  bool& _success;
  std::string& _reason;
  const EntryT& _entry;
  const ContextT& _context;

  template <typename Rule>
  void apply() const
  {
    const bool ok = Rule::apply(_entry, _context);
    if constexpr (Log)
    {
      if (!ok && _success)
        _reason = Rule::name();
    }
    _success = _success && ok;
  }
};

template <bool Log, typename EntryT, typename ContextT>
struct Applicator2
{
  bool& _success;
  std::string& _reason;
  const EntryT& _bEntry;
  const EntryT& _sEntry;
  const ContextT& _context;
  quantity_t& _crossQuantity;
  price_t& _crossPrice;

  template <typename Rule>
  void apply() const
  {
    const bool ok = Rule::apply(_bEntry, _sEntry, _context, _crossQuantity, _crossPrice);
    if constexpr (Log)
    {
      if (!ok && _success)
        _reason = Rule::name();
    }
    _success = _success && ok;
  }
};

template <typename Rule>
constexpr bool IsScreen = requires { requires Rule::Screen; };

template <typename Rule1List, typename Rule2List>
struct RulesT;

// Both lists are fixed at compile time and expand to straight-line code.
template <typename... Rule1s, typename... Rule2s>
struct RulesT<RuleList<Rule1s...>, RuleList<Rule2s...>>
{
  // Both sides run the same per-entry rules.
  template <bool Log, side_t IsSell, typename EntryT, typename ContextT>
  static bool canCrossEntry(std::string& reason, const EntryT& entry, const ContextT& context)
  {
    bool success = true;
    const Applicator1<Log, EntryT, ContextT> applicator{success, reason, entry, context};
    (applicator.template apply<Rule1s>(), ...);
    return success;
  }

  // crossQuantity is always written; crossPrice only when the price rule passes.
  template <bool Log, typename EntryT, typename ContextT>
  static bool canCrossPair(std::string& reason, const EntryT& buyEntry, const EntryT& sellEntry,
                           const ContextT& context, quantity_t& crossQuantity, price_t& crossPrice)
  {
    bool success = true;
    const Applicator2<Log, EntryT, ContextT> applicator{success,  reason,        buyEntry,  sellEntry,
                                                        context,  crossQuantity, crossPrice};
    (applicator.template apply<Rule2s>(), ...);
    return success;
  }

  // The verdict of canCrossPair, with the screens first and no rule after
  // the first refusal: for a caller that reads the quantity and the price
  // only of a pair that crosses, which are then those of canCrossPair (no
  // rule reads what another yields).
  template <typename EntryT, typename ContextT>
  static bool pairCrosses(const EntryT& buyEntry, const EntryT& sellEntry, const ContextT& context,
                          quantity_t& crossQuantity, price_t& crossPrice) noexcept
  {
    return ((!IsScreen<Rule2s> || Rule2s::apply(buyEntry, sellEntry, context, crossQuantity, crossPrice)) && ...) &&
           ((IsScreen<Rule2s> || Rule2s::apply(buyEntry, sellEntry, context, crossQuantity, crossPrice)) && ...);
  }
};

} // namespace OM
} // namespace pool
} // namespace kre

#endif
