#pragma once
// Stand-in for the class library's prioritised producer/consumer queue:
// entries are read highest priority first, equal priorities in the order
// written.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "RWPCBufferBase.h"

template <class T>
class RWTPriorityDecorator {
public:
    RWTPriorityDecorator() = default;
    RWTPriorityDecorator(const T& value, long priority) : _value(value), _priority(priority) {}

    const T& value() const noexcept { return _value; }
    T& value() noexcept { return _value; }
    long priority() const noexcept { return _priority; }

private:
    T _value{};
    long _priority = 0;
};

template <class T>
class RWTPCValQueuePrioritized : public RWPCBufferBase {
public:
    using Entry = RWTPriorityDecorator<T>;

    explicit RWTPCValQueuePrioritized(size_t capacity = 0) : RWPCBufferBase(capacity) {}

    // Placed after every entry of greater or equal priority. Waits while the
    // buffer is full; throws RWTHRClosedException when it is closed.
    void write(const Entry& entry)
    {
        Lock lock(_mutex);
        waitToWrite(lock);
        _byPriority[entry.priority()].push_back(entry.value());
        wrote(lock);
    }
    void write(long priority, const T& value) { write(Entry(value, priority)); }

    // Takes the first entry, waiting as long as it takes.
    T read()
    {
        Lock lock(_mutex);
        waitToRead(lock);
        return takeFirst(lock);
    }
    // RW_THR_TIMEOUT, with `value` untouched, when nothing came within the time-out.
    RWWaitStatus read(T& value, unsigned long milliseconds)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        Lock lock(_mutex);
        if (!waitToRead(lock, deadline)) return RW_THR_TIMEOUT;
        value = takeFirst(lock);
        return RW_THR_COMPLETED;
    }

private:
    T takeFirst(Lock& lock)
    {
        const auto first = _byPriority.begin();
        T value = std::move(first->second.front());
        first->second.pop_front();
        if (first->second.empty()) _byPriority.erase(first);
        took(lock);
        return value;
    }

    // One FIFO per priority, highest first: the order of one list sorted by
    // descending priority, without a scan per write.
    std::map<long, std::deque<T>, std::greater<long>> _byPriority;
};
