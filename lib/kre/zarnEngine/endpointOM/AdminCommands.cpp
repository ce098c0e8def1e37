#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>
#include <kre/zarnEngine/endpointOM/MatcherAdminMgr.h>
#include <kre/zarnEngine/endpointOM/NetAdminMgr.h>

namespace kre::pool::OM {

const std::string TriggerCrossAdminCommand = "trigger_cross";
const std::string DispBookAdminCommand = "disp_book";
const std::string ToggleVexoAdminCommand = "toggle_vexo";

const std::string DispOrderAdminCommand = "disp_client_order";
const std::string DispOrdersAdminCommand = "disp_client_orders";
const std::string CancelOrderAdminCommand = "cancel_client_order";
const std::string CancelOrdersAdminCommand = "cancel_client_orders";
const std::string ReplaceOrderAdminCommand = "replace_client_order";
const std::string ReplaceOrdersAdminCommand = "replace_client_orders";

const std::string ResumeAdminCommand = "mkt_state_resume";
const std::string SuspendAdminCommand = "mkt_state_suspend";
const std::string StatusAdminCommand = "mkt_state_status";

const bool suspendCriteriaRegistered = (SuspendCriteria::initialize(), true);

}
