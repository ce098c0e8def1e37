#include "Context.h"

#include "Bus.h"
#include "Errors.h"
#include "Transport.h"

#include <pthread.h>

#include <future>

namespace lbm::core {

namespace {

thread_local Context* t_current = nullptr;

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
    // Work never run (posted after the stop, or before the start) is dropped.
    for (WorkItem* w = _head; w;) {
        WorkItem* next = w->next;
        w->discard();
        w = next;
    }
}

Context* Context::current() noexcept { return t_current; }

bool Context::onThread() const noexcept { return t_current == this; }

int Context::start()
{
    _transport = makeTransport(*_options.text("bus_transport"), *this);
    if (!_transport) return fail(LBM_EINVAL, "bus transport " + *_options.text("bus_transport") + " is not available");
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
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
    // Timers that never ran may hold the objects that hold this context.
    std::multimap<Clock::time_point, Timer> timers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        timers.swap(_timers);
        _timerIds.clear();
    }
}

void Context::post(WorkItem* item)
{
    item->next = nullptr;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopped) {
            item->discard();
            return;
        }
        *_tail = item;
        _tail = &item->next;
        wake = _sleeping;
        _posted.fetch_add(1, std::memory_order_release);
    }
    if (wake) _wake.notify_one();
}

void Context::post(std::function<void()> fn) { post(new FunctionItem(std::move(fn))); }

void Context::runSync(const std::function<void()>& fn)
{
    if (onThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post(new FunctionItem([&] {
        fn();
        done.set_value();
    }));
    finished.wait();
}

int Context::addTimer(Clock::time_point due, std::function<void()> fn, void* clientd)
{
    bool wake = false;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopped) return -1;
        id = _nextTimer++;
        if (_nextTimer < 0) _nextTimer = 0;
        auto it = _timers.emplace(due, Timer{id, std::move(fn), clientd});
        _timerIds.emplace(id, it);
        wake = _sleeping;
    }
    if (wake) _wake.notify_one();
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
    return true;
}

void Context::loop()
{
    t_current = this;
    std::vector<std::function<void()>> due;
    for (;;) {
        WorkItem* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            bool spun = false;
            for (;;) {
                const auto now = Clock::now();
                while (!_timers.empty() && _timers.begin()->first <= now) {
                    due.push_back(std::move(_timers.begin()->second.fn));
                    _timerIds.erase(_timers.begin()->second.id);
                    _timers.erase(_timers.begin());
                }
                if (_head || !due.empty() || _stopping) break;
                if (_spinUsec && !spun) {
                    // Poll for a while before paying for a sleep and a wake-up.
                    spun = true;
                    const std::uint64_t seen = _posted.load(std::memory_order_relaxed);
                    const auto until = now + std::chrono::microseconds(_spinUsec);
                    lock.unlock();
                    while (_posted.load(std::memory_order_acquire) == seen && Clock::now() < until) {
#if defined(__x86_64__) || defined(__i386__)
                        __builtin_ia32_pause();
#endif
                    }
                    lock.lock();
                    continue;
                }
                _sleeping = true;
                if (_timers.empty())
                    _wake.wait(lock);
                else
                    _wake.wait_until(lock, _timers.begin()->first);
                _sleeping = false;
            }
            if (_stopping && !_head && due.empty()) {
                _stopped = true;
                break;
            }
            batch = _head;
            _head = nullptr;
            _tail = &_head;
        }
        while (batch) {
            WorkItem* next = batch->next;
            batch->run();
            batch = next;
        }
        for (auto& fn : due) fn();
        due.clear();
    }
    t_current = nullptr;
}

TopicObject* Context::addTopic(const std::string& name, const OptionSet& options, bool forSource)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _topics.push_back(std::make_unique<TopicObject>(name, options, forSource, this));
    return _topics.back().get();
}

void Context::attach(Source* s)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _sources.insert(s);
}
void Context::detach(Source* s)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _sources.erase(s);
}
void Context::attach(Receiver* r)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _receivers.insert(r);
}
void Context::detach(Receiver* r)
{
    std::lock_guard<std::mutex> lock(_objectsMutex);
    _receivers.erase(r);
}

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
