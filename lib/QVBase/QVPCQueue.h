#pragma once
// Bounded FIFO between producer and consumer threads. Writers block while it
// is full, readers block up to a time-out while it is empty; closing wakes
// everybody and makes every later read and write throw.
#include <utility>
#include <cstddef>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/noncopyable.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread_time.hpp>

#include <QVBase/QVFastList.h>
#include <toolkit/QVBaseException.h>

template <class T, class ListType_ = QVFastList<T, QVFastListO1Splice>>
class QVPCQueue : private boost::noncopyable {
public:
    typedef T value_type;
    typedef ListType_ ListType;
    typedef boost::mutex MutexType;
    typedef boost::condition_variable ConditionType;
    typedef boost::unique_lock<MutexType> LockType;

    QVPCQueue(size_t maxElements, size_t minElements)
        : _waitingOnFull(0),
          _waitingOnEmpty(0),
          _minElements(minElements),
          _maxElements(maxElements == 0 ? 0x7FFFFFFF : maxElements),
          _numElements(0),
          _exitFlag(false),
          _isOpen(true) {}

    // Leaves waiters alone: the owner closes the queue and lets its threads go first.
    ~QVPCQueue() {}

    size_t write(const T& item) {
        LockType lock(_listLock);
        while (_numElements >= _maxElements) {
            if (!_isOpen)
                throwClosed();
            ++_waitingOnFull;
            _notFull.wait(lock);
            --_waitingOnFull;
        }
        if (!_isOpen)
            throwClosed();
        _queue.push_back(item);
        ++_numElements;
        if (_waitingOnEmpty != 0 && _numElements > _minElements)
            _notEmpty.notify_all();
        return _numElements;
    }

    // False on time-out, with `item` untouched. A closed queue throws even
    // while it still holds items.
    bool read(T& item, unsigned long timeout) {
        LockType lock(_listLock);
        const boost::system_time deadline =
            boost::get_system_time() + boost::posix_time::milliseconds(timeout);
        for (;;) {
            if (!_isOpen)
                throwClosed();
            if (!_queue.empty())
                break;
            ++_waitingOnEmpty;
            const bool woken = _notEmpty.timed_wait(lock, deadline);
            --_waitingOnEmpty;
            if (!woken)
                return false;
        }
        item = std::move(_queue.front());
        // Counted first: the list drops the node even if the element's destructor throws.
        --_numElements;
        _queue.pop_front();
        if (_waitingOnFull != 0 && _numElements < _maxElements)
            _notFull.notify_all();
        return true;
    }

    void close() {
        LockType lock(_listLock);
        if (!_isOpen)
            return;
        _isOpen = false;
        if (_waitingOnEmpty > 0)
            _notEmpty.notify_all();
        if (_waitingOnFull > 0)
            _notFull.notify_all();
    }

    size_t size() const {
        LockType lock(_listLock);
        return _numElements;
    }

    bool empty() const { return size() == 0; }

    bool isOpen() const {
        LockType lock(_listLock);
        return _isOpen;
    }

    size_t minElements() const { return _minElements; }
    size_t maxElements() const { return _maxElements; }

private:
    [[noreturn]] static void throwClosed() { throw QVPCQueueClosedException("QVPCQueue is closed"); }

    int _waitingOnFull;
    int _waitingOnEmpty;
    size_t _minElements;
    size_t _maxElements;
    size_t _numElements;
    bool _exitFlag;
    bool _isOpen;
    mutable MutexType _listLock;
    ConditionType _notEmpty;
    ConditionType _notFull;
    ListType _queue;
};
