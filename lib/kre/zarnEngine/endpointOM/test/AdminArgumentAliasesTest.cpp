#include <kre/zarnEngine/endpointOM/AdminArgumentAliases.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace OM = kre::pool::OM;

// The readers find an option only by the long form its option set declares.
TEST(AdminArgumentAliases, LongFormsOfTheOptions)
{
    const std::pair<const std::string&, const char*> constants[] = {
        {OM::OrderUUId, "id"},
        {OM::Cancel, "tag-values"},
        {OM::Subscription, "filter"},
        {OM::ProdAttr, "product"},
        {OM::ProdRegex, "product-regex"},
        {OM::Replace, "tag-values"},
        {OM::Remove, "remove"},
        {OM::Columns, "columns"},
        {OM::Fix, "fix"},
        {OM::NoDefault, "no-default"},
        {OM::Format, "format"},
        {OM::Instance, "instance"},
        {OM::MDExch, "mdExch"},
        {OM::MDSymbol, "mdSymbol"},
        {OM::New, "new"},
        {OM::PartiallyFilled, "partiallyFilled"},
        {OM::PendingNew, "pendingNew"},
        {OM::PendingReplace, "pendingReplace"},
        {OM::PendingCancel, "pendingCancel"},
        {OM::Open, "open"},
        {OM::From, "from"},
        {OM::Topic, "topic"},
        {OM::TopicRegex, "topic-regex"},
        {OM::Bucket, "bucket"},
        {OM::MarketStateLvl, "level"},
    };
    for (const auto& [constant, text] : constants) EXPECT_EQ(constant, text);
    EXPECT_EQ(OM::Cancel, OM::Replace);
}
