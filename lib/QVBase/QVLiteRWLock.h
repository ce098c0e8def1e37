#pragma once
// Reader/writer lock on one state word and one event word, sleeping through
// private futexes. Writers go first: a reader that arrives while any writer
// waits or holds steps back and sleeps until no writer is left.
// Not re-entrant in either mode.
#include <atomic>
#include <cerrno>
#include <cstdint>

#include <pthread.h>

#include <boost/thread/mutex.hpp>

template <class T>
class QVLockGuard;
template <class T>
class QVReadLockGuard;
template <class T>
class QVTryReadLockGuard;

class QVLiteRWLock {
public:
    typedef int32_t State;
    typedef int32_t Event;
    typedef std::atomic<int32_t> Word;

    typedef QVLockGuard<QVLiteRWLock> LockGuard;
    typedef QVLockGuard<QVLiteRWLock> WriteLockGuard;
    typedef QVReadLockGuard<QVLiteRWLock> ReadLockGuard;
    typedef QVTryReadLockGuard<QVLiteRWLock> TryReadLockGuard;

    enum : State {
        READERS_SHIFT = 0,
        READER_BIT = 1,
        READERS_MASK = 0x3FF,
        QUEUED_READERS_SHIFT = 10,
        QUEUED_READERS_BIT = 0x400,
        QUEUED_READERS_MASK = 0xFFC00,
        WRITERS_SHIFT = 20,
        WRITER_BIT = 0x100000,
        WRITERS_MASK = 0x3FF00000,
        LOCKED_BIT = 0x40000000,
        // holding readers or the lock bit: what keeps a writer out
        WRITERS_STATE_MASK = LOCKED_BIT | READERS_MASK,
        // any writer counted: what keeps a reader out
        READERS_STATE_MASK = WRITERS_MASK,
        ANY_READER_MASK = READERS_MASK | QUEUED_READERS_MASK,
        // result of _tryAcquire meaning "acquired"; bit 31 of a state is never set
        LOCK_DONE = -1
    };

    QVLiteRWLock() noexcept : _state(0), _writersEvent(0) {}
    QVLiteRWLock(const QVLiteRWLock&) = delete;
    QVLiteRWLock& operator=(const QVLiteRWLock&) = delete;
    // Throws std::logic_error when the lock is not idle.
    ~QVLiteRWLock() noexcept(false);

    void acquireRead()
    {
        State old = atomicAdd(&_state, READER_BIT);
        if (!_hasWriters(old))
            return;
        _queueReader();
        for (;;) {
            State s = _tryAcquireQueuedRead();
            if (s == LOCK_DONE)
                return;
            futex_wait(&_state, s);
        }
    }

    void releaseRead()
    {
        State old = atomicAdd(&_state, -READER_BIT);
        if (_isLocked(old))
            _raise("releaseRead", old);
        if (_numberOfReaders(old) == 1 && _hasWriters(old))
            _writersPost();
    }

    bool tryAcquireRead() { return _tryAcquireRead() == LOCK_DONE; }

    void acquireWrite()
    {
        if (_tryAcquireWrite() == LOCK_DONE)
            return;
        _queueWriter();
        while (_tryAcquireQueuedWrite() != LOCK_DONE) {
            Event e = _writersEvent.load();
            if (e != 0)
                _writersEvent.compare_exchange_strong(e, e - 1); // a lost race still means a fresh look
            else
                futex_wait(&_writersEvent, 0);
        }
    }

    void releaseWrite()
    {
        State old = atomicAdd(&_state, -(WRITER_BIT + LOCKED_BIT));
        if (!_isLocked(old) || !_hasWriters(old))
            _raise("releaseWrite", old);
        if ((old & WRITERS_MASK) > WRITER_BIT)
            _writersPost(); // the next writer takes over; readers keep sleeping
        else if (old & ANY_READER_MASK)
            futex_wake(&_state, 0x7FFFFFFF);
    }

    bool tryAcquireWrite() { return _tryAcquireWrite() == LOCK_DONE; }

    // Aliases for the standard lockable forms and the guards.
    void lock_shared() { acquireRead(); }
    void unlock_shared() { releaseRead(); }
    bool try_lock_shared() { return tryAcquireRead(); }
    void acquire() { acquireWrite(); }
    void release() { releaseWrite(); }
    void lock() { acquireWrite(); }
    void unlock() { releaseWrite(); }
    bool try_lock() { return tryAcquireWrite(); }

    // Returns the value before the addition.
    static State atomicAdd(Word* word, State amount) { return word->fetch_add(amount); }
    // Results are not looked at: every wait is followed by a new look at the word.
    static void futex_wait(Word* word, int32_t expected);
    static void futex_wake(Word* word, int32_t n);

private:
    State _tryAcquire(State mask, State add)
    {
        State s = _state.load();
        for (;;) {
            if (s & mask)
                return s;
            if (_state.compare_exchange_weak(s, s + add))
                return LOCK_DONE;
        }
    }
    State _tryAcquireRead() { return _tryAcquire(READERS_STATE_MASK, READER_BIT); }
    State _tryAcquireWrite() { return _tryAcquire(WRITERS_STATE_MASK, WRITER_BIT + LOCKED_BIT); }
    // Moves a sleeping reader back to the holding field.
    State _tryAcquireQueuedRead() { return _tryAcquire(READERS_STATE_MASK, -(QUEUED_READERS_BIT - READER_BIT)); }
    State _tryAcquireQueuedWrite() { return _tryAcquire(WRITERS_STATE_MASK, LOCKED_BIT); }

    void _queueReader()
    {
        // With the 1 already added this moves the reader to the sleeping field.
        State old = atomicAdd(&_state, QUEUED_READERS_BIT - READER_BIT);
        // A writer may have seen our transient count and gone to sleep.
        if (_numberOfReaders(old) == 1 && _hasWriters(old) && !_isLocked(old))
            _writersPost();
    }
    void _queueWriter() { atomicAdd(&_state, WRITER_BIT); }

    void _writersPost()
    {
        Event n = atomicAdd(&_writersEvent, 1) + 1;
        futex_wake(&_writersEvent, n);
    }

    [[noreturn]] static void _raise(const char* where, State state);

    static bool _hasReaders(State s) { return (s & READERS_MASK) != 0; }
    static bool _hasQueuedReaders(State s) { return (s & QUEUED_READERS_MASK) != 0; }
    static bool _hasWriters(State s) { return (s & WRITERS_MASK) != 0; }
    static bool _isLocked(State s) { return (s & LOCKED_BIT) != 0; }
    static State _numberOfReaders(State s) { return (s & READERS_MASK) >> READERS_SHIFT; }

    Word _state;
    Word _writersEvent;
};

static_assert(sizeof(QVLiteRWLock::Word) == sizeof(int32_t) && QVLiteRWLock::Word::is_always_lock_free,
              "the futex words must be plain 32-bit integers");

// Guards: take a lock for a scope. A guard belongs to the thread and scope
// that built it. Releasing a corrupt lock lets its logic error out of the
// guard's destructor.
template <class T>
class QVGuardBase {
public:
    QVGuardBase(const QVGuardBase&) = delete;
    QVGuardBase& operator=(const QVGuardBase&) = delete;

    void acquire()
    {
        _locked = true;
        _resource.lock();
    }
    void release()
    {
        if (_locked) {
            _locked = false;
            _resource.unlock();
        }
    }
    bool tryAcquire() { return _locked = _resource.try_lock(); }
    bool isAcquired() const { return _locked; }
    T& resource() const { return _resource; }

protected:
    QVGuardBase(T& resource, bool locked) : _resource(resource), _locked(locked) {}
    ~QVGuardBase() = default;

    T& _resource;
    bool _locked;
};

template <class T>
class QVReadGuardBase : public QVGuardBase<T> {
public:
    void acquire()
    {
        this->_locked = true;
        this->_resource.lock_shared();
    }
    void release()
    {
        if (this->_locked) {
            this->_locked = false;
            this->_resource.unlock_shared();
        }
    }
    bool tryAcquire() { return this->_locked = this->_resource.try_lock_shared(); }

protected:
    QVReadGuardBase(T& resource, bool locked) : QVGuardBase<T>(resource, locked) {}
    ~QVReadGuardBase() = default;
};

template <class T>
class QVLockGuard : public QVGuardBase<T> {
public:
    explicit QVLockGuard(T& lock) : QVGuardBase<T>(lock, true) { this->_resource.acquireWrite(); }
    ~QVLockGuard() noexcept(false)
    {
        if (this->_locked) {
            this->_resource.releaseWrite();
            this->_locked = false;
        }
    }
};

template <class T>
class QVReadLockGuard : public QVReadGuardBase<T> {
public:
    explicit QVReadLockGuard(T& lock) : QVReadGuardBase<T>(lock, true) { this->_resource.acquireRead(); }
    ~QVReadLockGuard() noexcept(false)
    {
        if (this->_locked) {
            this->_resource.releaseRead();
            this->_locked = false;
        }
    }
};

// Readers must check isAcquired() before touching the guarded data.
template <class T>
class QVTryReadLockGuard : public QVReadGuardBase<T> {
public:
    explicit QVTryReadLockGuard(T& lock) : QVReadGuardBase<T>(lock, lock.tryAcquireRead()) {}
    ~QVTryReadLockGuard() noexcept(false)
    {
        if (this->_locked) {
            this->_resource.releaseRead();
            this->_locked = false;
        }
    }
};

template <>
class QVLockGuard<boost::mutex> : public QVGuardBase<boost::mutex> {
public:
    explicit QVLockGuard(boost::mutex& m) : QVGuardBase<boost::mutex>(m, true) { _resource.lock(); }
    ~QVLockGuard()
    {
        if (_locked) {
            while (::pthread_mutex_unlock(_resource.native_handle()) == EINTR) {
            }
            _locked = false;
        }
    }
};
