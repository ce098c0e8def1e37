#pragma once
// The kernel's filter data subscription: it posts every change of its key
// as a DataEvent to the dispatcher of the handler that owns the row, with
// the row as the event's misc().
#include <app/base/EventDispatcher.h>
#include <app/filter/DataSubscription.h>
#include <rw/RWCString.h>

namespace kre::appKernel::filter {

// The filter key of a market-data symbol: the symbol followed by ".1.1".
RWCString filterKey(const RWCString& mdSymbol);
// The name of a row's subscription: the key, "_in_dispatcher_", the dispatcher's name.
RWCString subscriptionName(const RWCString& key, const RWCString& dispatcherName);

class DataSubscription : public kre::app::filter::DataSubscription {
public:
    using Ptr = QVManagedPointer<DataSubscription, QVDefaultRefCountingTraits>;

    DataSubscription(const RWCString& name, const RWCString& symbol,
                     const kre::app::core::EventDispatcherPtr& dispatcher, void* context);

    // Posts a DataEvent; with no dispatcher it is logged at Error and dropped.
    void handleChange(const RWCString& key, const kre::app::filter::Data& data,
                      const kre::app::filter::Attributes& changed) override;

    const RWCString& symbol() const noexcept { return _symbol; }
    void* context() const noexcept { return _context; }
    const kre::app::core::EventDispatcherPtr& dispatcher() const noexcept { return _filterDispatcher; }

private:
    kre::app::core::EventDispatcherPtr _filterDispatcher;
    RWCString _symbol;
    void* _context;
};

} // namespace kre::appKernel::filter
