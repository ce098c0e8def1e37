#pragma once
// The worker-thread template and its kinds. A traits structure per kind
// supplies the thread type, the queue type and the few operations in which
// the kinds differ; the loop is the same for all.
//
// An exception that escapes a functor (other than the kind's interrupt and
// close exceptions), the set-up functor or the monitor registration ends the
// worker: run() logs it, closes the queue (nothing would run what it took
// later), asks for the application's shutdown, gives the start gate back and
// rethrows it. It then ends the thread body, which logs it once more ("thread
// ended by an exception: ...") instead of letting it end the process.
//
// A worker that is stopped or destroyed without having been started is let
// through the gate to end at once, and joined: its thread would otherwise
// wait at the gate for ever, inside an object that may be gone.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include <boost/bind/bind.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <QVBase/QVFastList.h>
#include <QVBase/QVManagedPointer.h>
#include <QVBase/QVPCQueue.h>
#include <app/base/App.h>
#include <app/base/NanoTimerBase.h>
#include <ZV/utility/core/ExceptionText.h>
#include <ZV/utility/core/MPSCQueue.h>
#include <ZV/utility/core/ThreadFunction.h>
#include <kre/kreApp/core/Thread.h>
#include <rw/RWRunnable.h>
#include <rw/RWTHRClosedException.h>
#include <rw/RWTHRInvalidPointer.h>
#include <rw/RWTPCValQueuePrioritized.h>
#include <toolkit/QVLog.h>
#include <toolkit/QVNetThreadMonitor.h>

namespace kre::app::core {

namespace detail {

// Start gate: closed when made; start() opens it from any thread, the worker
// takes it on entry and gives it back when it leaves run().
class StartGate {
public:
    StartGate() = default;
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    void lock()
    {
        std::unique_lock<std::mutex> l(_mutex);
        _open.wait(l, [this] { return _isOpen; });
        _isOpen = false;
    }
    void unlock()
    {
        {
            std::lock_guard<std::mutex> l(_mutex);
            _isOpen = true;
        }
        _open.notify_one();
    }

private:
    std::mutex _mutex;
    std::condition_variable _open;
    bool _isOpen = false;
};

} // namespace detail

// What the kinds share: the monitor time-outs.
struct ThreadTraitsBase {
    // A monitor time-out in whole milliseconds.
    static unsigned long milliseconds(const QVNetTimeValue& t_)
    {
        return static_cast<unsigned long>(t_.seconds() * 1000 + t_.microseconds() / 1000);
    }
    // Queue-read time-out in milliseconds: half the monitor time-out.
    static unsigned long nextTimeout(const QVNetTimeValue& t_) { return milliseconds(t_) / 2; }
    // The monitor time-out after a read: what heartbeat() answers once the
    // monitor runs; before that the configured one, but at least a minute.
    static QVNetTimeValue refreshTimeout(QVNetThreadMonitor& monitor_)
    {
        if (monitor_.isStarted()) return monitor_.heartbeat();
        const QVNetTimeValue t = monitor_.threadTimeout();
        return milliseconds(t) < 60000 ? QVNetTimeValue(60, 0) : t;
    }
};

// A class-library runnable draining a prioritised buffer.
struct CompatibleThreadTraits : ThreadTraitsBase {
    using Thread = RWThreadFunction;
    using PCQ = RWTPCValQueuePrioritized<RWFunctor0>;
    using PCQReadStatus = RWWaitStatus;
    // Thrown by neither the buffer nor the thread library.
    using InterruptException = CompatibleThreadTraits;
    using CloseException = RWTHRClosedException;
    static constexpr ThreadTypeTraits::Enum Kind = ThreadTypeTraits::CompatibleThread;

    // Capacity 0: no limit.
    static PCQ makeQueue(unsigned long capacity_) { return PCQ(capacity_); }
    template <class Owner>
    static Thread makeThread(Owner& owner_)
    {
        return kre::utility::threadFunction(RWThreadFunction::make(rwtMakeFunctor0(owner_, &Owner::run)));
    }
    static void enqueue(PCQ& queue_, const RWFunctor0& functor_, long priority_)
    {
        queue_.write(RWTPriorityDecorator<RWFunctor0>(functor_, priority_));
    }
    static PCQReadStatus read(PCQ& queue_, RWFunctor0& functor_, unsigned long milliseconds_)
    {
        return queue_.read(functor_, milliseconds_);
    }
    static bool isPCQReadTimeout(PCQReadStatus status_) { return status_ == RW_THR_TIMEOUT; }
    static size_t size(const PCQ& queue_) { return queue_.entries(); }
    static void close(PCQ& queue_) { queue_.close(); }
    static void startThread(Thread& thread_) { thread_.start(); }
    static void joinThread(Thread& thread_) { thread_.join(); }
    // Dropping the handle neither stops nor joins the thread.
    static void releaseThread(Thread&) {}
};

// The kinds whose worker is a boost thread, started at construction.
struct BoostThreadTraitsBase : ThreadTraitsBase {
    using Thread = boost::thread;
    using InterruptException = boost::thread_interrupted;

    // The thread starts at once and waits at the owner's start gate.
    template <class Owner>
    static Thread makeThread(Owner& owner_)
    {
        return boost::thread([body = boost::bind(&Owner::run, &owner_)] { kre::utility::runThreadBody(body); });
    }
    static void startThread(Thread&) {}
    static void joinThread(Thread& thread_)
    {
        if (thread_.joinable()) thread_.join();
    }
    static void releaseThread(Thread& thread_) { thread_.detach(); }
};

// A boost thread draining the toolkit's blocking queue; priorities unused.
struct NewThreadTraits : BoostThreadTraitsBase {
    using PCQ = QVPCQueue<RWFunctor0, QVFastList<RWFunctor0, QVFastListO1Splice>>;
    using PCQReadStatus = bool;
    using CloseException = QVPCQueueClosedException;
    static constexpr ThreadTypeTraits::Enum Kind = ThreadTypeTraits::NewThread;

    // Capacity 0: 2,147,483,647.
    static PCQ makeQueue(unsigned long capacity_) { return PCQ(capacity_, 0); }
    static void enqueue(PCQ& queue_, const RWFunctor0& functor_, long) { queue_.write(functor_); }
    static PCQReadStatus read(PCQ& queue_, RWFunctor0& functor_, unsigned long milliseconds_)
    {
        return queue_.read(functor_, milliseconds_);
    }
    static bool isPCQReadTimeout(PCQReadStatus status_) { return !status_; }
    static size_t size(const PCQ& queue_) { return queue_.size(); }
    static void close(PCQ& queue_) { queue_.close(); }
};

// A boost thread that busy-polls a lock-free ring: producers take no lock
// and the idle worker never sleeps, at the price of one busy processor.
// The functor's body moves into the ring and out of the caller's object,
// so queueing changes no reference count; the caller's object must not be
// one declared const. Priorities are unused: the order is that of the
// producers' tickets.
struct LowLatencyThreadTraits : BoostThreadTraitsBase {
    using PCQ = kre::utility::MPSCQueue<RWFunctor0, 0>;
    using PCQReadStatus = bool;
    using CloseException = RWTHRClosedException;
    static constexpr ThreadTypeTraits::Enum Kind = ThreadTypeTraits::LowLatencyThread;
    static constexpr unsigned long DefaultCapacity = 8388608;
    // Cycles per millisecond assumed while the rate has not been measured.
    static constexpr std::uint32_t DefaultCpuFreqKhz = 3000000;

    // Capacity 0: 8,388,608 slots. Other capacities must be powers of two of
    // at least 8 (std::invalid_argument otherwise).
    static PCQ makeQueue(unsigned long capacity_) { return PCQ(capacity_ ? capacity_ : DefaultCapacity); }
    // Nothing can be queued once the ring is closed, also by a producer that
    // waits on a full ring when the close comes; the functor then stays with
    // the caller.
    static void enqueue(PCQ& queue_, const RWFunctor0& functor_, long)
    {
        RWFunctor0& taken = const_cast<RWFunctor0&>(functor_);
        queue_.write(taken);
        if (taken.isValid()) throw RWTHRClosedException();
    }
    static PCQReadStatus read(PCQ& queue_, RWFunctor0& functor_, unsigned long cycles_)
    {
        return queue_.read(functor_, cycles_);
    }
    static bool isPCQReadTimeout(PCQReadStatus status_) { return !status_; }
    // The read budget in processor cycles: a quarter of the monitor time-out.
    static unsigned long readBudget(std::uint32_t khz_, const QVNetTimeValue& t_)
    {
        return static_cast<unsigned long>(khz_ ? khz_ : DefaultCpuFreqKhz) * (milliseconds(t_) / 4);
    }
    static unsigned long nextTimeout(const QVNetTimeValue& t_)
    {
        // The rate as it was at the first read of the process.
        static const std::uint32_t khz = kre::utility::NanoTimerBase::CpuFreqKhz.load(std::memory_order_relaxed);
        return readBudget(khz, t_);
    }
    static size_t size(const PCQ& queue_) { return queue_.size(); }
    static void close(PCQ& queue_) { queue_.close(); }
};

template <class Traits>
class ThreadT : public Thread {
public:
    using Ptr = QVManagedPointer<ThreadT<Traits>, QVDefaultRefCountingTraits>;

    ThreadT(unsigned long capacity_, const boost::function<bool()>& setupFunctor_)
        : Thread(ThreadType(Traits::Kind, ThreadType::initialize())),
          _queue(Traits::makeQueue(capacity_)),
          _setupFunctor(setupFunctor_)
    {
        // The gate is closed before a thread that waits at it exists.
        _thread = Traits::makeThread(*this);
    }

    ~ThreadT() override
    {
        if (!_started) releaseUnstarted();
        Traits::releaseThread(_thread);
    }

    void start() override
    {
        _started = true;
        _isRunning.store(true, std::memory_order_relaxed);
        _barrier.unlock();
        Traits::startThread(_thread);
    }

    void stop() override
    {
        _isRunning.store(false, std::memory_order_relaxed);
        QV_LOG(QVLog::Info) << "Thread::stop() is called, about to close the queue now, there are "
                            << Traits::size(_queue) << " elements left in the queue" << QVLog::send;
        Traits::close(_queue);
        if (!_started) {
            releaseUnstarted();
            return;
        }
        Traits::joinThread(_thread);
    }

    bool enqueue(const RWFunctor0& functor_, long priority_) override
    {
        try {
            // An empty functor would end the worker that invoked it (an empty
            // ring slot also marks one not yet written).
            if (!functor_.isValid()) throw RWTHRInvalidPointer();
            Traits::enqueue(_queue, functor_, priority_);
            return true;
        } catch (...) {
            QV_LOG(QVLog::Error) << "Thread::enqueue" << kre::utility::caughtExceptionString() << QVLog::send;
            return false;
        }
    }

    size_t size() const override
    {
        return Traits::size(_queue) + (_isBusy.load(std::memory_order_relaxed) ? 1 : 0);
    }

    // The worker body.
    void run()
    {
        _barrier.lock();
        if (!_started) {
            _barrier.unlock();
            return;
        }
        QVNetThreadMonitor* pMonitor = nullptr;
        QVNetTimeValue timeout;
        try {
            if (_setupFunctor) _setupFunctor();
            pMonitor = &QVNetThreadMonitor::instance();
            pMonitor->registerThread("");
            timeout = pMonitor->threadTimeout();
        } catch (...) {
            endByException();
            throw;
        }
        QVNetThreadMonitor& monitor = *pMonitor;
        while (_isRunning.load(std::memory_order_relaxed)) {
            try {
                RWFunctor0 functor;
                const typename Traits::PCQReadStatus status =
                    Traits::read(_queue, functor, Traits::nextTimeout(timeout));
                timeout = Traits::refreshTimeout(monitor);
                if (!Traits::isPCQReadTimeout(status)) {
                    Busy busy(_isBusy);
                    functor();
                }
            } catch (const typename Traits::InterruptException&) {
                QV_LOG(QVLog::Info) << "thread has been interrupted, continue..." << QVLog::send;
            } catch (const typename Traits::CloseException&) {
                QV_LOG(QVLog::Info) << "closing thread..." << QVLog::send;
                monitor.unregisterThread();
                break;
            } catch (...) {
                endByException();
                throw;
            }
        }
        QV_LOG(QVLog::Info) << "thread is terminated" << QVLog::send;
        _barrier.unlock();
    }

private:
    // For an exception about to leave run(): logged, the queue closed so that
    // later work is refused, a shutdown asked for, and the gate given back.
    void endByException()
    {
        QV_LOG(QVLog::Error) << "Thread::run: " << kre::utility::caughtExceptionString() << QVLog::send;
        QV_LOG(QVLog::Error) << "about to rethrow the exception to the outer callers" << QVLog::send;
        Traits::close(_queue);
        QV_LOG(QVLog::Error) << "Thread::run: the queue is closed with " << Traits::size(_queue)
                             << " elements left in it; shutting the application down" << QVLog::send;
        App::asyncShutdown(-1);
        _barrier.unlock();
    }

    // Lets a worker that was never started through the gate, to leave at
    // once, and waits for it.
    void releaseUnstarted()
    {
        _barrier.unlock();
        Traits::joinThread(_thread);
    }

    // Set while a functor executes, however it ends.
    struct Busy {
        explicit Busy(std::atomic<bool>& flag_) : _flag(flag_) { _flag.store(true, std::memory_order_relaxed); }
        ~Busy() { _flag.store(false, std::memory_order_relaxed); }
        std::atomic<bool>& _flag;
    };

    typename Traits::PCQ _queue;
    typename Traits::Thread _thread;
    detail::StartGate _barrier;
    // Set by start(); the worker reads it after the gate, which orders the two.
    bool _started = false;
    // One-byte flags read without ordering; atomic so that the reads are not races.
    std::atomic<bool> _isRunning{false};
    std::atomic<bool> _isBusy{false};
    Thread::SetupFunctor _setupFunctor;
};

} // namespace kre::app::core
