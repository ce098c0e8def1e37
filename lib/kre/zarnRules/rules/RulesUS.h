#ifndef KRE_ZARNRULES_RULES_RULESUS_H
#define KRE_ZARNRULES_RULES_RULESUS_H

#include <kre/zarnRules/rules/CrossingMatrixUS.h>
#include <kre/zarnRules/rules/PriceAdjust.h>
#include <kre/zarnRules/rules/Rule1.h>
#include <kre/zarnRules/rules/Rule2.h>
#include <kre/zarnRules/rules/Rules.h>

namespace kre {
namespace pool {
namespace OM {

typedef Rule2Price<PriceAdjustList<PriceAdjustLimitUpLimitDownUS>,
                   PriceAdjustList<PriceAdjustLimitUpLimitDownUS, PriceAdjustShortSellUS>>
  Rule2PriceUS;

// The crossing rules of the US engine, in the order they are applied.
typedef RulesT<RuleList<Rule1RestrictionUS, Rule1LockedCrossUS>,
               RuleList<Rule2Quantity, Rule2PriceUS, Rule2SelfCross, Rule2Category<CrossingMatrixUS>,
                        Rule2Domain<DomainMatrixUS>, Rule2ExecuteWith, Rule2BlockCrossUS<10000, 200000>>>
  RulesUS;

} // namespace OM
} // namespace pool
} // namespace kre

#endif
