#pragma once
// Event and handler classes of the event-framework tests. Each test that
// depends on the once-per-class dispatch state uses its own event class.
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/EventHandler.h>
#include <kre/kreApp/core/EventT.h>
#include <kre/kreApp/core/PersistentEvent.h>

#include <atomic>
#include <functional>
#include <string>

namespace evtest {

template <int N>
class TEvent : public kre::app::core::EventT<TEvent<N>, kre::app::core::Event> {
public:
    std::function<void()> onPostDequeue;
    std::function<void()> onPreEnqueue;
    void preEnqueueCallback() const override
    {
        if (onPreEnqueue) onPreEnqueue();
    }
    void postDequeueCallback() const override
    {
        if (onPostDequeue) onPostDequeue();
    }
};

class PEvent : public kre::app::core::EventT<PEvent, kre::app::core::PersistentEvent> {
public:
    int payload = 0;
    void serialize(OutputStream& out) const override { out << static_cast<std::int32_t>(payload); }
    bool deserialize(InputStream& in) override
    {
        std::int32_t v = 0;
        in >> v;
        payload = v;
        return true;
    }
};

// Receives TEvent<N> through typed delivery and counts what arrives.
template <int N>
class Receiver : public kre::app::core::SpecificEventHandler<TEvent<N>> {
public:
    explicit Receiver(const char* name, bool specific = true)
    {
        this->setName(name);
        this->setSpecificEventHandling(specific);
    }
    void handleSpecificEvent(const TEvent<N>&) override
    {
        ++specific;
        if (throwOnEvent) throw std::runtime_error("handler failed");
    }
    void handleEvent(const kre::app::core::Event&) override { ++generic; }
    std::atomic<int> specific{0};
    std::atomic<int> generic{0};
    bool throwOnEvent = false;
};

// Another class of receiver of the same event class.
template <int N>
class OtherReceiver : public kre::app::core::SpecificEventHandler<TEvent<N>> {
public:
    explicit OtherReceiver(const char* name)
    {
        this->setName(name);
        this->setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const TEvent<N>&) override { ++specific; }
    int specific = 0;
};

// A handler of nothing in particular.
class PlainHandler : public kre::app::core::EventHandler {
public:
    explicit PlainHandler(const char* name, bool specific = false)
    {
        setName(name);
        setSpecificEventHandling(specific);
    }
};

// Turns dispatching on for a test and off afterwards.
struct DispatchOn {
    DispatchOn() { kre::app::core::Event::enableDispatch(); }
    ~DispatchOn() { kre::app::core::Event::disableDispatch(); }
};

} // namespace evtest

template <int N>
struct kre::app::core::EventClassName<evtest::TEvent<N>> {
    static constexpr const char* text = "TEvent";
};
template <>
struct kre::app::core::EventClassName<evtest::PEvent> {
    static constexpr const char* text = "PEvent";
};
