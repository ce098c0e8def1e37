#pragma once
// Test dispatchers and handler for administration events: inline delivery,
// delivery on a thread of their own, or no delivery at all.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <app/base/EventDispatcher.h>
#include <kre/kreApp/core/AdminEvent.h>
#include <kre/kreApp/core/EventHandler.h>

namespace admintest {

using namespace kre::app::core;

// Answers every administration event through its callback.
class TestAdminHandler : public SpecificEventHandler<AdminEvent> {
public:
    using Callback = std::function<void(const AdminEvent&)>;

    explicit TestAdminHandler(Callback callback) : _callback(std::move(callback))
    {
        setName("TestAdminHandler");
        setSpecificEventHandling(true);
    }
    void handleSpecificEvent(const AdminEvent& event) override
    {
        ++_received;
        if (_callback) _callback(event);
    }
    int received() const { return _received.load(); }

private:
    Callback _callback;
    std::atomic<int> _received{0};
};

class TestDispatcherBase : public EventDispatcher {
public:
    const RWCString& name() const override { return _name; }
    bool initialize(const QVHDOMElementPtr&, const AdminMgrPtr&) override { return true; }

private:
    RWCString _name{"TestDispatcher"};
};

// Delivers on the caller's thread.
class InlineDispatcher : public TestDispatcherBase {
public:
    explicit InlineDispatcher(EventHandler& handler) : _handler(handler) {}
    void dispatchEvent(EventPtr& event) override { event->dispatchToHandler(_handler); }

private:
    EventHandler& _handler;
};

// Delivers on its own thread, in order.
class ThreadDispatcher : public TestDispatcherBase {
public:
    explicit ThreadDispatcher(EventHandler& handler) : _handler(handler), _thread([this] { run(); }) {}
    ~ThreadDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _cond.notify_all();
        _thread.join();
    }
    void dispatchEvent(EventPtr& event) override
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _queue.push_back(event);
        }
        _cond.notify_all();
    }
    std::thread::id threadId() const { return _thread.get_id(); }

private:
    void run()
    {
        for (;;) {
            EventPtr event;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _cond.wait(lock, [&] { return _done || !_queue.empty(); });
                if (_queue.empty()) return;
                event = _queue.front();
                _queue.pop_front();
            }
            event->dispatchToHandler(_handler);
        }
    }

    EventHandler& _handler;
    std::mutex _mutex;
    std::condition_variable _cond;
    std::deque<EventPtr> _queue;
    bool _done = false;
    std::thread _thread;
};

// Takes every event and never delivers it.
class DroppingDispatcher : public TestDispatcherBase {
public:
    void dispatchEvent(EventPtr&) override { ++_dropped; }
    int dropped() const { return _dropped.load(); }

private:
    std::atomic<int> _dropped{0};
};

// Refuses every event.
class ThrowingDispatcher : public TestDispatcherBase {
public:
    void dispatchEvent(EventPtr&) override { throw std::runtime_error("dispatcher is down"); }
};

template <class D, class... A>
EventDispatcherPtr makeDispatcher(D*& raw, A&&... args)
{
    raw = new D(std::forward<A>(args)...);
    return EventDispatcherPtr(raw, QVExplicitInit());
}

// Closes the escrow with the command word and its arguments, "|"-separated.
inline void answerWithWords(const AdminEvent& event)
{
    std::string text = event.name().std();
    for (const std::string& a : event.args()) text += "|" + a;
    AdminEvent::AdminResult result = event.result();
    result.close(RWCString(text));
}

} // namespace admintest
