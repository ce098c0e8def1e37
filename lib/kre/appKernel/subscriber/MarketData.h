#pragma once
// Connects context rows to market data: each subscription's update events
// go to the dispatcher of the handler that owns the row, and the row is
// found again from the event. The subscriber keeps every subscription it
// made for its own life.
#include <cstdint>
#include <list>

#include <app/base/EventDispatcher.h>
#include <kre/kreAppMD/md/Manager.h>
#include <rw/RWCString.h>

namespace kre::appKernel::subscriber {

template <class Row>
class MarketDataT {
public:
    using DataSubscription = kre::md::DataSubscription<kre::md::ConflatedEventPublishPolicy>;
    using DataSubscriptionPtr = DataSubscription::Ptr;
    using DataSubscriptionPtrs = std::list<DataSubscriptionPtr>;

    MarketDataT() = default;
    MarketDataT(const MarketDataT&) = delete;
    MarketDataT& operator=(const MarketDataT&) = delete;

    // Ends each interface subscription before its subscription object goes,
    // in list order, so that no notice reaches a released one.
    ~MarketDataT()
    {
        while (!_dataSubscriptionsPtrs.empty()) {
            DataSubscription& s = *_dataSubscriptionsPtrs.front();
            if (s.handle() != 0) kre::md::Manager::instance().unsubscribe(s);
            _dataSubscriptionsPtrs.pop_front();
        }
    }

    // Subscribes the row's buffer, its events going to the dispatcher; on
    // the owning handler's thread. A failed subscription stays in the list.
    template <class List>
    bool subscribe(const RWCString& mdTick, const RWCString& mdExch, Row* row, kre::md::Buffer<List>& buffer,
                   const kre::app::core::EventDispatcherPtr& dispatcher)
    {
        _dataSubscriptionsPtrs.push_back(DataSubscriptionPtr(new DataSubscription(dispatcher, row), QVExplicitInit()));
        return kre::md::Manager::instance().subscribe(mdTick, mdExch, buffer, *_dataSubscriptionsPtrs.back());
    }

    // The row of an update event.
    static Row* getContext(const kre::md::UpdateEvent& event) { return static_cast<Row*>(event.context()); }

    const DataSubscriptionPtrs& subscriptions() const noexcept { return _dataSubscriptionsPtrs; }

private:
    DataSubscriptionPtrs _dataSubscriptionsPtrs;
};

} // namespace kre::appKernel::subscriber
