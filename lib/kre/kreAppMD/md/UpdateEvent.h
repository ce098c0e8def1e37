#pragma once
// The market-data events: the update event of one subscription, reused for
// its whole life and queued at most once at a time, and the error event
// that the market-data manager publishes to the whole application.
#include <atomic>
#include <cstdint>

#include <kre/kreApp/core/EventT.h>
#include <kre/kreAppMD/md/Buffer.h>
#include <rtmd/MDI.h>
#include <rw/RWCString.h>

namespace kre::md {

class UpdateEvent : public kre::app::core::EventT<UpdateEvent, kre::app::core::Event> {
public:
    template <class List>
    using MDBuffer = Buffer<List>;

    explicit UpdateEvent(void* context, const RWCString& source = RWCString()) : _context(context), _source(source) {}

    // The row the subscription was made for.
    void* context() const noexcept { return _context; }
    const RWCString& source() const noexcept { return _source; }

    // The consumer clears the mark before it snaps, so that the next change
    // queues the event again.
    bool isOnQueue() const noexcept { return _onQueue.load(std::memory_order_acquire); }
    void setOnQueue(bool onQueue) const noexcept { _onQueue.store(onQueue, std::memory_order_release); }
    // Marks the event queued; false when it was marked already.
    bool markOnQueue() const noexcept { return !_onQueue.exchange(true, std::memory_order_acq_rel); }

    // Refreshes the buffer through the market-data manager (Manager.h).
    template <class List>
    bool snap(Buffer<List>& buffer) const;

private:
    void* const _context;
    // Set on the interface's thread, cleared on the handler's.
    mutable std::atomic<bool> _onQueue{false};
    RWCString _source;
};

class ErrorEvent : public kre::app::core::EventT<ErrorEvent, kre::app::core::Event> {
public:
    explicit ErrorEvent(std::uint32_t errorCode) noexcept : _errorCode(errorCode) {}

    // The status the interface reported.
    std::uint32_t errorCode() const noexcept { return _errorCode; }

private:
    std::uint32_t _errorCode;
};

// Conflation: one update event per subscription, handed out for posting
// only while it is not queued.
class ConflatedEventPublishPolicy {
public:
    using UpdateEventPtr = UpdateEvent::Ptr;

    explicit ConflatedEventPublishPolicy(void* context)
        : _updateEventPtr(new UpdateEvent(context), QVExplicitInit())
    {
    }

    // The event to post for a data notice, or an empty pointer while the
    // event waits on the queue.
    kre::app::core::EventPtr handleMarketDataEvent(const rtmd::MDIEvent*) const
    {
        if (!_updateEventPtr->markOnQueue()) return kre::app::core::EventPtr();
        return kre::app::core::EventPtr(_updateEventPtr);
    }

    const UpdateEventPtr& updateEvent() const noexcept { return _updateEventPtr; }

private:
    UpdateEventPtr _updateEventPtr;
};

} // namespace kre::md
