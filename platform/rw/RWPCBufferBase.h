#pragma once
// Stand-in for the class library's producer/consumer buffers: a monitor (one
// mutex, a not-empty and a not-full condition) and an open flag around the
// entries of a derived buffer. Writers wait while the buffer is full; a
// closed buffer refuses writes and lets readers take what is left.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "RWTHRClosedException.h"

enum RWWaitStatus { RW_THR_TIMEOUT = 0, RW_THR_COMPLETED = 1 };

class RWPCBufferBase {
public:
    // Capacity 0: no limit.
    explicit RWPCBufferBase(size_t capacity = 0) : _capacity(capacity) {}
    RWPCBufferBase(const RWPCBufferBase&) = delete;
    RWPCBufferBase& operator=(const RWPCBufferBase&) = delete;
    virtual ~RWPCBufferBase() = default;

    size_t capacity() const
    {
        Lock lock(_mutex);
        return _capacity;
    }
    // Writers waiting on the old limit re-check against the new one.
    void setCapacity(size_t capacity)
    {
        Lock lock(_mutex);
        _capacity = capacity;
        _notFull.notify_all();
    }
    size_t entries() const
    {
        Lock lock(_mutex);
        return _entries;
    }
    bool isOpen() const
    {
        Lock lock(_mutex);
        return _isOpen;
    }
    // Wakes every waiting reader and writer; the entries stay.
    void close()
    {
        Lock lock(_mutex);
        _isOpen = false;
        _notEmpty.notify_all();
        _notFull.notify_all();
    }

protected:
    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    // Waits for room; throws RWTHRClosedException once the buffer is closed.
    void waitToWrite(Lock& lock)
    {
        _notFull.wait(lock, [this] { return !_isOpen || _capacity == 0 || _entries < _capacity; });
        if (!_isOpen) throw RWTHRClosedException();
    }
    void wrote(Lock&)
    {
        ++_entries;
        _notEmpty.notify_one();
    }

    // Waits for an entry; throws RWTHRClosedException when the buffer is
    // closed and has none left to give.
    void waitToRead(Lock& lock)
    {
        _notEmpty.wait(lock, [this] { return _entries != 0 || !_isOpen; });
        if (_entries == 0) throw RWTHRClosedException();
    }
    // As waitToRead, false when nothing came before the deadline.
    bool waitToRead(Lock& lock, Clock::time_point deadline)
    {
        if (!_notEmpty.wait_until(lock, deadline, [this] { return _entries != 0 || !_isOpen; })) return false;
        if (_entries == 0) throw RWTHRClosedException();
        return true;
    }
    void took(Lock&)
    {
        --_entries;
        _notFull.notify_one();
    }

    mutable std::mutex _mutex;

private:
    std::condition_variable _notEmpty;
    std::condition_variable _notFull;
    size_t _capacity;
    size_t _entries = 0;
    bool _isOpen = true;
};
