#include <kre/zarnEngine/endpointOM/EngineTypes.h>
#include <kre/zarnEngine/endpointOM/PoolHandler.h>

// Every operation built once here, so that a fault in any of them shows
// when the library builds.
namespace kre::pool::OM {

template class MatcherOrder<MatcherUS>;
template class OrderManager<MatcherUS>;
template class RecoveryMgr<MatcherUS>;
template class MarketStateMgr<MatcherUS>;
template class MatcherAdminMgr<MatcherUS>;
template class NetAdminMgr<MatcherUS>;
template class PoolHandler<MatcherUS>;
template bool MarketStateMgrUS::suspendInstance<instanceState::suspended>();
template bool MarketStateMgrUS::suspendInstance<instanceState::mkt_closed>();
template bool MarketStateMgrUS::suspendInstance<instanceState::exegy_conn>();
template bool MarketStateMgrUS::suspendInstance<instanceState::msg_send_failed>();
template bool MarketStateMgrUS::unsuspendInstance<instanceState::suspended>();
template bool MarketStateMgrUS::unsuspendInstance<instanceState::mkt_closed>();
template void MatcherOrderUS::processCancel<true>(const ZarnBFixProxyPtr&, const std::string&);
template void MatcherOrderUS::processCancel<false>(const ZarnBFixProxyPtr&, const std::string&);
template void MatcherOrderUS::processReplace<true>(const ZarnBFixProxyPtr&);
template void MatcherOrderUS::processReplace<false>(const ZarnBFixProxyPtr&);
template void OrderManagerUS::rejectSecondaryRequest<1, true>(TagAccess&, const std::string&,
                                                              ZVFixCancelRejectReasonTraits::Enum, const std::string&);
template void OrderManagerUS::rejectSecondaryRequest<2, true>(TagAccess&, const std::string&,
                                                              ZVFixCancelRejectReasonTraits::Enum, const std::string&);

}
