#pragma once
// The order side as the engine handler runs it: the order manager, its live
// orders, the context rows and the recovery manager over the symbol's
// matcher of the US configuration.
#include <kre/zarnEngine/endpointOM/ContextMgr.h>
#include <kre/zarnEngine/endpointOM/ContextRow.h>
#include <kre/zarnEngine/endpointOM/MatcherOrder.h>
#include <kre/zarnEngine/endpointOM/OrderManager.h>
#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>
#include <kre/zarnEngine/endpointOM/RecoveryMgr.h>
#include <kre/zarnEngine/matcher/Matcher.h>

namespace kre::pool::OM {

using MatcherUS = Matcher<ConfigUS, ContextRow, MatcherOrder>;
using MatcherOrderUS = MatcherOrder<MatcherUS>;
using OrderManagerUS = OrderManager<MatcherUS>;
using ContextRowUS = ContextRow<MatcherUS>;
using ContextMgrUS = ContextMgr<MatcherUS>;
using RecoveryMgrUS = RecoveryMgr<MatcherUS>;
using MarketStateMgrUS = MarketStateMgr<MatcherUS>;

}
