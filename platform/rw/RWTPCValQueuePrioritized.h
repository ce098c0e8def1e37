#pragma once
// Stand-in for the class library's prioritised producer/consumer queue:
// entries are read highest priority first, equal priorities in the order
// written.
#include <chrono>
#include <list>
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
        // From the tail: a stream of equal priorities costs no scan.
        auto pos = _list.end();
        while (pos != _list.begin() && std::prev(pos)->priority() < entry.priority()) --pos;
        _list.insert(pos, entry);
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
        T value = std::move(_list.front().value());
        _list.pop_front();
        took(lock);
        return value;
    }

    std::list<Entry> _list;
};
