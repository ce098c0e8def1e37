#pragma once
// Thread bodies whose escaping exceptions are logged rather than left to end
// the process.
#include <exception>
#include <utility>

#include <rw/RWRunnable.h>

namespace kre::utility {

// Logs at Error "thread ended by an exception: " and the text of the
// exception being handled. Call it in a catch block.
void logThreadBodyException();

// Calls body(); an exception that escapes it is logged and handed back
// (null when the body returned).
template <class Body>
std::exception_ptr runThreadBody(Body&& body)
{
    try {
        std::forward<Body>(body)();
        return nullptr;
    } catch (...) {
        logThreadBodyException();
        return std::current_exception();
    }
}

// The runnable to start in place of `runnable` (not yet started): it runs the
// same functor, logs an exception that ends it, and keeps that exception for
// its raise().
RWThreadFunction threadFunction(const RWThreadFunction& runnable);

} // namespace kre::utility
