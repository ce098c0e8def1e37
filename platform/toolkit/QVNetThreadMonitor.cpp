#include "QVNetThreadMonitor.h"

#include "QVLog.h"

#include <algorithm>

QVNetThreadMonitor& QVNetThreadMonitor::instance()
{
    static QVNetThreadMonitor monitor;
    return monitor;
}

QVNetThreadMonitor::~QVNetThreadMonitor() { stop(); }

QVNetThreadMonitor::ThreadState QVNetThreadMonitor::Record::state() const
{
    ThreadState s;
    s.id = id;
    s.name = name;
    s.heartbeats = heartbeats.load(std::memory_order_relaxed);
    s.lastReport = Clock::time_point(Clock::duration(lastReport.load(std::memory_order_relaxed)));
    return s;
}

QVNetThreadMonitor::Seen& QVNetThreadMonitor::seen()
{
    thread_local Seen s;
    return s;
}

void QVNetThreadMonitor::registerThread(const std::string& name)
{
    const std::thread::id id = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(_mutex);
    std::shared_ptr<Record>& r = _threads[id];
    if (!r) r = std::make_shared<Record>();
    r->id = id;
    r->name = name;
    r->heartbeats.store(0, std::memory_order_relaxed);
    r->lastReport.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    _generation.fetch_add(1, std::memory_order_release);
}

void QVNetThreadMonitor::unregisterThread()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _threads.erase(std::this_thread::get_id());
    _generation.fetch_add(1, std::memory_order_release);
}

QVNetThreadMonitor::Record* QVNetThreadMonitor::ownRecord()
{
    Seen& s = seen();
    if (s.monitor == this && s.generation == _generation.load(std::memory_order_acquire)) [[likely]]
        return s.record.get();
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(std::this_thread::get_id());
    s.record = it != _threads.end() ? it->second : nullptr;
    s.generation = _generation.load(std::memory_order_relaxed);
    s.monitor = this;
    return s.record.get();
}

namespace {

constexpr unsigned MicrosecondBits = 20;
constexpr std::uint64_t MicrosecondMask = (std::uint64_t(1) << MicrosecondBits) - 1;

}

std::uint64_t QVNetThreadMonitor::encode(const QVNetTimeValue& t) noexcept
{
    long seconds = t.seconds();
    long micros = t.microseconds();
    // A value the low bits cannot hold is carried into the seconds.
    if (micros < 0 || static_cast<std::uint64_t>(micros) > MicrosecondMask) {
        seconds += micros / 1000000;
        micros %= 1000000;
        if (micros < 0) {
            micros += 1000000;
            --seconds;
        }
    }
    return (static_cast<std::uint64_t>(seconds) << MicrosecondBits) | static_cast<std::uint64_t>(micros);
}

QVNetTimeValue QVNetThreadMonitor::decode(std::uint64_t word) noexcept
{
    return QVNetTimeValue(static_cast<long>(static_cast<std::int64_t>(word) >> MicrosecondBits),
                          static_cast<long>(word & MicrosecondMask));
}

QVNetTimeValue QVNetThreadMonitor::threadTimeout() const { return decode(_timeout.load(std::memory_order_relaxed)); }

void QVNetThreadMonitor::setThreadTimeout(const QVNetTimeValue& timeout)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeout.store(encode(timeout), std::memory_order_relaxed);
    _wake.notify_all();
}

// After every queue read of every worker: no lock once the thread has
// found its record.
QVNetTimeValue QVNetThreadMonitor::heartbeat()
{
    if (Record* r = ownRecord()) {
        r->heartbeats.fetch_add(1, std::memory_order_relaxed);
        r->lastReport.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    return threadTimeout();
}

bool QVNetThreadMonitor::isStarted() const { return _started.load(std::memory_order_acquire); }

void QVNetThreadMonitor::start()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_started.load()) return;
    _started.store(true);
    _watcher = std::thread([this] { watch(); });
}

void QVNetThreadMonitor::stop()
{
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _started.store(false);
        _wake.notify_all();
        watcher.swap(_watcher);
    }
    if (watcher.joinable()) watcher.join();
}

std::vector<QVNetThreadMonitor::ThreadState> QVNetThreadMonitor::threads() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<ThreadState> out;
    out.reserve(_threads.size());
    for (const auto& entry : _threads) out.push_back(entry.second->state());
    return out;
}

bool QVNetThreadMonitor::isRegistered(std::thread::id id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _threads.count(id) != 0;
}

unsigned long QVNetThreadMonitor::heartbeats(std::thread::id id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(id);
    return it == _threads.end() ? 0 : it->second->heartbeats.load(std::memory_order_relaxed);
}

std::vector<QVNetThreadMonitor::ThreadState> QVNetThreadMonitor::stalledThreads() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return stalledLocked(Clock::now());
}

void QVNetThreadMonitor::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _threads.clear();
    _generation.fetch_add(1, std::memory_order_release);
}

QVNetThreadMonitor::Clock::duration QVNetThreadMonitor::timeoutLocked() const
{
    const QVNetTimeValue t = threadTimeout();
    return std::chrono::seconds(t.seconds()) + std::chrono::microseconds(t.microseconds());
}

std::vector<QVNetThreadMonitor::ThreadState> QVNetThreadMonitor::stalledLocked(Clock::time_point now) const
{
    std::vector<ThreadState> out;
    const Clock::duration timeout = timeoutLocked();
    for (const auto& entry : _threads) {
        ThreadState s = entry.second->state();
        if (now - s.lastReport > timeout) out.push_back(std::move(s));
    }
    return out;
}

void QVNetThreadMonitor::watch()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (_started.load()) {
        // A time-out of 0 would spin: at least one millisecond between checks.
        const Clock::duration pause = std::max<Clock::duration>(timeoutLocked() / 2, std::chrono::milliseconds(1));
        if (_wake.wait_for(lock, pause, [this] { return !_started.load(); })) break;
        const std::vector<ThreadState> stalled = stalledLocked(Clock::now());
        lock.unlock();
        // Logged outside the lock: a sink may itself report to the monitor.
        for (const ThreadState& s : stalled) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.lastReport).count();
            QV_LOG(QVLog::Warning) << "thread {" << s.name << "} has not reported for " << ms << " ms"
                                   << QVLog::send;
        }
        lock.lock();
    }
}
