// The order commands' option sets and their registration.
#include <kre/zarnEngine/endpointOM/NetAdminMgr.h>

#include <kre/zarnEngine/endpointOM/EngineTypes.h>

namespace kre::pool::OM {

namespace {

namespace declare = kre::app::core::admin;

void value(declare::AdminOptions& options, const char* name, const char* help,
           declare::optional::presence presence = declare::optional::yes)
{
    options.addOption<std::string>(RWCString(name), RWCString(help), presence, declare::positional::no);
}

void flag(declare::AdminOptions& options, const char* name, const char* help)
{
    options.addFlag(RWCString(name), RWCString(help));
}

// The status flags of the three bulk commands, by the verb of their help.
void statusFlags(declare::AdminOptions& options, const std::string& verb, const char* newHelp)
{
    flag(options, "new", newHelp);
    flag(options, "partiallyFilled", (verb + " 39=1 orders only").c_str());
    flag(options, "pendingNew", (verb + " 39=A orders only").c_str());
    flag(options, "pendingReplace", (verb + " 39=E orders only").c_str());
    flag(options, "pendingCancel", (verb + " 39=6 orders only").c_str());
    flag(options, "open", (verb + " all open orders").c_str());
}

const char* const ProductHelp = "-p <ProductAttr=Value> filter by product attributes  eg: -p tradeSymbol=IBM";
const char* const ProductRegexHelp =
    "-r <ProductAttr=RegexValue> filter by regular expression on product attributes  eg: -r mdSymbol=vod\\..+";
const char* const TopicRegexHelp = "--topic-regex <topicRegex>, filter orders by regular expression on topic";

// The options of a bulk cancel or replace, by the verb of their help.
void bulkChangeOptions(declare::AdminOptions& options, const std::string& verb, const char* tagHelp,
                       const char* filterHelp)
{
    statusFlags(options, verb, (verb + " cumQty=0 orders").c_str());
    value(options, "t,tag-values", tagHelp);
    value(options, "f,filter", filterHelp);
    value(options, "p,product", ProductHelp);
    value(options, "r,product-regex", ProductRegexHelp);
    value(options, "bucket", ("--bucket <Bucket>, " + verb + " orders which belong to <Bucket>").c_str());
    value(options, "from", ("--from <OMOwnerID>, " + verb + " orders came from the process with <OMOwnerID>").c_str());
    value(options, "topic",
          ("--topic <topicName>, " + verb + " orders which have <topicName> as either response or request topic")
              .c_str());
    value(options, "topic-regex", TopicRegexHelp);
}

}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addDispOrderOptions()
{
    value(_dispOrderOptions, "id", "OrderUUId eg: --id ABCXYZ", declare::optional::no);
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addCancelOrderOptions()
{
    value(_cancelOrderOptions, "id", "OrderUUId", declare::optional::no);
    value(_cancelOrderOptions, "t,tag-values", "-t <Tag=Val> cancel message enrichment. e.g., -t '7201=X;10101=Y;'");
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addReplaceOrderOptions()
{
    value(_replaceOrderOptions, "id", "OrderUUId e.g., --id ABCXYZ", declare::optional::no);
    value(_replaceOrderOptions, "t,tag-values",
          "-t <Tag=Val> replace message enrichment. e.g., -t '7201=X;10101=Y;'");
    value(_replaceOrderOptions, "r,remove",
          "-r <Tag1;Tag2...> remove tags from the current message. e.g., -r '7201;10101'");
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addDispOrdersOptions()
{
    AdminOptions& o = _dispOrdersOptions;
    statusFlags(o, "disp", "disp cumQty=0 orders ");
    value(o, "f,filter", "-f <Tag=Val> filter by tag value pair.     eg: -f '38>50;7201=TRVN;' -f '55=IBM;'");
    value(o, "p,product", ProductHelp);
    value(o, "r,product-regex", ProductRegexHelp);
    value(o, "c,columns",
          "-c(--columns) <(Tag|product(productAttr));...>  diplay columns eg: -c(--columns) '55;109;product(isin);'");
    flag(o, "no-default", "--no-default  do not disp default columns");
    flag(o, "fix", "dump fix only");
    value(o, "format", "format the output, e.g. (csv,xml,perl,table...");
    value(o, "bucket", "--bucket <Bucket>, display orders which belong to <Bucket>");
    value(o, "from", "--from <OMOwnerID>, display orders came from the process with <OMOwnerID>");
    value(o, "topic", "--topic <topicName>, display orders which have <topicName> as either response or request topic");
    value(o, "topic-regex", TopicRegexHelp);
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addCancelOrdersOptions()
{
    bulkChangeOptions(_cancelOrdersOptions, "cancel", "-t <Tag=Val> cancel message enrichment. e.g. -t '7201=X;10101=Y;'",
                      "-f <Tag=Val> filter by tag value pair. e.g.: -f '38>50;7201=TRVN;' -f '55=IBM;'");
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::addReplaceOrdersOptions()
{
    bulkChangeOptions(_replaceOrdersOptions, "replace",
                      "-t <Tag=Val> cancel message enrichment. eg: -t '7201=X;10101=Y;'",
                      "-f <Tag=Val> filter by tag value pair.     eg: -f '38>50;7201=TRVN;' -f '55=IBM;'");
}

template <class MatcherT>
void NetAdminMgr<MatcherT>::initialize()
{
    addCancelOrderOptions();
    addCancelOrdersOptions();
    addReplaceOrderOptions();
    addReplaceOrdersOptions();
    addDispOrderOptions();
    addDispOrdersOptions();
    if (!_orderMgr.handler().adminFunctionMgrPtr()) return;
    const auto add = [this](const std::string& command, auto body, const std::string& usage,
                            const AdminOptions& options, auto aggregator) {
        const WLTHandler::AdminFunctionMgrPtr functions = _orderMgr.handler().adminFunctionMgrPtr();
        functions->addAdminCommand(
            wlt::command = command,
            wlt::function = [this, body](const std::string& c, const QVAdminCommandArgList& a) { return (this->*body)(c, a); },
            wlt::usage = usage, wlt::detail = RWCString(options.details()), wlt::aggregator = aggregator);
    };
    add(DispOrderAdminCommand, &NetAdminMgr::dispOrder, DispOrderAdminUsage, _dispOrderOptions,
        admin::singleHandlerAdminResultAggregator);
    add(CancelOrderAdminCommand, &NetAdminMgr::cancelOrder, CancelOrderAdminUsage, _cancelOrderOptions,
        admin::singleHandlerAdminResultAggregator);
    add(ReplaceOrderAdminCommand, &NetAdminMgr::replaceOrder, ReplaceOrderAdminUsage, _replaceOrderOptions,
        admin::singleHandlerAdminResultAggregator);
    add(DispOrdersAdminCommand, &NetAdminMgr::dispOrders, DispOrdersAdminUsage, _dispOrdersOptions,
        admin::nonAggAggregator);
    add(CancelOrdersAdminCommand, &NetAdminMgr::cancelOrders, CancelOrdersAdminUsage, _cancelOrdersOptions,
        admin::nonAggAggregator);
    add(ReplaceOrdersAdminCommand, &NetAdminMgr::replaceOrders, ReplaceOrdersAdminUsage, _replaceOrdersOptions,
        admin::nonAggAggregator);
}

template void NetAdminMgr<MatcherUS>::initialize();
template void NetAdminMgr<MatcherUS>::addDispOrderOptions();
template void NetAdminMgr<MatcherUS>::addDispOrdersOptions();
template void NetAdminMgr<MatcherUS>::addCancelOrderOptions();
template void NetAdminMgr<MatcherUS>::addCancelOrdersOptions();
template void NetAdminMgr<MatcherUS>::addReplaceOrderOptions();
template void NetAdminMgr<MatcherUS>::addReplaceOrdersOptions();

}
