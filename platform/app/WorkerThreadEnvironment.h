#pragma once
// A thread environment of worker threads of one kind. A handler's work
// always goes to the same worker (by its handler id), so each handler sees
// its events one at a time and in order.
#include <memory>
#include <vector>

#include <app/base/ThreadEnvironment.h>
#include <kre/kreApp/core/EventTraits.h>
#include <kre/kreApp/core/ThreadImpl.h>

namespace kre::app::core {

template <class Traits>
class WorkerThreadEnvironment : public ThreadEnvironment {
public:
    // Builds the workers; they run once start() has been called.
    explicit WorkerThreadEnvironment(unsigned workers = 1, unsigned long capacity = 0)
    {
        for (unsigned i = 0; i < (workers ? workers : 1); ++i)
            _threads.push_back(std::make_unique<ThreadT<Traits>>(capacity, Thread::SetupFunctor()));
    }
    ~WorkerThreadEnvironment() override { stop(); }

    void start()
    {
        if (_started) return;
        _started = true;
        for (auto& t : _threads) t->start();
    }
    // Idempotent; work still queued is not run.
    void stop()
    {
        if (!_started || _stopped) return;
        _stopped = true;
        for (auto& t : _threads) t->stop();
    }

    bool isTrivial() const override { return false; }
    bool enqueue(const RWFunctor0& functor, const EventPriority& priority, int handlerId) override
    {
        const auto n = static_cast<unsigned>(_threads.size());
        const unsigned i = static_cast<unsigned>(handlerId < 0 ? -(handlerId + 1) : handlerId) % n;
        return _threads[i]->enqueue(functor, priority.value());
    }
    size_t size() const
    {
        size_t n = 0;
        for (const auto& t : _threads) n += t->size();
        return n;
    }

private:
    std::vector<std::unique_ptr<ThreadT<Traits>>> _threads;
    bool _started = false;
    bool _stopped = false;
};

// Workers that busy-poll their rings: for latency-critical handlers, at the
// price of one busy processor per worker. A capacity other than 0 must be a
// power of two of at least 8.
using LowLatencyThreadEnvironment = WorkerThreadEnvironment<LowLatencyThreadTraits>;

} // namespace kre::app::core
