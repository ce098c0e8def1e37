#pragma once
// Attaches a context row to the filter data of its symbol: every change
// reaches the dispatcher of the handler that owns the row as a DataEvent
// whose misc() is the row. The filter service keeps the subscriptions.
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

    // The filter service's answer; it logs its refusals.
    bool subscribe(const RWCString& mdSymbol, const RWCString& cacheName, Row* row,
                   kre::app::core::EventDispatcherPtr dispatcher)
    {
        const RWCString key = filter::filterKey(mdSymbol);
        const RWCString name = filter::subscriptionName(key, dispatcher ? dispatcher->name() : RWCString());
        const kre::app::filter::DataSubscription::Ptr subscription(
            new filter::DataSubscription(name, key, dispatcher, row), QVExplicitInit());
        return kre::app::filter::Manager::instance().subscribe(cacheName, key, subscription);
    }

    static Row* getContext(const kre::app::filter::DataEvent& event) { return static_cast<Row*>(event.misc()); }
};

} // namespace kre::appKernel::subscriber
