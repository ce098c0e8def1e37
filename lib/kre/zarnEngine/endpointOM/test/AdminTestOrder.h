#pragma once
// A live order as the administration filters and the order table read it,
// with its row and product, for the tests of both.
#include <kre/zarnEngine/endpointOM/AdminFilters.h>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <product/Data.h>

#include <QVTools/QVAdminCommandArgList.h>
#include <kre/kreApp/core/AdminOptions.h>

#include <initializer_list>
#include <string>

namespace kre::pool::OM::admin::test {

using Status = ZVFixEnum<ZVFixOrderStatusTraits>;

struct TestRow {
    kre::product::ProductPtr _product;
    const kre::product::ProductPtr& productPtr() const { return _product; }
};

// What the filters read of a live order.
struct TestOrder {
    std::string name;
    Status status;
    TestRow* row = nullptr;
    std::string owner;
    std::string topic;
    kre::fix::bin::TagValueGroup message;

    void set(const char* name_, ZVFixOrderStatusTraits::Enum status_, TestRow* row_, const char* owner_,
             const char* topic_)
    {
        name = name_;
        status = Status(status_);
        row = row_;
        owner = owner_;
        topic = topic_;
    }

    const Status& orderStatus() const { return status; }
    const kre::fix::bin::TagValueGroup* currentMessage() const { return &message; }
    const std::string& upstreamOMOwnerId() const { return owner; }
    const std::string& requestTopic() const { return topic; }
    TestRow* contextRow() const { return row; }
};

using Wrapper = kre::pool::OM::OrderWrapper<TestOrder>;

// The options of the order filters and of the order table, as the order
// commands declare them.
inline void declareOptions(kre::app::core::admin::AdminOptions& options)
{
    namespace admin = kre::app::core::admin;
    for (const char* name :
         {"p,product", "r,product-regex", "f,filter", "topic", "topic-regex", "bucket", "from", "format", "c,columns"})
        options.addOption<std::string>(RWCString(name), RWCString("x"), admin::optional::yes, admin::positional::no);
    for (const char* name :
         {"new", "partiallyFilled", "pendingNew", "pendingReplace", "pendingCancel", "open", "fix", "no-default"})
        options.addFlag(RWCString(name), RWCString("x"));
}

inline bool parseWords(kre::app::core::admin::AdminArgs& args, std::initializer_list<const char*> words,
                       std::string& error)
{
    QVAdminCommandArgList list;
    for (const char* w : words) list.push_back(w);
    RWCString parseError;
    if (args.parse(list, parseError)) return true;
    error = "option parse: " + parseError.std();
    return false;
}

inline kre::product::ProductPtr product(const char* mdSymbol, const char* description)
{
    kre::product::Data d{RWCString(mdSymbol)};
    d.setAttribute(kre::product::AttributeEnumTraits::Description, RWCString(description));
    return kre::product::Data::make(d);
}

}
