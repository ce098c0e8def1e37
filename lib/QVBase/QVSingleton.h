#pragma once
// Lazy process-wide singletons and objects in static storage that are built
// on first use, so that they can be reached from the static initialisers of
// other units whatever the order in which those run.
#include <atomic>
#include <cstdint>
#include <new>

#include <boost/noncopyable.hpp>
#include <boost/thread/mutex.hpp>

#include <QVBase/QVLiteRWLock.h>
#include <QVTools/QVFunction.h>
#include <toolkit/QVStaticGuard.h>

// Guard that takes the lock only if it is free; check isAcquired() before
// touching what it protects.
template <class T>
class QVTryLockGuard : public QVGuardBase<T> {
public:
    explicit QVTryLockGuard(T& lock) : QVGuardBase<T>(lock, lock.try_lock()) {}
    ~QVTryLockGuard() { this->release(); }
};

// Lets go of a lock the caller holds for a scope and takes it back at the end.
template <class T>
class QVUnlockGuard {
public:
    explicit QVUnlockGuard(T& lock) : _resource(lock) { _resource.unlock(); }
    ~QVUnlockGuard() { _resource.lock(); }
    QVUnlockGuard(const QVUnlockGuard&) = delete;
    QVUnlockGuard& operator=(const QVUnlockGuard&) = delete;

private:
    T& _resource;
};

// One T in static storage, built on first use and destroyed with the
// storage. Meant for objects of static storage duration only: a static
// instance is constant-initialised, so no initialiser ever overwrites an
// object that an earlier initialiser of another unit has already built.
template <class T>
class QVStaticDeferred : private boost::noncopyable {
    using Guard = QVBaseInternal::LocalStaticGuard;

public:
    constexpr QVStaticDeferred() noexcept : _stor{}, _state(0) {}

    ~QVStaticDeferred()
    {
        if (Guard::load(_state) == 2) {
            object()->~T();
            Guard::store(_state, 0);
        }
    }

    T& instance() { return getInst(); }
    const T& instance() const { return const_cast<QVStaticDeferred*>(this)->getInst(); }
    T& operator()() { return getInst(); }
    const T& operator()() const { return instance(); }
    operator T&() { return getInst(); }
    operator const T&() const { return instance(); }

    bool isInitialized() const noexcept { return Guard::load(_state) == 2; }

protected:
    // Fast path: one acquire load. First use: the guard serialises builders;
    // a constructor that throws leaves the state at 0 for a later retry.
    T& getInst()
    {
        if (Guard::load(_state) != 2) {
            Guard guard(_state);
            if (guard.locked()) {
                ::new (static_cast<void*>(_stor)) T();
                guard.template unlock<true>();
            }
        }
        return *object();
    }

private:
    T* object() noexcept { return std::launder(reinterpret_cast<T*>(_stor)); }

    alignas(T) unsigned char _stor[sizeof(T)];
    volatile unsigned char _state;
};

// A mutex in static storage with the guard types that lock it.
template <class Mutex>
class QVStaticLockable : public QVStaticDeferred<Mutex> {
public:
    using LockGuard = QVLockGuard<Mutex>;
    using ReadLockGuard = LockGuard;
    using WriteLockGuard = LockGuard;
    using TryLockGuard = QVTryLockGuard<Mutex>;
    using TryReadLockGuard = TryLockGuard;
    using TryWriteLockGuard = TryLockGuard;
    using UnlockGuard = QVUnlockGuard<Mutex>;
    using ReadUnlockGuard = UnlockGuard;
    using WriteUnlockGuard = UnlockGuard;

    constexpr QVStaticLockable() noexcept = default;
};

template <class T>
class QVSingleton;

namespace QVBaseInternal {

// Owns an instance while its initialisation callback runs, so that a
// callback that throws does not leak the half-built object.
template <class T, class S>
class InstanceDeleteHelper : private boost::noncopyable {
public:
    explicit InstanceDeleteHelper(T* p) noexcept : _pImpl(p) {}
    ~InstanceDeleteHelper()
    {
        if (_pImpl != nullptr) S::deleteObject(_pImpl);
    }

    T* get() const noexcept { return _pImpl; }
    T& operator*() const noexcept { return *_pImpl; }
    T* release() noexcept
    {
        T* p = _pImpl;
        _pImpl = nullptr;
        return p;
    }

private:
    T* _pImpl;
};

// Exit hook of one singleton type: deletes the instance only when asked to
// with destructOnExit(true). Runs with no other thread left, so no lock.
template <class T>
class SingletonDestructor {
public:
    SingletonDestructor() noexcept = default;
    ~SingletonDestructor() { QVSingleton<T>::destructAtExit(); }
};

}

template <class T>
class QVSingleton : private boost::noncopyable {
public:
    using InitCallback = QVFunction<void(T&)>;
    using LockGuard = typename QVStaticLockable<boost::mutex>::LockGuard;
    using AtomicInt = std::atomic<int32_t>;

    // After creation: one acquire load and a test, no lock.
    static T& instance()
    {
        T* p = _pImpl.load(std::memory_order_acquire);
        return p != nullptr ? *p : createInstance();
    }

    // Set under the creation lock, so that a creation in progress sees either
    // the old callback or the new one.
    static void initCallback(const InitCallback& cb)
    {
        LockGuard guard(_lock.instance());
        _initCB = cb;
    }
    static InitCallback initCallback()
    {
        LockGuard guard(_lock.instance());
        return _initCB;
    }

    static void destructOnExit(bool on) noexcept { _destruct.store(on ? 1 : 0, std::memory_order_relaxed); }
    static bool destructOnExit() noexcept { return _destruct.load(std::memory_order_relaxed) != 0; }

protected:
    QVSingleton() = default;
    ~QVSingleton() = default;

    static T* constructObject() { return new T; }

    static T& createInstance()
    {
        LockGuard guard(_lock.instance());
        if (T* p = _pImpl.load(std::memory_order_relaxed)) return *p;
        T* p = constructObject();
        if (_initCB.isValid()) {
            QVBaseInternal::InstanceDeleteHelper<T, QVSingleton<T>> holder(p);
            _initCB(*holder);
            p = holder.release();
        }
        // Release store: whatever the constructor and the callback wrote is
        // visible to every thread that sees the pointer.
        _pImpl.store(p, std::memory_order_release);
        // Registered with the exit handlers on the first creation only.
        static QVBaseInternal::SingletonDestructor<T> singletonDestructor;
        (void)singletonDestructor;
        return *p;
    }

    static void deleteObject(T* p) { delete p; }

    static void destroyInstance()
    {
        LockGuard guard(_lock.instance());
        T* p = _pImpl.exchange(nullptr, std::memory_order_acq_rel);
        deleteObject(p);
    }

    // Deletes p, and forgets it when it is the published instance.
    static void destroyInstance(T* p)
    {
        LockGuard guard(_lock.instance());
        T* expected = p;
        _pImpl.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        deleteObject(p);
    }

private:
    friend class QVBaseInternal::InstanceDeleteHelper<T, QVSingleton<T>>;
    friend class QVBaseInternal::SingletonDestructor<T>;

    static void destructAtExit()
    {
        if (_destruct.load(std::memory_order_relaxed) == 0) return;
        T* p = _pImpl.exchange(nullptr, std::memory_order_acq_rel);
        deleteObject(p);
    }

    static QVStaticLockable<boost::mutex> _lock;
    static std::atomic<T*> _pImpl;
    static AtomicInt _destruct;
    static InitCallback _initCB;
};

// The lock, the pointer and the flag are constant-initialised, so they are
// valid before any dynamic initialiser runs.
template <class T>
constinit QVStaticLockable<boost::mutex> QVSingleton<T>::_lock;
template <class T>
constinit std::atomic<T*> QVSingleton<T>::_pImpl{nullptr};
template <class T>
constinit typename QVSingleton<T>::AtomicInt QVSingleton<T>::_destruct{0};
template <class T>
typename QVSingleton<T>::InitCallback QVSingleton<T>::_initCB;
