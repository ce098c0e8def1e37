// The order commands' set-up: the usage texts, the option sets with their
// help texts and the registration of all six on every handler.
#include <kre/zarnEngine/endpointOM/test/EngineHandlerSupport.h>

#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kre::pool::OM;
using namespace kre::pool::OM::test;

const std::string Status =
    "[--pendingNew] [--new] [--pendingReplace] [--partiallyFilled] [--pendingCancel] [--open]";
const std::string Filter =
    "[-f(--filter) <Tag=Val>] [-p(--product) <ProductAttr=Value> | -r(--product-regex) "
    "<ProductAttribute=RegexValue>] [--bucket <Bucket>] [--from <OMOwnerID>] [--topic <Topic> | --topic-regex "
    "<TopicRegex>]";

TEST(NetAdminSetup, UsageTexts)
{
    struct Case {
        const std::string& usage;
        std::string text;
    };
    const Case cases[] = {
        {DispOrderAdminUsage, "Usage: disp_client_order --id <id>"},
        {CancelOrderAdminUsage, "Usage: cancel_client_order --id <id> [--help] [-t(--tag-values) <Tag=Val>]"},
        {ReplaceOrderAdminUsage,
         "Usage: replace_client_order --id <id> [--help]  -t(--tag-values) <Tag=Val> [-r(--remove) <Tag1;Tag2...>]"},
        {DispOrdersAdminUsage, "Usage: disp_client_orders [--help] " + Status + " " + Filter +
                                   "  [-c(--columns) <(Tag|product(productAttribute));...>] [--no-default] [--fix] "
                                   "[--format (table, csv, xml, terse, pretty, perl, json)]"},
        {CancelOrdersAdminUsage,
         "Usage: cancel_client_orders [--help]  [-t(--tag-values) <Tag=Val>] " + Status + " " + Filter},
        {ReplaceOrdersAdminUsage,
         "Usage: replace_client_orders [--help] -t(--tag-values) <Tag=Val>  " + Status + " " + Filter},
    };
    for (const Case& c : cases) EXPECT_EQ(c.usage, c.text);
}

// Each command reaches the operator's help with its usage and the details
// of its option set, which list every option with its help text.
TEST(NetAdminSetup, RegisteredWithUsageAndDetails)
{
    EngineHandler e({"A"});
    struct Case {
        const char* command;
        std::string details;
    };
    const Case cases[] = {
        {"disp_client_order",
         "  --id <value>  OrderUUId eg: --id ABCXYZ (mandatory)\n"},
        {"cancel_client_order",
         "  --id <value>  OrderUUId (mandatory)\n"
         "  -t, --tag-values <value>  -t <Tag=Val> cancel message enrichment. e.g., -t '7201=X;10101=Y;'\n"},
        {"replace_client_order",
         "  --id <value>  OrderUUId e.g., --id ABCXYZ (mandatory)\n"
         "  -t, --tag-values <value>  -t <Tag=Val> replace message enrichment. e.g., -t '7201=X;10101=Y;'\n"
         "  -r, --remove <value>  -r <Tag1;Tag2...> remove tags from the current message. e.g., -r '7201;10101'\n"},
        {"disp_client_orders",
         "  --new  disp cumQty=0 orders \n"
         "  --partiallyFilled  disp 39=1 orders only\n"
         "  --pendingNew  disp 39=A orders only\n"
         "  --pendingReplace  disp 39=E orders only\n"
         "  --pendingCancel  disp 39=6 orders only\n"
         "  --open  disp all open orders\n"
         "  -f, --filter <value>  -f <Tag=Val> filter by tag value pair.     eg: -f '38>50;7201=TRVN;' -f '55=IBM;'\n"
         "  -p, --product <value>  -p <ProductAttr=Value> filter by product attributes  eg: -p tradeSymbol=IBM\n"
         "  -r, --product-regex <value>  -r <ProductAttr=RegexValue> filter by regular expression on product attributes  eg: -r mdSymbol=vod\\..+\n"
         "  -c, --columns <value>  -c(--columns) <(Tag|product(productAttr));...>  diplay columns eg: -c(--columns) '55;109;product(isin);'\n"
         "  --no-default  --no-default  do not disp default columns\n"
         "  --fix  dump fix only\n"
         "  --format <value>  format the output, e.g. (csv,xml,perl,table...\n"
         "  --bucket <value>  --bucket <Bucket>, display orders which belong to <Bucket>\n"
         "  --from <value>  --from <OMOwnerID>, display orders came from the process with <OMOwnerID>\n"
         "  --topic <value>  --topic <topicName>, display orders which have <topicName> as either response or request topic\n"
         "  --topic-regex <value>  --topic-regex <topicRegex>, filter orders by regular expression on topic\n"},
        {"cancel_client_orders",
         "  --new  cancel cumQty=0 orders\n"
         "  --partiallyFilled  cancel 39=1 orders only\n"
         "  --pendingNew  cancel 39=A orders only\n"
         "  --pendingReplace  cancel 39=E orders only\n"
         "  --pendingCancel  cancel 39=6 orders only\n"
         "  --open  cancel all open orders\n"
         "  -t, --tag-values <value>  -t <Tag=Val> cancel message enrichment. e.g. -t '7201=X;10101=Y;'\n"
         "  -f, --filter <value>  -f <Tag=Val> filter by tag value pair. e.g.: -f '38>50;7201=TRVN;' -f '55=IBM;'\n"
         "  -p, --product <value>  -p <ProductAttr=Value> filter by product attributes  eg: -p tradeSymbol=IBM\n"
         "  -r, --product-regex <value>  -r <ProductAttr=RegexValue> filter by regular expression on product attributes  eg: -r mdSymbol=vod\\..+\n"
         "  --bucket <value>  --bucket <Bucket>, cancel orders which belong to <Bucket>\n"
         "  --from <value>  --from <OMOwnerID>, cancel orders came from the process with <OMOwnerID>\n"
         "  --topic <value>  --topic <topicName>, cancel orders which have <topicName> as either response or request topic\n"
         "  --topic-regex <value>  --topic-regex <topicRegex>, filter orders by regular expression on topic\n"},
        {"replace_client_orders",
         "  --new  replace cumQty=0 orders\n"
         "  --partiallyFilled  replace 39=1 orders only\n"
         "  --pendingNew  replace 39=A orders only\n"
         "  --pendingReplace  replace 39=E orders only\n"
         "  --pendingCancel  replace 39=6 orders only\n"
         "  --open  replace all open orders\n"
         "  -t, --tag-values <value>  -t <Tag=Val> cancel message enrichment. eg: -t '7201=X;10101=Y;'\n"
         "  -f, --filter <value>  -f <Tag=Val> filter by tag value pair.     eg: -f '38>50;7201=TRVN;' -f '55=IBM;'\n"
         "  -p, --product <value>  -p <ProductAttr=Value> filter by product attributes  eg: -p tradeSymbol=IBM\n"
         "  -r, --product-regex <value>  -r <ProductAttr=RegexValue> filter by regular expression on product attributes  eg: -r mdSymbol=vod\\..+\n"
         "  --bucket <value>  --bucket <Bucket>, replace orders which belong to <Bucket>\n"
         "  --from <value>  --from <OMOwnerID>, replace orders came from the process with <OMOwnerID>\n"
         "  --topic <value>  --topic <topicName>, replace orders which have <topicName> as either response or request topic\n"
         "  --topic-regex <value>  --topic-regex <topicRegex>, filter orders by regular expression on topic\n"},
    };
    NetAdminMgr<MatcherUS>& m = e.handler.orderMgr().netAdminMgr();
    const std::string usages[] = {DispOrderAdminUsage,  CancelOrderAdminUsage,  ReplaceOrderAdminUsage,
                                  DispOrdersAdminUsage, CancelOrdersAdminUsage, ReplaceOrdersAdminUsage};
    const kre::app::core::admin::AdminOptions* sets[] = {&m.dispOrderOptions(),  &m.cancelOrderOptions(),
                                                         &m.replaceOrderOptions(), &m.dispOrdersOptions(),
                                                         &m.cancelOrdersOptions(), &m.replaceOrdersOptions()};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].command);
        EXPECT_EQ(sets[i]->details().std(), cases[i].details);
        EXPECT_EQ(e.adminMgr->execute({"help", cases[i].command}).std(), usages[i] + "\n" + cases[i].details);
    }
}

// The options are found by the long forms the bodies read; -r is --remove
// for one order and --product-regex for the bulk commands; only "id" is
// mandatory.
TEST(NetAdminSetup, OptionNames)
{
    EngineHandler e({"A"});
    NetAdminMgr<MatcherUS>& m = e.handler.orderMgr().netAdminMgr();
    RWCString longForm;
    EXPECT_TRUE(m.replaceOrderOptions().getLongForm("r", longForm));
    EXPECT_EQ(longForm.std(), Remove);
    EXPECT_TRUE(m.replaceOrderOptions().getLongForm("t", longForm));
    EXPECT_EQ(longForm.std(), Replace);
    EXPECT_TRUE(m.cancelOrderOptions().getLongForm("t", longForm));
    EXPECT_EQ(longForm.std(), Cancel);
    for (auto* bulk : {&m.dispOrdersOptions(), &m.cancelOrdersOptions(), &m.replaceOrdersOptions()}) {
        EXPECT_TRUE(bulk->getLongForm("r", longForm));
        EXPECT_EQ(longForm.std(), ProdRegex);
        for (const std::string* name : {&New, &PartiallyFilled, &PendingNew, &PendingReplace, &PendingCancel, &Open})
            EXPECT_TRUE(bulk->isFlag(RWCString(*name))) << *name;
        for (const std::string* name : {&Subscription, &ProdAttr, &ProdRegex, &Bucket, &From, &Topic, &TopicRegex})
            EXPECT_TRUE(bulk->hasOption(RWCString(*name))) << *name;
        kre::app::core::admin::AdminArgs none(bulk);
        RWCString error;
        EXPECT_TRUE(none.parse({}, error)) << error;
    }
    for (const std::string* name : {&Columns, &Format}) EXPECT_TRUE(m.dispOrdersOptions().hasOption(RWCString(*name)));
    for (const std::string* name : {&Fix, &NoDefault}) EXPECT_TRUE(m.dispOrdersOptions().isFlag(RWCString(*name)));
    for (auto* single : {&m.dispOrderOptions(), &m.cancelOrderOptions(), &m.replaceOrderOptions()}) {
        kre::app::core::admin::AdminArgs none(single);
        RWCString error;
        EXPECT_FALSE(none.parse({}, error));
        EXPECT_EQ(error.std(), "Missing mandatory option {" + OrderUUId + "}");
    }
}

}
