#pragma once
// A messaging context: one thread and one queue of work items, with timers.
// Every callback of the context's objects runs as a work item on its thread.
#include "Options.h"

#include <lbm/lbm.h>

#include <ZV/utility/core/GivenBackList.h>
#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable> // for the transports
#include <cstdint>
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
        if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
    }

protected:
    // What the last release does.
    virtual void destroy() const noexcept { delete this; }

private:
    mutable std::atomic<int> _refs{0};
};
inline void intrusive_ptr_add_ref(const RefCounted* p) noexcept { p->addRef(); }
inline void intrusive_ptr_release(const RefCounted* p) noexcept { p->release(); }
template <class T>
using Ref = boost::intrusive_ptr<T>;

// Pieces of memory of one size, taken by one thread and given back by any
// (the given-back list the line's body pool also uses). Frees what it holds
// when it goes.
class FreeBlocks {
public:
    FreeBlocks() = default;
    FreeBlocks(const FreeBlocks&) = delete;
    FreeBlocks& operator=(const FreeBlocks&) = delete;
    ~FreeBlocks();

    void* take() noexcept { return _list.take(); } // the taking thread; null when none is free
    void give(void* mem) noexcept { _list.give(new (mem) Block{}); } // any thread; mem holds at least a pointer

private:
    struct Block {
        Block* next = nullptr;
    };
    kre::utility::GivenBackList<Block, &Block::next> _list;
};

class Transport;
class Source;
class Receiver;
class Frame;
class WorkItem;

// One entry of a context's queue: a message for a receiver (the frame's
// reference passes with it), or a work item. Nodes live in what they carry
// (a frame's first delivery, a work item), or on the heap on their own.
struct QueueNode {
    std::atomic<QueueNode*> next{nullptr};
    Receiver* receiver = nullptr;
    Frame* frame = nullptr;
    WorkItem* item = nullptr;
    bool own = false; // freed once taken
};

// Something to do on a context thread. run() does it and disposes of the
// item; discard() disposes of it without doing it (a stopped context).
class WorkItem {
public:
    WorkItem() { node.item = this; }
    virtual ~WorkItem() = default;
    virtual void run() = 0;
    virtual void discard() { delete this; }
    QueueNode node;
};

// A message's delivery to a receiver, on the receiver's context thread; the
// frame's reference passes to it. (Bus.cpp)
void deliverFrame(Receiver* rcv, Frame* frame);
void discardFrame(Frame* frame);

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
    // Queues a message for a receiver of this context (node filled in),
    // taking over one reference to the frame. The receiver must stay until
    // the queue has passed it (its deletion waits for the context thread).
    void deliver(QueueNode* node);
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

    // The memory of the messages this context's thread makes for its
    // receivers: taken on that thread, given back by whichever thread frees
    // a message, so that a message freed elsewhere costs no trip through the
    // heap of the thread that made it. The context stays until every piece
    // is back (each message keeps its receiver, which keeps the context).
    void* takeMessageMemory(size_t size);
    void giveMessageMemory(void* mem) noexcept;

private:
    void loop();
    // The queue: many threads push, the context thread pops (an intrusive
    // list whose pushers exchange the tail; a stub node stands for empty).
    void push(QueueNode* node);
    void enqueue(QueueNode* node) noexcept;
    QueueNode* pop();
    bool pending() const noexcept { return _tail.load(std::memory_order_seq_cst) != _head; }
    static void execute(QueueNode* node, bool run);
    bool sleep();
    void wake() noexcept;

    OptionSet _options;
    std::string _name;
    unsigned long long _spinUsec;
    std::shared_ptr<Transport> _transport;

    QueueNode _stub;
    QueueNode* _head = &_stub;             // the context thread's
    std::atomic<QueueNode*> _tail{&_stub};
    std::atomic<int> _pushing{0};          // pushes under way, for the stop
    std::atomic<bool> _stopped{false};

    // Sleeping, waking and timers. The thread sleeps on a word that every
    // wake-up changes, and only a thread that finds it asleep wakes it: a
    // hand-off to a busy context costs no system call.
    std::mutex _mutex;
    std::atomic<std::uint32_t> _wakes{0};
    std::atomic<bool> _sleeping{false};
    bool _stopping = false;
    std::atomic<bool> _hasTimers{false};
    struct Timer {
        int id;
        std::function<void()> fn;
        void* clientd;
    };
    std::multimap<Clock::time_point, Timer> _timers;
    std::unordered_map<int, std::multimap<Clock::time_point, Timer>::iterator> _timerIds;
    int _nextTimer = 0;
    std::thread _thread;

    FreeBlocks _messageMemory;

    alignas(64) std::mutex _objectsMutex;
    std::set<Source*> _sources;
    std::set<Receiver*> _receivers;
    std::vector<std::unique_ptr<TopicObject>> _topics;
};

}
