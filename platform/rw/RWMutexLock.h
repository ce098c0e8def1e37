#pragma once
// Stand-in for the class library's process-private mutex.
#include <mutex>

class RWMutexLock {
public:
    RWMutexLock() = default;
    RWMutexLock(const RWMutexLock&) = delete;
    RWMutexLock& operator=(const RWMutexLock&) = delete;

    void acquire() { _mutex.lock(); }
    void release() { _mutex.unlock(); }
    bool tryAcquire() { return _mutex.try_lock(); }

    // Holds the lock for its own lifetime.
    class LockGuard {
    public:
        explicit LockGuard(RWMutexLock& lock) : _lock(lock) { _lock.acquire(); }
        ~LockGuard() { _lock.release(); }
        LockGuard(const LockGuard&) = delete;
        LockGuard& operator=(const LockGuard&) = delete;

    private:
        RWMutexLock& _lock;
    };

    // For std::lock_guard / std::unique_lock and condition_variable_any.
    void lock() { acquire(); }
    void unlock() { release(); }
    bool try_lock() { return tryAcquire(); }

private:
    std::mutex _mutex;
};
