#pragma once
// A worker thread: one operating-system thread that runs queued functors one
// at a time and reports its liveness to the thread monitor. Thread
// environments create, start, feed, stop and destroy them, in that order.
#include <cstddef>

#include <boost/function.hpp>

#include <QVBase/QVManagedPointer.h>
#include <kre/kreApp/core/ThreadTraits.h>
#include <rw/RWFunctor.h>

namespace kre::app::core {

class Thread {
public:
    using Ptr = QVManagedPointer<Thread, QVDefaultRefCountingTraits>;
    // Called once on the worker thread before its first functor.
    using SetupFunctor = boost::function<bool()>;

    explicit Thread(const ThreadType& type_) : _type(type_) {}
    virtual ~Thread() {}

    // Lets the worker begin; functors queued before run after it.
    virtual void start() = 0;
    // Ends the worker and waits for it; call from a thread other than the worker.
    virtual void stop() = 0;
    // Queues a copy of the functor, waiting while the queue is full; false
    // (logged) when the functor is empty or the queue refuses it.
    virtual bool enqueue(const RWFunctor0& functor_, long priority_) = 0;
    // Queued functors, plus one while a functor executes.
    virtual size_t size() const = 0;
    virtual ThreadType type() const { return _type; }

protected:
    ThreadType _type;
};

} // namespace kre::app::core
