#pragma once
// Root of the framework's events: an intrusive reference count, a 32-bit
// event mask, a dispatching probe, optional extended data, a registered
// type, a priority and a persistence flag. Typed delivery to a handler is
// Event::dispatchToHandlerImpl (EventT.h).
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>

#include <QVBase/QVBodyBase.h>
#include <QVBase/QVHash.h>
#include <QVBase/QVManagedPointer.h>
#include <ZV/utility/core/Factory.h>
#include <ZV/utility/core/ProbePoint.h>
#include <ZV/utility/core/TypedEnum.h>
#include <kre/kreApp/core/EventTraits.h>
#include <kre/qorv/core/DynamicStructInterface.h>
#include <rw/RWCString.h>

namespace kre::app::core {

class App;
class EventHandler;

class EventMask {
public:
    using Value = unsigned long;
    enum Bit { LowerBound = 0, ExternalBit = 1, DoNotPersistBit = 2, UpperBound = 3 };
    enum Mask { ExternalMask = 2, DoNotPersistMask = 4 };

    EventMask() = default;
    explicit EventMask(Value v) : _bits(v & 0xffffffffUL) {}

    void reset(Value v) { _bits = std::bitset<32>(v & 0xffffffffUL); }
    void setBit(Bit b) { _bits.set(position(b)); }
    void unsetBit(Bit b) { _bits.reset(position(b)); }
    void setMask(Value v) { _bits |= std::bitset<32>(v & 0xffffffffUL); }
    void unsetMask(Value v) { _bits &= ~std::bitset<32>(v & 0xffffffffUL); }
    // A bit number of 32 or more (negative counts as large) throws std::out_of_range.
    bool testBit(Bit b) const { return _bits[position(b)]; }
    // Every bit of the lower 32 bits of v is set; 0 gives true.
    bool testMask(Value v) const
    {
        const unsigned long m = v & 0xffffffffUL;
        return (_bits.to_ulong() & m) == m;
    }
    Value value() const { return _bits.to_ulong(); }

private:
    static std::size_t position(Bit b);
    std::bitset<32> _bits;
};

class Event : public QVBodyBase {
public:
    using Ptr = QVManagedPointer<Event, QVBodyBaseTraits, QVDefaultDeletionPolicy>;
    using ConstPtr = QVManagedPointer<const Event, QVBodyBaseTraits, QVDefaultDeletionPolicy>;
    using HandlerInfo = std::pair<const std::type_info*, std::ptrdiff_t>;
    using ExtendedDataPtr =
        QVManagedPointer<qorv::DynamicStructInterface, QVDefaultRefCountingTraits, QVDefaultDeletionPolicy>;

    ~Event() override;

    virtual void dispatchToHandler(EventHandler& handler) const = 0;
    virtual const EventType& type() const = 0;
    virtual bool persistent() const { return false; }
    virtual void preEnqueueCallback() const {}
    virtual void postDequeueCallback() const {}
    virtual EventPriority priority() const;

    EventMask& eventMask() noexcept { return _eventMask; }
    const EventMask& eventMask() const noexcept { return _eventMask; }
    bool testEventBit(EventMask::Bit bit) const { return _eventMask.testBit(bit); }
    bool testEventMask(unsigned long mask) const { return _eventMask.testMask(mask); }

    ExtendedDataPtr getData() const { return _eventExtendedData; }
    void setData(const ExtendedDataPtr& data) { _eventExtendedData = data; }

    // A shared pointer to this event; null (with a Warning) while no pointer holds it.
    Ptr ptr();
    ConstPtr ptr() const;

    void setDispatchingProbe(kre::utility::StopProbe& probe) const noexcept { _dispatchingProbe = probe; }
    void stopDispatchingProbe() const noexcept { _dispatchingProbe.stop(); }
    const kre::utility::StopProbe& dispatchingProbe() const noexcept { return _dispatchingProbe; }

    static void enableDispatch() noexcept { DispatchEnabled.fetch_add(1); }
    static void disableDispatch() noexcept { DispatchEnabled.store(0, std::memory_order_relaxed); }
    static bool dispatchEnabled() noexcept { return DispatchEnabled.load(std::memory_order_relaxed) != 0; }

    template <class T>
    static const EventType& typeImpl();

    template <class T>
    static bool cacheSpecificHandler(EventHandler* base);
    template <class T>
    static HandlerInfo& cachedSpecificHandler();

protected:
    Event() = default;
    // A copy is a new event: no pointer holds it; it shares the extended data.
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

    template <class T>
    static void dispatchToHandlerImpl(const T& event, EventHandler& handler);

private:
    friend class App;

    static std::atomic<std::int32_t> DispatchEnabled;

    EventMask _eventMask;
    mutable kre::utility::StopProbe _dispatchingProbe;
    ExtendedDataPtr _eventExtendedData;
};

using EventPtr = Event::Ptr;
using EventConstPtr = Event::ConstPtr;

template <class T>
const EventType& Event::typeImpl()
{
    // Registers the class now if its load-time registration has not run yet.
    static const EventType Type(kre::utility::TypedEnum<T, EventType>::initialize(), EventType::initialize());
    return Type;
}

template <class T>
Event::HandlerInfo& Event::cachedSpecificHandler()
{
    // `int` marks an empty hint: no handler class can be int.
    static HandlerInfo info(&typeid(int), 0);
    return info;
}

using EventFactory = kre::utility::Factory<RWCString, Event, QVHash<std::string>>;

} // namespace kre::app::core
