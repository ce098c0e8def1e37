#include <app/NetLoop.h>

namespace kre::app::core {

std::int64_t QVNetLoop::nowMs() const
{
    if (_manual) return _manualNow;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QVNetTimer QVNetLoop::callbackAfterDelay(unsigned int delayMs, const Callback& callback)
{
    std::lock_guard<std::mutex> g(_mutex);
    const std::uint64_t id = _nextId++;
    _timers.emplace(std::make_pair(nowMs() + static_cast<std::int64_t>(delayMs), id), callback);
    return QVNetTimer(id);
}

bool QVNetLoop::isLooping() const noexcept
{
    std::lock_guard<std::mutex> g(_mutex);
    return _looping;
}

void QVNetLoop::setLooping(bool looping) noexcept
{
    std::lock_guard<std::mutex> g(_mutex);
    _looping = looping;
}

std::size_t QVNetLoop::runDue()
{
    std::size_t ran = 0;
    for (;;) {
        Callback callback;
        QVNetTimer timer;
        {
            std::lock_guard<std::mutex> g(_mutex);
            auto it = _timers.begin();
            if (it == _timers.end() || it->first.first > nowMs()) return ran;
            timer = QVNetTimer(it->first.second);
            callback = std::move(it->second);
            _timers.erase(it);
        }
        // Outside the lock: a callback may schedule another.
        if (callback) callback(timer);
        ++ran;
    }
}

void QVNetLoop::useManualClock()
{
    std::lock_guard<std::mutex> g(_mutex);
    _manual = true;
    _manualNow = 0;
}

std::size_t QVNetLoop::advance(unsigned int ms)
{
    {
        std::lock_guard<std::mutex> g(_mutex);
        _manualNow += ms;
    }
    return runDue();
}

std::size_t QVNetLoop::pending() const
{
    std::lock_guard<std::mutex> g(_mutex);
    return _timers.size();
}

void QVNetLoop::reset()
{
    std::lock_guard<std::mutex> g(_mutex);
    _timers.clear();
    _manual = false;
    _manualNow = 0;
    _looping = false;
}

} // namespace kre::app::core
