#include <kre/zarnEngine/endpointOM/MarketStateMgr.h>
#include <kre/zarnEngine/endpointOM/MatcherAdminMgr.h>
#include <kre/zarnEngine/endpointOM/NetAdminMgr.h>

namespace kre::pool::OM {

// Each usage is built from the names defined before it in this unit.
const std::string TriggerCrossAdminCommand = "trigger_cross";
const std::string TriggerCrossAdminUsage =
    "Usage: " + TriggerCrossAdminCommand + " {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} ";
const std::string DispBookAdminCommand = "disp_book";
const std::string DispBookAdminUsage =
    "Usage: " + DispBookAdminCommand + " {--mdExch <mdExch> | --mdSymbol [v1 v2 v3 ..]} ";
const std::string ToggleVexoAdminCommand = "toggle_vexo";

const std::string STATUS_SET =
    "[--pendingNew] [--new] [--pendingReplace] [--partiallyFilled] [--pendingCancel] [--open]";
const std::string COMMON_FILTER =
    "[-f(--filter) <Tag=Val>] [-p(--product) <ProductAttr=Value> | -r(--product-regex) "
    "<ProductAttribute=RegexValue>] [--bucket <Bucket>] [--from <OMOwnerID>] [--topic <Topic> | --topic-regex "
    "<TopicRegex>]";
const std::string FORMAT = "[--format (table, csv, xml, terse, pretty, perl, json)]";
const std::string DispOrderAdminCommand = "disp_client_order";
const std::string DispOrderAdminUsage = "Usage: " + DispOrderAdminCommand + " --id <id>";
const std::string DispOrdersAdminCommand = "disp_client_orders";
const std::string DispOrdersAdminUsage = "Usage: " + DispOrdersAdminCommand + " [--help] " + STATUS_SET + " " +
                                         COMMON_FILTER +
                                         "  [-c(--columns) <(Tag|product(productAttribute));...>] [--no-default] "
                                         "[--fix] " +
                                         FORMAT;
const std::string ReplaceOrderAdminCommand = "replace_client_order";
const std::string ReplaceOrderAdminUsage = "Usage: " + ReplaceOrderAdminCommand +
                                           " --id <id> [--help]  -t(--tag-values) <Tag=Val> [-r(--remove) "
                                           "<Tag1;Tag2...>]";
const std::string ReplaceOrdersAdminCommand = "replace_client_orders";
const std::string ReplaceOrdersAdminUsage = "Usage: " + ReplaceOrdersAdminCommand +
                                            " [--help] -t(--tag-values) <Tag=Val>  " + STATUS_SET + " " +
                                            COMMON_FILTER;
const std::string CancelOrderAdminCommand = "cancel_client_order";
const std::string CancelOrderAdminUsage =
    "Usage: " + CancelOrderAdminCommand + " --id <id> [--help] [-t(--tag-values) <Tag=Val>]";
const std::string CancelOrdersAdminCommand = "cancel_client_orders";
const std::string CancelOrdersAdminUsage = "Usage: " + CancelOrdersAdminCommand + " [--help]  [-t(--tag-values) "
                                           "<Tag=Val>] " +
                                           STATUS_SET + " " + COMMON_FILTER;

const std::string ResumeAdminCommand = "mkt_state_resume";
const std::string SuspendAdminCommand = "mkt_state_suspend";
const std::string StatusAdminCommand = "mkt_state_status";

const std::string MarketStateLvlSuspended = "suspended";
const std::string MarketStateLvlMktClosed = "mkt_closed";
const std::string MarketStateLvlFilter = "filter_conn";
const std::string MarketStateLvlExegy = "exegy_conn";
const std::string MarketStateLvlMsgSend = "msg_send_failed";

namespace header {
const std::string Level = "Level";
const std::string Symbol = "Symbol";
const std::string State = "State";
const std::string Reason = "Reason";
const std::string Handler = "Handler";
const std::string Instance = "Instance";
const std::string MDSymbol = "MDSymbol";
const std::string ACTIVE = "ACTIVE";
const std::string UNAVAILABLE = "UNAVAILABLE";
const std::string SUSPENDED = "SUSPENDED";
const std::string NoProductData = "no product data";
}

// Built from the names above, which this unit defines first.
const std::string StatusAdminUsage = "Usage: " + StatusAdminCommand;
const std::string SuspendAdminUsage = "Usage: " + SuspendAdminCommand + " {--instance | --mdSymbol [v1 v2 v3 ..]}";
const std::string ResumeAdminLvlUsage = "[" + MarketStateLvlSuspended + "] | " + MarketStateLvlMktClosed + " | " +
                                        MarketStateLvlFilter + " | " + MarketStateLvlExegy + "|" +
                                        MarketStateLvlMsgSend + " (only valid for instance level)";
const std::string ResumeAdminUsage = "Usage: " + ResumeAdminCommand + " {--instance | --mdSymbol [v1 v2 v3 ..]} (-l,--level " +
                                     ResumeAdminLvlUsage + ")";

const bool suspendCriteriaRegistered = (SuspendCriteria::initialize(), true);

}
