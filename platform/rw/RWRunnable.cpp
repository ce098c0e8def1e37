#include "RWRunnable.h"

#include <mutex>
#include <thread>

struct RWRunnable::Imp {
    explicit Imp(const RWFunctor0& f) : functor(f) {}
    ~Imp()
    {
        // The last reference may be the thread's own, dropped as it ends.
        if (thread.joinable()) thread.detach();
    }

    const RWFunctor0 functor;
    std::mutex mutex;
    // Held by join(): one joiner at a time, the others wait behind it.
    std::mutex joinMutex;
    std::thread thread;
    bool started = false;
    std::exception_ptr error;
};

RWRunnable::Imp& RWRunnable::checkedImp() const
{
    if (!_imp) throw RWTHRInvalidPointer();
    return *_imp;
}

void RWRunnable::start()
{
    Imp& imp = checkedImp();
    std::lock_guard<std::mutex> lock(imp.mutex);
    if (imp.started) throw RWTHRxmsg("Runnable already started");
    imp.thread = std::thread([self = _imp] {
        try {
            self->functor();
        } catch (...) {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->error = std::current_exception();
        }
    });
    imp.started = true;
}

void RWRunnable::join()
{
    Imp& imp = checkedImp();
    std::lock_guard<std::mutex> joinLock(imp.joinMutex);
    bool joinable;
    {
        std::lock_guard<std::mutex> lock(imp.mutex);
        joinable = imp.thread.joinable();
    }
    // Once started, only join() touches the thread object.
    if (joinable) imp.thread.join();
}

void RWRunnable::raise() const
{
    Imp& imp = checkedImp();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(imp.mutex);
        error = imp.error;
    }
    if (error) std::rethrow_exception(error);
}

RWFunctor0 RWRunnable::functor() const { return checkedImp().functor; }

RWThreadFunction RWThreadFunction::make(const RWFunctor0& functor)
{
    return RWThreadFunction(std::make_shared<Imp>(functor));
}
