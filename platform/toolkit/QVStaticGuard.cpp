#include "QVStaticGuard.h"

#include "QVBaseException.h"

#include <new>

namespace QVBaseInternal {

std::recursive_mutex& LocalStaticGuard::mutex(volatile State&)
{
    // Built on first use, whatever the order of static initialisers, and
    // deliberately never destroyed.
    alignas(std::recursive_mutex) static unsigned char storage[sizeof(std::recursive_mutex)];
    static std::recursive_mutex* m = new (storage) std::recursive_mutex;
    return *m;
}

LocalStaticGuard::LocalStaticGuard(volatile State& state) : _state(state)
{
    if (load(_state) == 2) return;
    mutex(_state).lock();
    if (load(_state) == 1) {
        // Only this thread can hold the mutex with the state at 1: the object
        // is being built further up this very stack. Marking it built would
        // hand out an unconstructed object.
        mutex(_state).unlock();
        throw QVBaseException("recursive first-use construction of a static object");
    }
    if (load(_state) != 0) {
        store(_state, 2);
        mutex(_state).unlock();
        return;
    }
    store(_state, 1);
    _locked = true;
}

LocalStaticGuard::~LocalStaticGuard()
{
    if (_locked) unlock<false>();
}

}
