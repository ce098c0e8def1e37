#include "Context.h"

#include "Bus.h"
#include "Errors.h"
#include "Transport.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <new>

namespace lbm::core {

namespace {

thread_local Context* t_current = nullptr;

inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A thread sleeps on a word while it still holds what the thread last saw
// (so that a change between its look and its sleep is never lost), until
// woken or, given a time, until then.
void sleepOn(std::atomic<std::uint32_t>& word, std::uint32_t seen, const Clock::time_point* until) noexcept
{
    timespec at{};
    if (until) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until->time_since_epoch()).count();
        if (ns <= 0) return;
        at.tv_sec = static_cast<time_t>(ns / 1000000000);
        at.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    // The steady clock is the monotonic one, which this wait measures by.
    static_assert(sizeof(word) == sizeof(std::uint32_t));
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen,
              until ? &at : nullptr, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void wakeOne(std::atomic<std::uint32_t>& word) noexcept
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// One thread waits for another's word that something is done. The waiter
// polls a while first and then sleeps; the word costs a system call only
// when the waiter has gone to sleep.
class Completion {
public:
    void signal() noexcept
    {
        // The waiter may be gone once the state is Done: a wake then reaches
        // at worst a later word of its stack, whose waits all look again.
        if (_state.exchange(Done, std::memory_order_acq_rel) == Asleep) wakeOne(_state);
    }
    void wait() noexcept
    {
        const auto until = Clock::now() + Poll;
        do {
            for (int i = 0; i < 32; ++i) {
                if (_state.load(std::memory_order_acquire) == Done) return;
                pause();
            }
        } while (Clock::now() < until);
        std::uint32_t expected = Waiting;
        if (!_state.compare_exchange_strong(expected, Asleep, std::memory_order_acq_rel)) return; // done
        while (_state.load(std::memory_order_acquire) != Done) sleepOn(_state, Asleep, nullptr);
    }

private:
    static constexpr std::uint32_t Waiting = 0, Asleep = 1, Done = 2;
    static constexpr auto Poll = std::chrono::microseconds(20); // a short item on an awake context
    std::atomic<std::uint32_t> _state{Waiting};
};

class FunctionItem final : public WorkItem {
public:
    explicit FunctionItem(std::function<void()> fn) : _fn(std::move(fn)) {}
    void run() override
    {
        _fn();
        delete this;
    }

private:
    std::function<void()> _fn;
};

}

Context::Context(const OptionSet& options)
    : _options(options),
      _name(*options.text("context_name")),
      _spinUsec(options.unsignedValue("context_spin_before_sleep_usec", 0))
{
}

Context::~Context()
{
    // Work never run (queued before a start that failed) is dropped.
    while (QueueNode* n = pop()) execute(n, false);
}

void* Context::takeMessageMemory(size_t size)
{
    void* mem = _messageMemory.take();
    return mem ? mem : ::operator new(size);
}

void Context::giveMessageMemory(void* mem) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    // Kept memory would hide a message used after its release.
    ::operator delete(mem);
#else
    _messageMemory.give(mem);
#endif
}

FreeBlocks::~FreeBlocks()
{
    while (void* b = _list.take()) ::operator delete(b);
}

Context* Context::current() noexcept { return t_current; }

bool Context::onThread() const noexcept { return t_current == this; }

int Context::start()
{
    // A transport that cannot start says why (a server out of reach); a
    // successful start leaves the thread's last error as it was.
    const int errnum = lastErrnum();
    const std::string errmsg = lastErrmsg();
    fail(0, "");
    _transport = makeTransport(*_options.text("bus_transport"), *this);
    if (!_transport)
        return lastErrnum() ? LBM_FAILURE
                            : fail(LBM_EINVAL, "bus transport " + *_options.text("bus_transport") + " is not available");
    fail(errnum, errmsg);
    _thread = std::thread([this] { loop(); });
    pthread_setname_np(_thread.native_handle(), "lbm-context");
    return LBM_OK;
}

void Context::stop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    wake();
    if (_thread.joinable()) _thread.join();
    // Nothing is queued from now on; what was, as the thread ended, is dropped.
    _stopped.store(true, std::memory_order_seq_cst);
    while (_pushing.load(std::memory_order_seq_cst) != 0) pause();
    while (QueueNode* n = pop()) execute(n, false);
    // Timers that never ran may hold the objects that hold this context.
    std::multimap<Clock::time_point, Timer> timers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        timers.swap(_timers);
        _timerIds.clear();
    }
}

void Context::post(WorkItem* item) { push(&item->node); }

void Context::post(std::function<void()> fn) { post(new FunctionItem(std::move(fn))); }

void Context::deliver(QueueNode* node) { push(node); }

void Context::push(QueueNode* node)
{
    _pushing.fetch_add(1, std::memory_order_seq_cst);
    if (_stopped.load(std::memory_order_seq_cst)) {
        // A stopped context does nothing more; what reaches it is dropped here.
        _pushing.fetch_sub(1, std::memory_order_seq_cst);
        execute(node, false);
        return;
    }
    enqueue(node);
    wake();
    _pushing.fetch_sub(1, std::memory_order_seq_cst);
}

void Context::wake() noexcept
{
    // Its check of the queue (and of the stop and the timers) and this look
    // at its sleep cannot both miss each other; of the threads that find it
    // asleep, the first wakes it.
    if (!_sleeping.load(std::memory_order_seq_cst) || !_sleeping.exchange(false, std::memory_order_seq_cst)) return;
    _wakes.fetch_add(1, std::memory_order_seq_cst);
    wakeOne(_wakes);
}

void Context::enqueue(QueueNode* node) noexcept
{
    node->next.store(nullptr, std::memory_order_relaxed);
    QueueNode* prev = _tail.exchange(node, std::memory_order_seq_cst);
    prev->next.store(node, std::memory_order_release);
}

QueueNode* Context::pop()
{
    QueueNode* head = _head;
    QueueNode* next = head->next.load(std::memory_order_acquire);
    if (head == &_stub) {
        if (!next) return nullptr;
        _head = head = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next) {
        _head = next;
        return head;
    }
    if (head != _tail.load(std::memory_order_acquire)) return nullptr; // a push under way
    enqueue(&_stub);
    next = head->next.load(std::memory_order_acquire);
    if (!next) return nullptr; // a push under way, behind the stub
    _head = next;
    return head;
}

void Context::execute(QueueNode* node, bool run)
{
    if (WorkItem* item = node->item) {
        run ? item->run() : item->discard();
        return;
    }
    Receiver* rcv = node->receiver;
    Frame* frame = node->frame;
    if (node->own) delete node;
    if (run)
        deliverFrame(rcv, frame);
    else
        discardFrame(frame);
}

void Context::runSync(const std::function<void()>& fn)
{
    if (onThread()) {
        fn();
        return;
    }
    Completion done;
    post(new FunctionItem([&] {
        fn();
        done.signal();
    }));
    done.wait();
}

int Context::addTimer(Clock::time_point due, std::function<void()> fn, void* clientd)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return -1;
        id = _nextTimer++;
        if (_nextTimer < 0) _nextTimer = 0;
        auto it = _timers.emplace(due, Timer{id, std::move(fn), clientd});
        _timerIds.emplace(id, it);
        _hasTimers.store(true, std::memory_order_seq_cst);
    }
    wake(); // it may sleep until a later time
    return id;
}

bool Context::cancelTimer(int id, void** clientd)
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _timerIds.find(id);
    if (it == _timerIds.end()) return false;
    if (clientd) *clientd = it->second->second.clientd;
    _timers.erase(it->second);
    _timerIds.erase(it);
    _hasTimers.store(!_timers.empty(), std::memory_order_seq_cst);
    return true;
}

// Waits for work, a due timer, the stop or a new timer; false once stopping
// with nothing left.
bool Context::sleep()
{
    const std::uint32_t seen = _wakes.load(std::memory_order_seq_cst);
    _sleeping.store(true, std::memory_order_seq_cst);
    bool stopping = false, timed = false, due = false;
    Clock::time_point until{};
    {
        std::lock_guard<std::mutex> lock(_mutex);
        stopping = _stopping;
        if (!_timers.empty()) {
            timed = true;
            until = _timers.begin()->first;
            due = until <= Clock::now();
        }
    }
    if (!pending() && !stopping && !due) sleepOn(_wakes, seen, timed ? &until : nullptr);
    _sleeping.store(false, std::memory_order_seq_cst);
    return !(stopping && !due && !pending());
}

void Context::loop()
{
    t_current = this;
    std::vector<std::function<void()>> due;
    bool idle = false;
    for (;;) {
        bool worked = false;
        while (QueueNode* n = pop()) {
            execute(n, true);
            worked = true;
        }
        if (_hasTimers.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(_mutex);
            const auto now = Clock::now();
            while (!_timers.empty() && _timers.begin()->first <= now) {
                due.push_back(std::move(_timers.begin()->second.fn));
                _timerIds.erase(_timers.begin()->second.id);
                _timers.erase(_timers.begin());
            }
            _hasTimers.store(!_timers.empty(), std::memory_order_relaxed);
        }
        for (auto& fn : due) fn();
        worked = worked || !due.empty();
        due.clear();
        if (worked) {
            idle = false;
            continue;
        }
        if (pending()) { // a push under way: it is about to land
            pause();
            continue;
        }
        if (_spinUsec && !idle) {
            // Poll for a while before paying for a sleep and a wake-up.
            idle = true;
            const auto until = Clock::now() + std::chrono::microseconds(_spinUsec);
            while (!pending() && Clock::now() < until) pause();
            continue;
        }
        idle = false;
        if (!sleep()) break;
    }
    t_current = nullptr;
}

TopicObject* Context::addTopic(const std::string& name, const OptionSet& options, bool forSource)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _topics.push_back(std::make_unique<TopicObject>(name, options, forSource, this));
    return _topics.back().get();
}

namespace {
template <class T>
void change(std::mutex& m, std::set<T*>& set, T* p, bool add)
{
    std::lock_guard<std::mutex> lock(m);
    add ? (void)set.insert(p) : (void)set.erase(p);
}
}

void Context::attach(Source* s) { change(_objectsMutex, _sources, s, true); }
void Context::detach(Source* s) { change(_objectsMutex, _sources, s, false); }
void Context::attach(Receiver* r) { change(_objectsMutex, _receivers, r, true); }
void Context::detach(Receiver* r) { change(_objectsMutex, _receivers, r, false); }

std::vector<Ref<Source>> Context::sources()
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    return {_sources.begin(), _sources.end()};
}

std::vector<Ref<Receiver>> Context::receivers()
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    return {_receivers.begin(), _receivers.end()};
}

void Context::counts(lbm_ulong_t& sources, lbm_ulong_t& receivers)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    sources = _sources.size();
    receivers = _receivers.size();
}

}
