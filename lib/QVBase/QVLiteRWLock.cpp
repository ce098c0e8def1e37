#include "QVLiteRWLock.h"

#include <cstdio>
#include <stdexcept>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

QVLiteRWLock::~QVLiteRWLock() noexcept(false)
{
    State s = _state.load();
    if (s != 0)
        _raise("~QVLiteRWLock()", s);
}

void QVLiteRWLock::futex_wait(Word* word, int32_t expected)
{
    ::syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void QVLiteRWLock::futex_wake(Word* word, int32_t n)
{
    ::syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

void QVLiteRWLock::_raise(const char* where, State state)
{
    char text[256];
    std::snprintf(text, sizeof text, "QVLiteRWLock::%s - unexpected state (0x%X)", where,
                  static_cast<unsigned>(state));
    throw std::logic_error(text);
}
