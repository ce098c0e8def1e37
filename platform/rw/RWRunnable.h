#pragma once
// Stand-in for the class library's runnables: a counted handle on a body
// that runs a functor on a thread of its own. An exception that ends the
// functor is kept by the runnable (raise() throws it again on the caller's
// thread) instead of ending the process.
#include <exception>
#include <memory>

#include "RWFunctor.h"

class RWRunnable {
public:
    // An empty handle: start() and join() throw RWTHRInvalidPointer.
    RWRunnable() noexcept = default;
    virtual ~RWRunnable() = default;

    bool isValid() const noexcept { return _imp != nullptr; }

    // Runs the functor on a new thread. A runnable runs once: a second
    // start() throws RWTHRxmsg.
    void start();
    // Waits until the functor has returned; at once when it never started.
    void join();
    // Throws the exception that ended the functor, if one did.
    void raise() const;
    // The functor that start() runs.
    RWFunctor0 functor() const;

    // Same body.
    friend bool operator==(const RWRunnable& a, const RWRunnable& b) noexcept { return a._imp == b._imp; }

protected:
    struct Imp;
    explicit RWRunnable(std::shared_ptr<Imp> imp) noexcept : _imp(std::move(imp)) {}

private:
    Imp& checkedImp() const;

    // The thread holds a reference too: releasing every handle of a started
    // runnable neither stops nor joins its thread.
    std::shared_ptr<Imp> _imp;
};

class RWThreadFunction : public RWRunnable {
public:
    RWThreadFunction() noexcept = default;

    static RWThreadFunction make(const RWFunctor0& functor);

private:
    using RWRunnable::RWRunnable;
};
