#pragma once
// Attaches a context row to the filter data of its symbol: every change
// reaches the dispatcher of the handler that owns the row as a DataEvent
// whose misc() is the row. The subscriber keeps every subscription the
// service took and ends them when it goes, so that no change reaches a
// handler (or row) that is gone, and a handler made again subscribes anew.
#include <vector>

#include <app/base/EventDispatcher.h>
#include <app/filter/DataEvent.h>
#include <app/filter/Manager.h>
#include <kre/appKernel/FilterDataSubscription.h>
#include <rw/RWCString.h>

namespace kre::appKernel::subscriber {

template <class Row>
class FilterT {
public:
    FilterT() = default;
    FilterT(const FilterT&) = delete;
    FilterT& operator=(const FilterT&) = delete;

    // The service hands changes on under its lock, which its unsubscribe
    // takes too: once this returns, no change is on its way to a row.
    ~FilterT()
    {
        kre::app::filter::Manager& service = kre::app::filter::Manager::instance();
        for (const Subscribed& s : _subscriptions) service.unsubscribe(s.cacheName, s.key, s.subscription);
    }

    // The filter service's answer; it logs its refusals.
    bool subscribe(const RWCString& mdSymbol, const RWCString& cacheName, Row* row,
                   kre::app::core::EventDispatcherPtr dispatcher)
    {
        const RWCString key = filter::filterKey(mdSymbol);
        const RWCString name = filter::subscriptionName(key, dispatcher ? dispatcher->name() : RWCString());
        const kre::app::filter::DataSubscription::Ptr subscription(
            new filter::DataSubscription(name, key, dispatcher, row), QVExplicitInit());
        if (!kre::app::filter::Manager::instance().subscribe(cacheName, key, subscription)) return false;
        _subscriptions.push_back(Subscribed{cacheName, key, subscription});
        return true;
    }

    static Row* getContext(const kre::app::filter::DataEvent& event) { return static_cast<Row*>(event.misc()); }

private:
    struct Subscribed {
        RWCString cacheName;
        RWCString key;
        kre::app::filter::DataSubscription::Ptr subscription;
    };
    std::vector<Subscribed> _subscriptions;
};

} // namespace kre::appKernel::subscriber
