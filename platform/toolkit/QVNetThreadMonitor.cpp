#include "QVNetThreadMonitor.h"

#include "QVLog.h"

#include <algorithm>

QVNetThreadMonitor& QVNetThreadMonitor::instance()
{
    static QVNetThreadMonitor monitor;
    return monitor;
}

QVNetThreadMonitor::~QVNetThreadMonitor() { stop(); }

void QVNetThreadMonitor::registerThread(const std::string& name)
{
    const std::thread::id id = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(_mutex);
    ThreadState& s = _threads[id];
    s.id = id;
    s.name = name;
    s.heartbeats = 0;
    s.lastReport = Clock::now();
}

void QVNetThreadMonitor::unregisterThread()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _threads.erase(std::this_thread::get_id());
}

QVNetTimeValue QVNetThreadMonitor::threadTimeout() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _timeout;
}

void QVNetThreadMonitor::setThreadTimeout(const QVNetTimeValue& timeout)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _timeout = timeout;
    _wake.notify_all();
}

QVNetTimeValue QVNetThreadMonitor::heartbeat()
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _threads.find(std::this_thread::get_id());
    if (it != _threads.end()) {
        ++it->second.heartbeats;
        it->second.lastReport = Clock::now();
    }
    return _timeout;
}

bool QVNetThreadMonitor::isStarted() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _started;
}

void QVNetThreadMonitor::start()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_started) return;
    _started = true;
    _watcher = std::thread([this] { watch(); });
}

void QVNetThreadMonitor::stop()
{
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _started = false;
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
    for (const auto& entry : _threads) out.push_back(entry.second);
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
    return it == _threads.end() ? 0 : it->second.heartbeats;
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
}

QVNetThreadMonitor::Clock::duration QVNetThreadMonitor::timeoutLocked() const
{
    return std::chrono::seconds(_timeout.seconds()) + std::chrono::microseconds(_timeout.microseconds());
}

std::vector<QVNetThreadMonitor::ThreadState> QVNetThreadMonitor::stalledLocked(Clock::time_point now) const
{
    std::vector<ThreadState> out;
    const Clock::duration timeout = timeoutLocked();
    for (const auto& entry : _threads) {
        if (now - entry.second.lastReport > timeout) out.push_back(entry.second);
    }
    return out;
}

void QVNetThreadMonitor::watch()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (_started) {
        // A time-out of 0 would spin: at least one millisecond between checks.
        const Clock::duration pause = std::max<Clock::duration>(timeoutLocked() / 2, std::chrono::milliseconds(1));
        if (_wake.wait_for(lock, pause, [this] { return !_started; })) break;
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
