#pragma once
// Order filters of the administration commands: product attribute, order
// status, FIX-tag criteria, topic, bucket and the process an order came
// from, each filled from the command's options; the read-only view of one
// order they test (OrderWrapper); the columns each adds to an order table.
//
// A filter the operator gave nothing is invalid and passes no order. A
// filter set lives for one command on one handler, on that handler's
// thread.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ZV/fixMessage/fixBinMessage/TagValueGroup.h>
#include <ZV/fixMessage/fixMessage/ZVFixOrdStatus.h>
#include <ZV/utility/core/EnumT.h>
#include <ZV/utility/core/TagValueMatcher.h>
#include <kre/kreApp/core/AdminOptions.h>
#include <bmgr/BucketsMgr.h>
#include <kre/zarnEngine/endpointOM/TagValueGroupMatcher.h>
#include <product/AttributeEnumTraits.h>
#include <product/Data.h>
#include <rw/RWTRegex.h>

namespace kre::pool::OM {

// The kinds of column of an order table.
struct ColumnType {
    enum Enum { Fix = 0, FixTag = 1, ProductAttr = 2, Bucket = 3, Topic = 4, OMOwnerId = 5 };
};

// The columns of a table, left to right: display name and kind.
using Header = std::vector<std::pair<std::string, ColumnType::Enum>>;
// The keys of the columns already in a header; a column is added only
// under a new key.
using UniqueCols = std::set<std::string>;

// A read-only view of one live order. OrderT gives orderStatus(),
// currentMessage(), upstreamOMOwnerId(), requestTopic() and contextRow()
// (a row pointer, possibly null, with productPtr()).
template <class OrderT>
struct OrderWrapper {
    using ProductPtr = kre::product::ProductPtr;
    using OrderStatus = ZVFixEnum<ZVFixOrderStatusTraits>;

    explicit OrderWrapper(const OrderT& order) : _order(order) {}

    // The bucket of the order's product, asked of the bucket manager once
    // and kept; an empty answer is asked again next time.
    std::string bucket() const
    {
        if (_bucket.empty()) {
            const ProductPtr product = productPtr();
            if (product) kre::bmgr::BucketsMgr::instance().getBucket(*product, _bucket, true);
        }
        return _bucket;
    }
    // The latest accepted version of the order; null only for an order
    // without one.
    const kre::fix::bin::TagValueGroup* message() const { return _order.currentMessage(); }
    const std::string& omOwnerId() const { return _order.upstreamOMOwnerId(); }
    // Empty when the order has no row or its row no product.
    ProductPtr productPtr() const
    {
        const auto* row = _order.contextRow();
        return row ? ProductPtr(row->productPtr()) : ProductPtr();
    }
    const std::string& requestTopic() const { return _order.requestTopic(); }
    // ReturnAddress (7202) of the current message; empty when absent.
    std::string responseTopic() const
    {
        std::string topic;
        if (const kre::fix::bin::TagValueGroup* m = message()) m->getPair(7202, topic);
        return topic;
    }
    // The status flag passes the order: New every order not partially
    // filled, any other flag its own status.
    bool isOrderStatus(const OrderStatus& status) const
    {
        const OrderStatus& s = _order.orderStatus();
        if (status == ZVFixOrderStatusTraits::New) return !(s == ZVFixOrderStatusTraits::PartiallyFilled);
        return s == status;
    }

    const OrderT& _order;
    mutable std::string _bucket;
};

namespace admin {

using ProductAttributeEnum = kre::utility::EnumT<kre::product::AttributeEnumTraits>;
using OrderStatusList = std::vector<ZVFixEnum<ZVFixOrderStatusTraits>>;
using AdminArgs = kre::app::core::admin::AdminArgs;

// "Attr=Value" of a product option: the attribute found without regard to
// case, the value everything after the first "=". False with the reason in
// error: "Null product field.", "Incorrect format, should be
// ProductAttr=Value.", "Invalid product attribute : <name>", "Attribute
// <name> has empty value.".
bool parseProductField(const std::string& text, ProductAttributeEnum& attr, std::string& value, std::string& error);

// Operator patterns run on the handler thread once per order; one that
// runs past the match limit selects nothing for that order. The first
// time in a command it is logged at Warning, later times not.
class PatternLimitNotice {
public:
    void reached(const char* filter, const std::string& pattern) const;

private:
    mutable bool _logged = false;
};

// A search anywhere in the text; past the limit no match, noted.
bool patternFound(const RWTRegex<char>& regex, const std::string& text, const char* filter,
                  const PatternLimitNotice& notice);

// The notice a pattern filter reports to: its own, or its set's.
class PatternFilterBase {
public:
    void setLimitNotice(const PatternLimitNotice* notice) noexcept { _notice = notice; }

protected:
    const PatternLimitNotice& notice() const noexcept { return _notice ? *_notice : _ownNotice; }

private:
    PatternLimitNotice _ownNotice;
    const PatternLimitNotice* _notice = nullptr;
};

// One product attribute, its exact value ("product") or a pattern found
// anywhere in it ("product-regex"); not both.
class ProductFilter : public PatternFilterBase {
public:
    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return _prodAttr.isValid() || _prodRegexAttr.isValid(); }
    template <class Order>
    bool match(const Order& order) const
    {
        if (!isValid()) return false;
        const auto product = order.productPtr();
        if (!product) return false;
        if (_prodAttr.isValid()) return product->attributeValue(_prodAttr).std() == _prodAttrVal;
        return patternFound(*_prodRegex, product->attributeValue(_prodRegexAttr).std(), "product", notice());
    }
    bool getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string& error) const;

    ProductAttributeEnum _prodAttr;
    ProductAttributeEnum _prodRegexAttr;
    std::string _prodAttrVal;
    std::optional<RWTRegex<char>> _prodRegex;
};

// Order status flags; "open" passes every open order.
class StatusFilter {
public:
    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return !_statusFlags.empty() || _open; }
    template <class Order>
    bool match(const Order& order) const
    {
        if (!isValid()) return false;
        for (const auto& flag : _statusFlags)
            if (order.isOrderStatus(flag)) return true;
        return _open;
    }
    bool getDisplayCols(Header&, UniqueCols&, std::string&) const { return true; }
    void setOpen(bool open) noexcept { _open = open; }

    OrderStatusList _statusFlags;
    bool _open = false;
};

// Criteria on the tags of an order's current message: alternatives
// separated by "|", conditions by ";", "=" between tag and value. Criteria
// the registration refuses are kept: the filter is then valid and matches
// no order (its parse succeeds; the refusal is logged at Warning).
class FixFilter {
public:
    using Matcher = kre::utility::TagValueMatcher<FixDataMatcher>;

    FixFilter();

    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return _subscription.numberSubscribers() > 0; }
    template <class Order>
    bool match(const Order& order) const
    {
        if (!isValid()) return false;
        const kre::fix::bin::TagValueGroup* message = order.message();
        return message && _subscription.matchedSubscriberExists(*message);
    }
    bool getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string& error) const;

    Matcher& subscription() noexcept { return _subscription; }
    const Matcher& subscription() const noexcept { return _subscription; }

    Matcher _subscription;
    std::string _subStr;
};

// The request topic or the return address (7202), exact ("topic") or a
// pattern found anywhere in either ("topic-regex"); not both.
class TopicFilter : public PatternFilterBase {
public:
    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return !_topic.empty() || !_topicRegexStr.empty(); }
    template <class Order>
    bool match(const Order& order) const
    {
        if (!isValid()) return false;
        const std::string response = order.responseTopic();
        if (!_topic.empty()) return _topic == order.requestTopic() || _topic == response;
        return patternFound(*_topicRegex, order.requestTopic(), "topic", notice()) ||
               patternFound(*_topicRegex, response, "topic", notice());
    }
    bool getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string& error) const;

    std::string _topic;
    std::string _topicRegexStr;
    std::optional<RWTRegex<char>> _topicRegex;
};

// The bucket of the order's product, exact.
class BucketFilter {
public:
    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return !_bucket.empty(); }
    template <class Order>
    bool match(const Order& order) const
    {
        return isValid() && order.bucket() == _bucket;
    }
    bool getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string& error) const;

    std::string _bucket;
};

// The owner id of the process the order came from, exact.
class SourceFilter {
public:
    bool parse(AdminArgs& args, std::string& error);
    bool isValid() const { return !_from.empty(); }
    template <class Order>
    bool match(const Order& order) const
    {
        return isValid() && _from == order.omOwnerId();
    }
    bool getDisplayCols(Header& header, UniqueCols& uniqueCols, std::string& error) const;

    std::string _from;
};

}

}
