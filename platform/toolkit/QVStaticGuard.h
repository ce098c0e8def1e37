#pragma once
// Guard of first-use construction of objects in static storage. The guarded
// state byte is 0 (not built), 1 (being built) or 2 (built); it may be read
// without the lock, so every access goes through atomic operations.
#include <mutex>

namespace QVBaseInternal {

class LocalStaticGuard {
public:
    using State = unsigned char;

    // Unless the state is already 2, takes the guard mutex. Holding it: a
    // non-zero state (another thread finished meanwhile) becomes 2 and the
    // mutex is let go; a zero state becomes 1 and the mutex is kept for the
    // caller's construction.
    explicit LocalStaticGuard(volatile State& state);
    // Construction failed part way: back to 0 so that a later call retries.
    // Reaching the same object again while building it raises QVBaseException.
    ~LocalStaticGuard();
    LocalStaticGuard(const LocalStaticGuard&) = delete;
    LocalStaticGuard& operator=(const LocalStaticGuard&) = delete;

    // unlock<true>: built, state 2. unlock<false>: failed, state 0.
    // Either releases the mutex; a guard that does not hold it does nothing.
    template <bool Success>
    void unlock()
    {
        if (!_locked) return;
        store(_state, Success ? 2 : 0);
        _locked = false;
        mutex(_state).unlock();
    }

    // True while this guard holds the mutex: the caller is to build.
    bool locked() const noexcept { return _locked; }

    // The process-wide mutex serialising first-use construction. Recursive,
    // since building one static object may first build another. It is never
    // destroyed, so it stays usable during static destruction.
    static std::recursive_mutex& mutex(volatile State& state);

    static State load(const volatile State& state) noexcept
    {
        return __atomic_load_n(&state, __ATOMIC_ACQUIRE);
    }
    static void store(volatile State& state, State value) noexcept
    {
        __atomic_store_n(&state, value, __ATOMIC_RELEASE);
    }

private:
    volatile State& _state;
    bool _locked = false;
};

}
