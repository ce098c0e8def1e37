#pragma once
// The six order filters of one command, always visited in this order:
// product, status, FIX tags, topic, bucket, source. An order is selected
// when at least one filter is valid and every valid filter passes it; the
// first failing filter ends the test.
#include <string>
#include <tuple>

#include <boost/noncopyable.hpp>

#include <kre/zarnEngine/endpointOM/AdminFilters.h>

namespace kre::pool::OM::admin {

class AdminFilterSet : boost::noncopyable {
public:
    using Filters = std::tuple<ProductFilter, StatusFilter, FixFilter, TopicFilter, BucketFilter, SourceFilter>;

    // Parses each filter while the ones before succeeded.
    struct Parser {
        AdminArgs& _adminArgs;
        std::string& _error;
        bool& _result;

        template <class Filter>
        void operator()(Filter& filter) const
        {
            if (_result) _result = filter.parse(_adminArgs, _error);
        }
    };

    // Tests each valid filter while the ones before passed the order.
    template <class Order>
    struct Matcher {
        const Order& _order;
        bool& _result;
        bool& _conditionMatched;

        template <class Filter>
        void operator()(const Filter& filter) const
        {
            if (_conditionMatched && filter.isValid()) _conditionMatched = _result = filter.match(_order);
        }
    };

    // Both pattern filters note a run past the match limit once per set.
    AdminFilterSet()
    {
        get<ProductFilter>().setLimitNotice(&_limitNotice);
        get<TopicFilter>().setLimitNotice(&_limitNotice);
    }

    bool parse(AdminArgs& args, std::string& error)
    {
        bool result = true;
        forEachFilter(Parser{args, error, result});
        return result;
    }

    template <class Order>
    bool match(const Order& order) const
    {
        bool result = false;
        bool conditionMatched = true;
        forEachFilter(Matcher<Order>{order, result, conditionMatched});
        return result;
    }

    template <class Visitor>
    void forEachFilter(Visitor&& visitor)
    {
        std::apply([&](auto&... filter) { (visitor(filter), ...); }, _filters);
    }
    template <class Visitor>
    void forEachFilter(Visitor&& visitor) const
    {
        std::apply([&](const auto&... filter) { (visitor(filter), ...); }, _filters);
    }

    template <class Filter>
    Filter& get()
    {
        return std::get<Filter>(_filters);
    }
    template <class Filter>
    const Filter& get() const
    {
        return std::get<Filter>(_filters);
    }

private:
    PatternLimitNotice _limitNotice;
    Filters _filters;
};

// Whether any filter of the set holds criteria, asked in set order.
struct FilterValidator {
    bool& _result;

    template <class Filter>
    void operator()(const Filter& filter) const
    {
        if (!_result) _result = filter.isValid();
    }
};

}
