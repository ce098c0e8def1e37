#pragma once
// The long forms of the engine commands' options: the option sets declare
// them under these texts and the command bodies read their values by them,
// so that declaration and lookup always meet. Internal linkage: each unit
// that includes them holds its own copy, built in this order at load.
#include <string>

namespace kre::pool::OM {

const std::string OrderUUId("id");
const std::string Cancel("tag-values");
const std::string Subscription("filter");
const std::string ProdAttr("product");
const std::string ProdRegex("product-regex");
const std::string Replace("tag-values");
const std::string Remove("remove");
const std::string Columns("columns");
const std::string Fix("fix");
const std::string NoDefault("no-default");
const std::string Format("format");
const std::string Instance("instance");
const std::string MDExch("mdExch");
const std::string MDSymbol("mdSymbol");
const std::string New("new");
const std::string PartiallyFilled("partiallyFilled");
const std::string PendingNew("pendingNew");
const std::string PendingReplace("pendingReplace");
const std::string PendingCancel("pendingCancel");
const std::string Open("open");
const std::string From("from");
const std::string Topic("topic");
const std::string TopicRegex("topic-regex");
const std::string Bucket("bucket");
const std::string MarketStateLvl("level");

}
