#pragma once
// A messaging context: one thread and one queue of work items, with timers.
// Every callback of the context's objects runs as a work item on its thread.
#include "Options.h"

#include <lbm/lbm.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lbm::core {

using Clock = std::chrono::steady_clock;

// Shared objects of the bus; the last release frees them, on any thread.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;
    void addRef() const noexcept { _refs.fetch_add(1, std::memory_order_relaxed); }
    void release() const noexcept
    {
        if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    mutable std::atomic<int> _refs{0};
};
inline void intrusive_ptr_add_ref(const RefCounted* p) noexcept { p->addRef(); }
inline void intrusive_ptr_release(const RefCounted* p) noexcept { p->release(); }
template <class T>
using Ref = boost::intrusive_ptr<T>;

// Something to do on a context thread. run() does it and disposes of the
// item; discard() disposes of it without doing it (a stopped context).
class WorkItem {
public:
    virtual ~WorkItem() = default;
    virtual void run() = 0;
    virtual void discard() { delete this; }
    WorkItem* next = nullptr;
};

class Transport;
class Source;
class Receiver;

// A topic object (lbm_src_topic_alloc, lbm_rcv_topic_lookup), owned by its context.
struct TopicObject {
    TopicObject(std::string n, const OptionSet& o, bool forSource, class Context* c)
        : name(std::move(n)), options(o), source(forSource), context(c)
    {
    }
    std::string name;
    OptionSet options;
    bool source;
    Context* context;
};

class Context : public RefCounted {
public:
    explicit Context(const OptionSet& options);
    ~Context() override;

    // Starts the thread and the transport; LBM_FAILURE with the error recorded.
    int start();
    // Stops the thread once the queued work is done; later items are discarded.
    void stop();

    // Queues an item (any thread; never blocks beyond the queue's lock).
    void post(WorkItem* item);
    void post(std::function<void()> fn);
    // Runs fn on the context thread and waits for it; inline on that thread.
    void runSync(const std::function<void()>& fn);
    bool onThread() const noexcept;

    // Timers: fn runs on the context thread at due. Cancel answers whether it
    // was still waiting (clientd: what addTimer was given).
    int addTimer(Clock::time_point due, std::function<void()> fn, void* clientd = nullptr);
    bool cancelTimer(int id, void** clientd = nullptr);

    const OptionSet& options() const noexcept { return _options; }
    const std::string& name() const noexcept { return _name; }
    Transport& transport() const noexcept { return *_transport; }
    const std::shared_ptr<Transport>& transportRef() const noexcept { return _transport; }

    TopicObject* addTopic(const std::string& name, const OptionSet& options, bool forSource);

    void attach(Source* s);
    void detach(Source* s);
    void attach(Receiver* r);
    void detach(Receiver* r);
    std::vector<Ref<Source>> sources();
    std::vector<Ref<Receiver>> receivers();
    void counts(lbm_ulong_t& sources, lbm_ulong_t& receivers);

    static Context* current() noexcept;

private:
    void loop();

    OptionSet _options;
    std::string _name;
    unsigned long long _spinUsec;
    std::shared_ptr<Transport> _transport;

    std::mutex _mutex;
    std::condition_variable _wake;
    WorkItem* _head = nullptr;
    WorkItem** _tail = &_head;
    bool _sleeping = false;
    bool _stopping = false;
    bool _stopped = false;
    std::atomic<std::uint64_t> _posted{0};
    struct Timer {
        int id;
        std::function<void()> fn;
        void* clientd;
    };
    std::multimap<Clock::time_point, Timer> _timers;
    std::unordered_map<int, std::multimap<Clock::time_point, Timer>::iterator> _timerIds;
    int _nextTimer = 0;
    std::thread _thread;

    std::mutex _objectsMutex;
    std::set<Source*> _sources;
    std::set<Receiver*> _receivers;
    std::vector<std::unique_ptr<TopicObject>> _topics;
};

}
