#pragma once
// One market-data subscription: where its update events go (the
// subscribing handler's dispatcher) and how notices become events (the
// publish policy). The interface names the subscription by its address.
#include <atomic>
#include <cstdint>

#include <QVBase/QVManagedPointer.h>
#include <app/base/App.h>
#include <app/base/EventDispatcher.h>
#include <kre/kreAppMD/md/UpdateEvent.h>
#include <rtmd/MDI.h>

namespace kre::md {

template <class Policy>
class DataSubscription {
public:
    using Ptr = QVManagedPointer<DataSubscription, QVDefaultRefCountingTraits>;

    DataSubscription(const kre::app::core::EventDispatcherPtr& dispatcher, void* context)
        : _dispatcher(dispatcher), _policy(context)
    {
    }
    // The interface holds its address: the subscription is ended
    // (Manager::unsubscribe) before it goes.
    DataSubscription(const DataSubscription&) = delete;
    DataSubscription& operator=(const DataSubscription&) = delete;

    // On the interface's thread: the policy's event, if any, to the
    // dispatcher. A notice that comes before the subscription is opened
    // waits for open(): the handler would otherwise snap a buffer whose
    // details are still being written. Later notices while one waits are
    // conflated into it.
    void handleMarketDataEvent(const rtmd::MDIEvent* event)
    {
        if (_gate.load(std::memory_order_acquire) != Open) [[unlikely]] {
            if (hold(*event)) return;
        }
        post(event);
    }
    // Once the buffer's details name the subscription: posts the notice
    // that waited, if one did.
    void open()
    {
        if (_gate.exchange(Open, std::memory_order_acq_rel) == Held) post(&_held);
    }
    // After the subscription ended; a new subscription opens it again.
    void close() noexcept { _gate.store(Closed, std::memory_order_release); }
    // On the interface's thread: an error event to every handler of the
    // application that takes it.
    void handleMarketDataError(const rtmd::MDIEvent*, std::uint32_t errorCode)
    {
        kre::app::core::EventPtr ev(new ErrorEvent(errorCode), QVExplicitInit());
        kre::app::core::App::handleEvent(ev);
    }

    const Policy& policy() const noexcept { return _policy; }
    const kre::app::core::EventDispatcherPtr& dispatcher() const noexcept { return _dispatcher; }
    // The interface's handle while subscribed, else 0.
    std::uint64_t handle() const noexcept { return _handle; }
    void setHandle(std::uint64_t handle) noexcept { _handle = handle; }

private:
    enum Gate : unsigned { Closed, Held, Open };

    void post(const rtmd::MDIEvent* event)
    {
        kre::app::core::EventPtr ev = _policy.handleMarketDataEvent(event);
        if (ev) _dispatcher->dispatchEvent(ev);
    }
    // False once the gate is open: the notice is posted at once.
    bool hold(const rtmd::MDIEvent& event)
    {
        unsigned state = _gate.load(std::memory_order_acquire);
        if (state == Closed) {
            _held = event; // read by open() after the exchange below
            if (_gate.compare_exchange_strong(state, Held, std::memory_order_acq_rel)) return true;
        }
        return state != Open;
    }

    kre::app::core::EventDispatcherPtr _dispatcher;
    Policy _policy;
    std::uint64_t _handle = 0;
    std::atomic<unsigned> _gate{Closed};
    rtmd::MDIEvent _held{0, 0};
};

using ConflatedDataSubscription = DataSubscription<ConflatedEventPublishPolicy>;

namespace detail {

// The interface's callback; corrId is the subscription's address.
template <class Subscription>
void MDCallbackThunk(const rtmd::MDIEvent& event, std::uint64_t corrId, std::uint32_t status)
{
    auto* subscription = reinterpret_cast<Subscription*>(static_cast<std::uintptr_t>(corrId));
    if (status != 0) {
        subscription->handleMarketDataError(&event, status);
        return;
    }
    subscription->handleMarketDataEvent(&event);
}

} // namespace detail

} // namespace kre::md
